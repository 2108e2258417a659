// The program's answer to a JPEG library warning: a box the user answers, where
// Cancel ends the load.

#include "app/application.h"
#include "imaging/imagekit.h"
#include "tests/common/modal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kelbo::test::ModalAnswer;

// A JPEG cut short inside its entropy data: the library warns of the early end.
QString WriteTruncatedJpeg(const QTemporaryDir &temp)
{
    const QString tga = temp.filePath(QStringLiteral("shot.tga"));
    QByteArray file(18, '\0');
    file[2] = 2;            // true-colour
    file[12] = 64;          // width 64
    file[14] = 64;          // height 64
    file[16] = 24;          // bits per pixel
    for (int i = 0; i < 64 * 64; ++i)
        file.append(char(i * 7)).append(char(i * 3)).append(char(i));
    QFile out(tga);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();

    kelbo::PackedDibPtr image(kelbo::LoadImageFile(tga.toLocal8Bit().constData(), -1));
    EXPECT_NE(image, nullptr);
    const QString jpg = temp.filePath(QStringLiteral("shot.jpg"));
    kelbo::SetJpegQuality(90); // enough entropy data that the cut falls inside it
    EXPECT_TRUE(kelbo::SaveImageAsJpeg(image.get(), jpg.toLocal8Bit().constData()));
    QFile cut(jpg);
    EXPECT_TRUE(cut.open(QIODevice::ReadWrite));
    EXPECT_TRUE(cut.resize(cut.size() * 3 / 4));
    return jpg;
}

struct AnswerCase {
    const char *button;
    bool loads;
    std::uint16_t error;
};

TEST(JpegWarningBox, AsksAndCancelEndsTheLoad)
{
    static const AnswerCase cases[] = {
        {"OK", true, kelbo::kErrNone},
        {"Cancel", false, kelbo::kErrUserAbort},
    };
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString jpg = WriteTruncatedJpeg(temp);
    kelbo::InstallJpegWarningBox();
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.button);
        ModalAnswer box(QString::fromLatin1(c.button));
        kelbo::PackedDibPtr image(kelbo::LoadImageFile(jpg.toLocal8Bit().constData(), -1));
        ASSERT_TRUE(box.Seen().shown);
        EXPECT_EQ(box.Seen().title, QString::fromUtf8("Pixolan.dll - JPEG-Warnung"));
        EXPECT_EQ(box.Seen().icon, QMessageBox::Critical);
        EXPECT_EQ(box.Seen().buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
        EXPECT_FALSE(box.Seen().text.isEmpty());
        EXPECT_EQ(image != nullptr, c.loads);
        EXPECT_EQ(kelbo::ImageError(), c.error);
    }
    kelbo::SetJpegWarningHandler({});
}

} // namespace
