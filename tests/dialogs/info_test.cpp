// The information window's text and looks.

#include "dialogs/info.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// The text is split at every newline. 48 pieces means 47 newlines, and a trailing newline would
// leave an empty last piece, so the last-line check also proves that the text does not end with
// one.
TEST(InfoText, KeepsItsLinesByteForByte)
{
    const QStringList lines = QString::fromLatin1(kInfoText).split(QLatin1Char('\n'));
    // ASSERT rather than EXPECT, so the indexed lookups below stay in range.
    ASSERT_EQ(lines.size(), 48);
    EXPECT_EQ(lines.first(), QStringLiteral("Kelbo Demo recorder"));
    EXPECT_EQ(lines.last(), QStringLiteral("1.0 Initial version"));

    struct Case {
        int index;
        const char *line;
    };
    const Case cases[] = {
        {1, "~~~~~~~~~~~~~~~~"},
        {7, "Ok how does this work. Simplest way is to create an autoexec.cfg in your Star Trek "},
        {8, "Voyager: Elite Force\\baseEF directory (if not already present) and add the line"},
        {10, "bind <key> \"exec kelbo.cfg\""},
        {18, "now start kelbo.exe and enter all relevant information. Don't forget to also enter the "},
        {29, "and your done."},
        {30, ""},
        {31, ""},
        {35, "    Fixed bug: when quitting with no directory selected produced an error."},
        {37, "    Added 'Enable on start' setting. Now you can let the program automatically enable when "},
        {38, "you run the program    "},
        {41, "    the currently viewed screenshot to jpg format."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lines.at(c.index), QString::fromLatin1(c.line)) << " line " << c.index;
}

// The window has a fixed 471 by 457 size, a close button only and a black ground.
TEST(InfoWindow, ReadOnlyWrappedMemoInDefaultColoursOnBlack)
{
    TfrmInfo form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kelbo Demo Recorder Info"));
    EXPECT_EQ(form.size(), QSize(471, 457));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::black));

    QPlainTextEdit *memo = form.memoInfo;
    // The memo starts 8 pixels in from the top and left; at width 457 it ends at 465 of the form's
    // 471.
    EXPECT_EQ(memo->geometry(), QRect(8, 8, 457, 441));
    EXPECT_EQ(memo->toPlainText(), QString::fromLatin1(kInfoText));
    EXPECT_TRUE(memo->isReadOnly());
    // Tab skips the read-only text, so keyboard focus stays on the controls.
    EXPECT_FALSE(memo->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The form's black stays out of the text field, its frame and its scroll bar.
    const QPalette standard = QApplication::palette(memo);
    // The memo's palette is compared with the application palette for its widget class, so a black
    // Window or Base inherited from the form fails here.
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Window, QPalette::Button})
        EXPECT_EQ(memo->palette().color(role), standard.color(role)) << " role " << role;
}

} // namespace
