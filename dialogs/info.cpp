/*
 * The information dialog: a fixed-size, always-on-top window whose form background is filled by
 * FillFormBackground, holding a read-only plain-text memo with kInfoText. KeepDefaultColours pins
 * the application's palette on the memo so the form's colours do not reach it. showEvent centres
 * the dialog on the screen at its first showing by the program; placed_ keeps later showings where
 * the user left it.
 */
#include "dialogs/info.h"

#include "dialogs/widgets.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QShowEvent>

// Null until something assigns a created dialog.
TfrmInfo *frmInfo = nullptr;

// Trailing spaces on some lines are part of the text as it has always been shown.
const char *const kInfoText =
    "Kelbo Demo recorder\n"
    "~~~~~~~~~~~~~~~~\n"
    "What is Kelbo?\n"
    "- start and stop Recording with a single key\n"
    "- Always record to a unique name, never overwrite your old demos with the same name\n"
    "- just one key to bind\n"
    "\n"
    "Ok how does this work. Simplest way is to create an autoexec.cfg in your Star Trek \n"
    "Voyager: Elite Force\\baseEF directory (if not already present) and add the line\n"
    "\n"
    "bind <key> \"exec kelbo.cfg\"\n"
    "\n"
    "so if you want to use F12 to start/stop your recording enter\n"
    "\n"
    "bind F12 \"exec kelbo.cfg\"\n"
    "\n"
    "and your done :)\n"
    "\n"
    "now start kelbo.exe and enter all relevant information. Don't forget to also enter the \n"
    "same key assigment in the appropriate box or else it won't work.\n"
    "\n"
    "The cfg file is rewritten every 5 seconds in the background, along with a new filename\n"
    "for your demos\n"
    "\n"
    "Have Fun :)\n"
    "\n"
    "Installation:\n"
    "\n"
    "Copy the kelbo.exe to any directory (hint: for easy reference use the STV:EF directory)\n"
    "and your done.\n"
    "\n"
    "\n"
    "Version History:\n"
    "\n"
    "1.4 Added previews for the screenshot browser\n"
    "    Fixed bug: when quitting with no directory selected produced an error.\n"
    "    Added quality control for jpg conversion\n"
    "    Added 'Enable on start' setting. Now you can let the program automatically enable when \n"
    "you run the program    \n"
    "\n"
    "1.3 Added Screenshot viewer. There's also a convert button which converts\n"
    "    the currently viewed screenshot to jpg format.\n"
    "\n"
    "1.2 Added graphics, First release to the public\n"
    "\n"
    "1.1 Beta test version\n"
    "\n"
    "1.0 Initial version";

namespace {

// No layout: the memo sits at absolute coordinates, 8 pixels in from the left and top, ending at
// 465 across and 449 down inside the 471 by 457 client area.
constexpr int kClientWidth = 471;
constexpr int kClientHeight = 457;
constexpr QRect kMemoGeometry{8, 8, 457, 441};

// Pins every colour of the default palette on `widget`, so that the form's black
// does not reach its frame and scroll bar through palette inheritance.
void KeepDefaultColours(QWidget *widget)
{
    // The application's palette for this widget's class, not the one the form would pass down.
    QPalette palette = QApplication::palette(widget);
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        const auto g = static_cast<QPalette::ColorGroup>(group);
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            // Setting each brush to its own value marks every role as set on the widget, so none
            // is taken from the parent; an untouched copy would still inherit.
            palette.setBrush(g, r, palette.brush(g, r));
        }
    }
    widget->setPalette(palette);
}

} // namespace

TfrmInfo::TfrmInfo(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Kelbo Demo Recorder Info"));
    // Fixed, because the memo's geometry does not follow the window's size.
    setFixedSize(kClientWidth, kClientHeight);
    kelbo::FillFormBackground(this);

    memoInfo = new QPlainTextEdit(this);
    memoInfo->setGeometry(kMemoGeometry);
    KeepDefaultColours(memoInfo);
    memoInfo->setReadOnly(true);
    memoInfo->setFocusPolicy(Qt::ClickFocus); // readable by mouse, skipped by Tab
    // The vertical bar is always present, and with wrapping at the widget's width and no
    // horizontal bar, long lines wrap instead of scrolling.
    memoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memoInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Read as Latin-1, one byte per character.
    memoInfo->setPlainText(QString::fromLatin1(kInfoText));
}

void TfrmInfo::showEvent(QShowEvent *event)
{
    // Spontaneous shows come from the window system, such as a restore; only the first show the
    // program asks for centres the dialog.
    if (!event->spontaneous() && !placed_) {
        placed_ = true;
        kelbo::CentreOnScreen(this);
    }
    // The base handler runs for every show, centred or not.
    QDialog::showEvent(event);
}
