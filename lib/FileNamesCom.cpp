// The COM start-up and shutdown of the FileNames unit.
#include "FileNames.h"

#include "Com.h"

namespace FileNames {

void Initialize() { (void)platform::ComInitialize(); }

// Balances Initialize() whatever it returned: on Windows a call that found
// COM already initialised needs its uninitialisation as well.
void Finalize() { platform::ComUninitialize(); }

}  // namespace FileNames
