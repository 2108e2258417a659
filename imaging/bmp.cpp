// Bmp reader: being written.

#include "imaging/loader.h"

namespace kelbo {

bool BmpLoad()
{
    FinishLoad(kErrUnsupported);
    return false;
}

} // namespace kelbo
