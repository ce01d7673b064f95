/*
 * Keeps three owning object slots and tests the system's version against a minimum.
 */
#include "Notices.h"

#include "System.h"

namespace Notices {

constinit std::unique_ptr<TObject> SharedObject1;
constinit std::unique_ptr<TObject> SharedObject2;
constinit std::unique_ptr<TObject> SharedObject3;

bool IsWinXPOrLater() {
  constexpr std::uint32_t kPlatformNt = 2;
  const platform::OsVersion v = platform::OperatingSystemVersion();
  // On the NT platform 5.1, 5.2 and 6.0 pass, while 5.0 fails.
  return v.platform_id == kPlatformNt && (v.major > 5 || (v.major == 5 && v.minor >= 1));
}

void Finalize() {
  SharedObject1.reset();
  SharedObject2.reset();
  SharedObject3.reset();
}

}  // namespace Notices
