// The viewer's commands on the shown screenshot: copying the picture.

#include "viewer_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kelbo {
namespace {

const QString kFirst = QStringLiteral("/baseEF/screenshots/shot0001.tga");

class ViewerCommands : public test::ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // Larger than the headless screen: the viewer shows it scaled down.
        test::WriteBytes(game.file(QStringLiteral("baseEF/screenshots/shot0001.tga")),
                         test::TgaBytes(1000, 900, 10, 200, 30));
        List();
    }
};

TEST_F(ViewerCommands, CtrlCPutsThePictureItselfOnTheClipboardPngFirst)
{
    QGuiApplication::clipboard()->clear();
    Open(kFirst, [](TfrmImage *viewer) {
        EXPECT_TRUE(viewer->layout().zoomed);
        QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
    });
    // Gone with its viewer, the picture is still there to paste.
    viewer_.reset();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")}));
    const QByteArray png = data->data(QStringLiteral("image/png"));
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n"));
    // At 1:1, whatever the zoom on the screen.
    const QImage pasted = QImage::fromData(png, "PNG");
    EXPECT_EQ(pasted.size(), QSize(1000, 900));
    EXPECT_EQ(pasted.pixelColor(500, 450), QColor(10, 200, 30));
    ASSERT_TRUE(data->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(1000, 900));
}

} // namespace
} // namespace kelbo
