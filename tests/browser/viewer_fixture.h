#pragma once
// The viewer's forms as the program creates them, a game folder whose screenshots are
// listed, and the viewer opened on one of them as a double click does it.

#include "browser/jpgq.h"
#include "browser/panel.h"
#include "browser/viewer.h"
#include "dialogs/widgets.h"
#include "fixtures.h"
#include <QPushButton> // before modal.h, which uses it
#include "tests/common/modal.h"

#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kelbo::test {

// What the main window gives the viewer: its centre point and the JPEG quality.
class ViewerHost : public BrowserHost {
public:
    QPoint ViewerCentre() const override { return QPoint(CentreX, CentreY); }
    std::int32_t JpgQuality() const override { return JpgQualitySetting; }
    void SetJpgQuality(std::int32_t quality) override { JpgQualitySetting = quality; }

    int CentreX = 0;
    int CentreY = 0;
    std::int32_t JpgQualitySetting = 80;
};

class ViewerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewer_ = std::make_unique<TfrmImage>();
        quality_ = std::make_unique<TfrmJPGQ>();
        viewer_->SetHost(&host);
        viewer_->SetQualityDialog(quality_.get());
    }

    // Lists the screenshots written into the game folder.
    void List() { FillBrowserLists(game.Path(), &demos, &images, &preview, Logo()); }

    static QPixmap Logo()
    {
        QPixmap logo(kPreviewWidth, kPreviewHeight);
        logo.fill(Qt::blue);
        return logo;
    }

    void Select(const QString &entry)
    {
        const QList<QListWidgetItem *> found = images.findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        images.setCurrentItem(found.first());
    }

    // Opens the viewer on `entry` and hands the open viewer to `act`, which must close
    // it (or leave it to be closed here). Steps show their pictures in `preview`.
    void Open(const QString &entry, std::function<void(TfrmImage *)> act, KeptScreenshot *kept = nullptr)
    {
        Select(entry);
        ModalAnswer answer(QString(), [act](QWidget *w) {
            if (auto *viewer = qobject_cast<TfrmImage *>(w))
                act(viewer);
            else
                ADD_FAILURE() << "not the viewer: " << w->windowTitle().toStdString();
            w->close();
        });
        OpenViewer(
            *viewer_, nullptr, game.Path(), &images,
            [this](const QPixmap &bitmap) { ShowPreviewOf(bitmap, &preview, Logo()); }, kept);
        EXPECT_TRUE(answer.Seen().shown) << entry.toStdString();
    }

    static void Click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }

    GameFolder game;
    ViewerHost host;
    QListWidget demos, images;
    TImage preview;
    std::unique_ptr<TfrmImage> viewer_;
    std::unique_ptr<TfrmJPGQ> quality_;
};

} // namespace kelbo::test
