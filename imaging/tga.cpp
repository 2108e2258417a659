// Tga reader: being written.

#include "imaging/loader.h"

namespace kelbo {

bool TgaLoad()
{
    FinishLoad(kErrUnsupported);
    return false;
}

} // namespace kelbo
