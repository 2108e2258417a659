// The conversion's words: the JPEG's name beside a screenshot, why a conversion failed
// and what to do about it, as the viewer's box and Convert All's summary show them.

#include "base/filename.h"
#include "browser/conversion.h"
#include "browser/convertall.h"
#include "imaging/imagekit.h"
#include "tests/common/files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kelbo {
namespace {

TEST(ConversionMessages, NameTheOutputAndAPlainReason)
{
    struct Case {
        std::uint16_t code;
        const char *reason;
    };
    static const Case cases[] = {
        {kErrOpenWrite, "cannot be created"},
        {kErrWrite, "could not be written completely"},
        {kErrTrueColourOnly, "Only true-colour images"},
        {kErrNoMemory, "not enough memory"},
        {kErrLibrary, "JPEG encoder failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        const QString text = ConversionFailedMessage(QStringLiteral("/g/baseEF/shot.jpg"), c.code);
        EXPECT_TRUE(text.contains(QStringLiteral("/g/baseEF/shot.jpg")));
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.reason)));
    }
    EXPECT_EQ(ConvertedFileName(QStringLiteral("/g/baseEF/screenshots/shot0001.TGA")),
              QStringLiteral("/g/baseEF/screenshots/shot0001.jpg"));
    // A name that is not valid UTF-8 keeps its bytes in the JPEG's name.
    EXPECT_EQ(FileNameBytes(ConvertedFileName(FileNameFromBytes(QByteArray("/g/shot\xE9\xFF.tga")))),
              QByteArray("/g/shot\xE9\xFF.jpg"));
}

// The line that says what to do, after the reason, in the viewer's box and in each
// failure of Convert All's summary.
TEST(ConversionMessages, SayWhatToDoAboutAFailedWrite)
{
    QTemporaryDir temp;
    const QString folder = temp.path();
    const QString inTheWay = temp.filePath(QStringLiteral("inway.jpg"));
    test::MakeFolder(inTheWay);
    const QString plain = temp.filePath(QStringLiteral("shot.jpg"));
    struct Case {
        const char *Name;
        std::uint16_t Code;
        QString Output;
        QString Remedy; // empty: no line is added
    };
    const Case cases[] = {
        {"a folder where the JPEG goes", kErrOpenWrite, inTheWay,
         QStringLiteral("This is a folder, not a file: rename or remove the folder.")},
        {"the folder went", kErrOpenWrite, temp.filePath(QStringLiteral("gone/shot.jpg")),
         QStringLiteral("The folder %1 is not there.").arg(temp.filePath(QStringLiteral("gone")))},
        {"a write cut short", kErrWrite, plain,
         QStringLiteral("Free some space on the disk that holds %1.").arg(folder)},
        {"the encoder itself", kErrLibrary, plain, QString()},
        {"a damaged screenshot", kErrBadFormat, plain, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const RemedyAt remedy = ConversionRemedy(c.Code, c.Output);
        const QString plainMessage = ConversionFailedMessage(c.Output, c.Code);
        const QString message = ConversionFailedMessage(c.Output, c.Code, remedy);
        if (c.Remedy.isEmpty()) {
            EXPECT_EQ(message, plainMessage);
        } else {
            EXPECT_EQ(message, plainMessage + QStringLiteral("\n") + c.Remedy);
        }

        BatchResult result;
        result.failed.append({temp.filePath(QStringLiteral("shot.tga")), c.Code, remedy});
        const QString summary = BatchSummary(result);
        const QString failureLines = temp.filePath(QStringLiteral("shot.tga")) + QStringLiteral("\n")
                                     + ConversionFailureReason(c.Code);
        EXPECT_TRUE(summary.endsWith(c.Remedy.isEmpty() ? failureLines : failureLines + QStringLiteral("\n") + c.Remedy))
            << summary.toStdString();
    }
}

} // namespace
} // namespace kelbo
