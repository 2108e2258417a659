#pragma once
// The program's message dialogs and the error box of failed file operations.

#include "base/failure.h"
#include "base/ioerror.h"

#include <QString>
#include <utility>

class QMessageBox;
class QWidget;

namespace kelbo {

constexpr const char *kApplicationTitle = "Kelbo Demo Recorder";

enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

// A modal message dialog captioned by its kind ("Warning", "Error", "Information",
// "Confirm") with its sign. OK is the default when present, else Yes; Escape answers
// No when there is a No button, else OK.
MsgResult MessageDlg(const QString &text, MsgKind kind, MsgButtons buttons,
                     QWidget *parent = nullptr);

// The error box: caption the application title, error sign, OK, and the message
// with the full-stop rule; for a file failure, the file and what to do below it.
void ShowErrorBox(const FailureReport &failure);
void ShowErrorBox(const QString &message);

// Makes `box`, once set up, wide enough for the window manager to show its whole caption.
void WidenForCaption(QMessageBox &box);

// Runs one event handler. A ReportedError ends it and is shown in the error box;
// the program goes on. The one place where a failed handler meets the box: the
// controls' signals come here, and so does every event the application delivers.
template <typename Handler>
void Dispatch(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const ReportedError &error) {
        ShowErrorBox(error.Report());
    }
}

} // namespace kelbo
