#include "imaging/kitmemory.h"

#include <cstdint>
#include <sys/mman.h>

namespace kelbo::kitmemory {

void AdviseLargePages(void *Block, std::size_t Bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(Block);
    const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (start + Bytes) & ~(kLargePage - 1);
    // Advice only: a system without large pages leaves the memory as it is.
    if (Block && Bytes <= UINTPTR_MAX - start && first < end)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    (void)Block;
    (void)Bytes;
#endif
}

} // namespace kelbo::kitmemory
