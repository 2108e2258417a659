// GIF reader: placeholder until the reader lands.

#include "imaging/loader.h"

namespace kelbo {

bool GifLoad()
{
    FinishLoad(kErrUnsupported); // placeholder until the reader lands
    return false;
}

} // namespace kelbo
