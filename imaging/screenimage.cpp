#include "imaging/screenimage.h"

namespace kelbo {

QImage PackedDibToImage(PackedDib)
{
    return {};
}

QPixmap ImageToBitmap(PackedDib Image)
{
    return QPixmap::fromImage(PackedDibToImage(Image));
}

} // namespace kelbo
