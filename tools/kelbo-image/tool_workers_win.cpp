#include "tools/kelbo-image/tool_workers.h"

namespace kelbo {

// Here the files are converted one after another in this process; Ctrl+C ends it as
// before (a file cut off leaves only its hidden temporary file, never a partial JPEG).

void StopOnInterrupt() {}

bool StopRequested()
{
    return false;
}

std::size_t RunWorkers(std::size_t Count, unsigned, const std::function<bool(std::size_t)> &Begin,
                       const std::function<int(std::size_t)> &Work,
                       const std::function<void(std::size_t, int)> &Done)
{
    for (std::size_t item = 0; item < Count; ++item) {
        if (Begin(item))
            Done(item, Work(item));
    }
    return 0;
}

} // namespace kelbo
