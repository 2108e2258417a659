// The message dialogs, the error box and the handler dispatch, answered as a user would.

#include "base/ioerror.h"
#include "dialogs/messages.h"
#include <QPushButton> // before modal.h, which uses it without including it
#include "tests/common/modal.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using kelbo::MsgButtons;
using kelbo::MsgKind;
using kelbo::MsgResult;
using kelbo::test::ModalAnswer;

// The raw button texts, ampersands kept, of the box that was answered.
struct RawButtons {
    // Every button text of the answered box, in the box's order. The callback appends to it
    // through the shared pointer, and the test reads it once the dialog has returned.
    QStringList texts;
};

// Answers the next box by pressing the button whose raw text is `press`, or by
// pressing Escape when `press` is empty.
ModalAnswer Answer(const QString &press, std::shared_ptr<RawButtons> raw)
{
    // The callback gets the modal widget. A widget that is not a message box is closed unanswered.
    return ModalAnswer(QString(), [press, raw](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            w->close();
            return;
        }
        // The texts are recorded before any button is pressed, because pressing a button closes
        // the box.
        for (QAbstractButton *b : box->buttons())
            raw->texts << b->text();
        if (press.isEmpty()) {
            // Escape lets the box choose its escape button; the cases expect Ok for an OK box and
            // No for a Yes/No box.
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *b : box->buttons())
            if (b->text() == press) {
                b->click();
                return;
            }
        // If no button has the requested text, the box is closed instead, and the case's expected
        // result then fails to match.
        box->close();
    });
}

// The kind chooses the caption and the icon, and the buttons choose the raw texts, where "&Yes"
// keeps its mnemonic ampersand. The default button, however, is expected by its plain name, "Yes".
TEST(MessageDlg, KindsButtonsDefaultsAndEscape)
{
    struct Case {
        const char *name;
        MsgKind kind;
        MsgButtons buttons;
        const char *press; // raw button text; empty: Escape
        const char *caption;
        QMessageBox::Icon icon;
        QStringList rawButtons;
        const char *defaultButton;
        MsgResult result;
    };
    const QStringList ok{"OK"};
    const QStringList yesNo{"&Yes", "&No"};
    const Case cases[] = {
        {"warning OK", MsgKind::Warning, MsgButtons::Ok, "OK", "Warning", QMessageBox::Warning, ok, "OK", MsgResult::Ok},
        {"warning Escape", MsgKind::Warning, MsgButtons::Ok, "", "Warning", QMessageBox::Warning, ok, "OK", MsgResult::Ok},
        {"error Escape", MsgKind::Error, MsgButtons::Ok, "", "Error", QMessageBox::Critical, ok, "OK", MsgResult::Ok},
        {"information OK", MsgKind::Information, MsgButtons::Ok, "OK", "Information", QMessageBox::Information, ok, "OK", MsgResult::Ok},
        {"confirm Yes", MsgKind::Confirmation, MsgButtons::YesNo, "&Yes", "Confirm", QMessageBox::Question, yesNo, "Yes", MsgResult::Yes},
        {"confirm No", MsgKind::Confirmation, MsgButtons::YesNo, "&No", "Confirm", QMessageBox::Question, yesNo, "Yes", MsgResult::No},
        {"confirm Escape", MsgKind::Confirmation, MsgButtons::YesNo, "", "Confirm", QMessageBox::Question, yesNo, "Yes", MsgResult::No},
        {"warning Yes/No Escape", MsgKind::Warning, MsgButtons::YesNo, "", "Warning", QMessageBox::Warning, yesNo, "Yes", MsgResult::No},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto raw = std::make_shared<RawButtons>();
        ModalAnswer answer = Answer(QString::fromLatin1(c.press), raw);
        // The blank line and the angle brackets must come back in seen.text unchanged.
        const MsgResult result = kelbo::MessageDlg(QStringLiteral("Line one\n\nLine <two>"), c.kind, c.buttons);
        const auto &seen = answer.Seen();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QString::fromLatin1(c.caption));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.text, QStringLiteral("Line one\n\nLine <two>"));
        // The box orders its buttons by the platform's layout, so both lists are sorted before
        // they are compared.
        QStringList sortedRaw = raw->texts, expected = c.rawButtons;
        sortedRaw.sort();
        expected.sort();
        EXPECT_EQ(sortedRaw, expected);
        EXPECT_EQ(seen.defaultButton, QString::fromLatin1(c.defaultButton));
        EXPECT_EQ(result, c.result);
    }
}

// The error box has a fixed caption, a critical icon and a single OK button, and it adds a full
// stop unless the message already ends with one.
TEST(ErrorBox, CaptionSignButtonAndFullStop)
{
    struct Case {
        const char *message;
        const char *shown;
    };
    const Case cases[] = {
        {"File not found", "File not found."},
        {"I/O error 28", "I/O error 28."},
        {"Already ends.", "Already ends."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ModalAnswer answer(QStringLiteral("OK"));
        kelbo::ShowErrorBox(QString::fromLatin1(c.message));
        const auto &seen = answer.Seen();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QStringLiteral("Kelbo Demo Recorder"));
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
        EXPECT_EQ(seen.text, QString::fromLatin1(c.shown));
    }
}

// The throw ends the handler before the flag is set. The box then shows the text for
// kIoAccessDenied with a full stop added.
TEST(Dispatch, ReportedErrorEndsHandlerShowsBoxAndGoesOn)
{
    ModalAnswer answer(QStringLiteral("OK"));
    bool restOfHandlerRan = false;
    kelbo::Dispatch([&] {
        throw kelbo::EInOutError(kelbo::kIoAccessDenied);
        restOfHandlerRan = true;
    });
    EXPECT_FALSE(restOfHandlerRan);
    ASSERT_TRUE(answer.Seen().shown);
    EXPECT_EQ(answer.Seen().title, QStringLiteral("Kelbo Demo Recorder"));
    EXPECT_EQ(answer.Seen().text, QStringLiteral("File access denied."));

    // The next handler runs as usual.
    bool nextRan = false;
    // A second, plain handler proves that the earlier error left nothing behind to block later
    // calls.
    kelbo::Dispatch([&] { nextRan = true; });
    EXPECT_TRUE(nextRan);
}

TEST(Dispatch, OtherExceptionsPassThroughWithoutBox)
{
    bool boxShown = false;
    QTimer guard; // closes any box, so a wrong catch fails instead of hanging
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            boxShown = true;
            w->close();
        }
    });
    // The timer checks every 10 ms for any modal widget, notes it and closes it, so a box opened
    // by mistake neither blocks the test nor goes unseen.
    guard.start(10);
    // Any exception other than EInOutError must leave Dispatch as it was thrown, with no box
    // shown.
    EXPECT_THROW(kelbo::Dispatch([] { throw std::logic_error("not reported"); }), std::logic_error);
    EXPECT_FALSE(boxShown);
}

} // namespace
