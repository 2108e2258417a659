// The centring form's maximised size.

#include "dialogs/frmCenter.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// The form is built but never shown, and its maximised width and height must equal the primary
// screen's available geometry.
TEST(CentreForm, MaximisedSizeIsTheScreensWorkingArea)
{
    TfrmCenterTest form;
    // Guards the dereference on the next line on a system without a screen.
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("frmCenterTest"));
    EXPECT_EQ(form.MaximisedWidth(), area.width());
    EXPECT_EQ(form.MaximisedHeight(), area.height());
    EXPECT_FALSE(form.isVisible());
}

} // namespace
