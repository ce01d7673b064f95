#include "KvTypes.h"

namespace KvTypes {

constinit RValueInfo EmptyValueInfo{
    .Name = {}, .Index = -1, .Kind = 0, .Value = {}, .Flags = 0, .Note = {}};

void Finalize() {
  // Swapping with fresh strings gives the storage back; clear() would keep it.
  std::string().swap(EmptyValueInfo.Name);
  std::string().swap(EmptyValueInfo.Value);
  std::string().swap(EmptyValueInfo.Note);
}

}  // namespace KvTypes
