#pragma once
// How the image kit asks for the memory of a picture block to be backed, which differs
// between platforms (kitmemory_posix.cpp, kitmemory_win.cpp).

#include <cstddef>

namespace kelbo::kitmemory {

// Asks the system to back the Bytes of memory at Block with large pages where it can:
// a picture then costs a few page faults instead of one for every 4 KB its block
// covers, which on virtual machines is most of a load's time. Only the large pages
// wholly inside the block are asked for, so the block never holds more than its size.
// Nothing changes where the system has no such pages.
void AdviseLargePages(void *Block, std::size_t Bytes);

} // namespace kelbo::kitmemory
