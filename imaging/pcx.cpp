// PCX reader: placeholder until the reader lands.

#include "imaging/loader.h"

namespace kelbo {

bool PcxLoad()
{
    FinishLoad(kErrUnsupported); // placeholder until the reader lands
    return false;
}

} // namespace kelbo
