#pragma once
// A PackedDib made visible: the window system's bitmap is a QPixmap here.

#include "imaging/imagekit.h"

#include <QImage>
#include <QPixmap>

namespace kelbo {

// The block as a screen image; a null image where the block cannot be shown. Safe on
// any thread (a QImage), so pictures can be made ready in the background.
QImage PackedDibToImage(PackedDib Image);

// A new pixmap that shows the block; a null pixmap ("no bitmap") for a null block or
// one that cannot be shown. Needs a running QGuiApplication.
QPixmap ImageToBitmap(PackedDib Image);

} // namespace kelbo
