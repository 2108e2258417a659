#pragma once
// The application object and the forms of the program.

#include <QApplication>
#include <initializer_list>
#include <memory>
#include <optional>

class TfrmMain;
class TfrmDirSelect;
class TfrmInfo;
class TfrmCenterTest;
class TfrmImage;
class TfrmJPGQ;

namespace kelbo {

// Reports a failure that reaches the event dispatch in the error box, so that the
// failed handler ends and the program goes on.
class KelboApplication : public QApplication {
public:
    KelboApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The window icon's sizes. A title bar and a taskbar need the small ones as the window
// appears; the large ones (task switchers, docks) come after its first paint, with the
// other forms: the 256-pixel icon alone is a quarter of a megabyte to send to the X
// server, which held the window back by some 4 ms.
constexpr std::initializer_list<int> kFirstIconSizes = {16, 32, 48, 64};
constexpr std::initializer_list<int> kLaterIconSizes = {128, 256};
void AddWindowIconSizes(std::initializer_list<int> sizes);

// Creates every form once, in the program's order, and sets their global references;
// destroys them in reverse order, the main window last.
//
// Only the main window is made at once. The forms after it are opened by commands, not
// shown at start, so they are made just after the main window's first paint and the
// window appears without waiting for them; a click or key that comes sooner makes them
// before it reaches its handler, so no handler ever finds one missing.
class Forms {
public:
    Forms();
    ~Forms();
    Forms(const Forms &) = delete;
    Forms &operator=(const Forms &) = delete;

    // Makes the forms after the main window, unless they exist.
    void CreateRest();

private:
    class RestTrigger;
    std::unique_ptr<RestTrigger> restTrigger_; // until the rest exist
    std::unique_ptr<TfrmMain> main_;
    std::unique_ptr<TfrmDirSelect> dirSelect_;
    std::unique_ptr<TfrmInfo> info_;
    std::unique_ptr<TfrmImage> image_;
    std::unique_ptr<TfrmCenterTest> centerTest_;
    std::unique_ptr<TfrmJPGQ> jpgq_;
};

// Answers `kelbo --version` and `kelbo --help` on standard output before any window
// exists. Returns the exit code, or nothing when the program is to start as usual.
std::optional<int> AnswerCommandLine(int argc, char **argv);

// Gives the application's palette disabled and placeholder texts that can be read on
// their grounds; the rest of the system's look stays.
void UseReadableTexts();

// Offers the JPEG library's warnings to the user in a box with OK and Cancel; Cancel
// ends the load.
void InstallJpegWarningBox();

} // namespace kelbo
