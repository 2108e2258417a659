#pragma once
// The program's own artwork, drawn at run time in a starship-console style.

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

namespace kelbo::art {

QPixmap BackgroundSmall();   // 575 x 367: the compact layout
QPixmap BackgroundBig();     // 575 x 524: the expanded layout
QPixmap Command(const QString &label); // 132 x 29 command picture ("Enable", ...)
QPixmap InfoSign();          // 29 x 29 "i" sign
QPixmap FolderSign();        // 25 x 17
QPixmap Logo();              // 97 x 72
// The program's icon, `pixels` square: the console frame around a recording light on a
// rounded black tile, transparent outside it. Drawn from shapes alone, so it is sharp
// at every size and needs no fonts.
QImage AppIcon(int pixels);

constexpr QSize kBackgroundSmallSize{575, 367};
constexpr QSize kBackgroundBigSize{575, 524};
constexpr QSize kCommandSize{132, 29};
constexpr QSize kInfoSignSize{29, 29};
constexpr QSize kFolderSignSize{25, 17};
constexpr QSize kLogoSize{97, 72};

// Where the backgrounds leave room for controls, in background coordinates (the
// window shows the backgrounds from row kHiddenRows down). Right of the left column
// and above the command frame's lower edge both backgrounds are the same, so the
// controls there stay put when the window grows.
constexpr int kHiddenRows = 16;
constexpr QRect kInfoSignPlace{537, 21, 29, 29};   // at the end of the top bar
constexpr QRect kSettingsArea{60, 52, 509, 284};   // black, bar-free; minus the frame
constexpr QRect kCommandFrame{285, 292, 280, 44};  // inside of the frame, lower right
constexpr QRect kCommandFrameReach{277, 280, 295, 56}; // the frame with its name, as drawn
constexpr QPoint kRunPlace{289, 299};              // Enable / Disable
constexpr QPoint kDemosPlace{429, 299};            // Show Demos / Hide Demos
constexpr QRect kDemosArea{60, 356, 509, 132};     // the browser panel, big background only

} // namespace kelbo::art
