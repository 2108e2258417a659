#include "imaging/kitmemory.h"

namespace kelbo::kitmemory {

// Large pages need a privilege ordinary users lack: the memory stays as it is.
void AdviseLargePages(void *, std::size_t) {}

} // namespace kelbo::kitmemory
