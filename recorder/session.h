#pragma once
// The recording session: everything the main window's recording control decides, kept
// apart from the window. It owns the settings record, the choices the user made, whether
// recording is on and which commands are available, what each tick of the timer writes and
// when the idle script replaces an active one. The window shows this state and passes the
// user's actions in; it decides nothing itself.

#include "base/failure.h"
#include "recorder/demoname.h"
#include "recorder/settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kelbo {

// What the user set in the window.
struct RecorderChoices {
    QString gameFolder;
    NamingOptions naming;
    QString key; // as typed, not trimmed
    bool enableOnStart = false;
};

// A command turned down, with the warning that says why; none when the command was done.
using Refusal = std::optional<QString>;

// The steps that failed, in the order they failed.
using Failures = QList<FailureReport>;

class RecordingSession {
public:
    // `place` says where the settings file is; asked at every load and save.
    explicit RecordingSession(std::function<SettingsPlace()> place);

    // --- The settings file

    // Reads the file into the record and takes its choices. Without a file only the JPEG
    // quality is set (80) and false is returned. Throws EInOutError: then no choice is
    // taken, and the record keeps what a short read put over it.
    bool LoadSettings();
    // Writes a fresh record of the choices and the live JPEG quality. Throws EInOutError.
    void SaveSettings();
    // After start-up only its JPEG quality is live (the viewer's quality dialog sets it).
    SettingsRecord &Settings() { return settings_; }

    // --- The user's choices

    const RecorderChoices &Choices() const { return choices_; }
    void SetNaming(const NamingOptions &naming) { choices_.naming = naming; }
    void SetEnableOnStart(bool on) { choices_.enableOnStart = on; }
    // Takes the key and checks it: Enable and the enable-on-start box follow whether the
    // game is found and a key is given; Show Demos is not touched.
    void KeyChanged(const QString &key);
    // A folder chosen in the directory dialog. Both commands are unavailable until the
    // folder is taken; a folder the record cannot keep whole or that holds no game is
    // refused and the old folder stays.
    Refusal ChooseFolder(const QString &folder);
    // The availability check after the settings were loaded.
    void StartupCheck();
    bool GameFound() const;

    // --- What the window shows

    bool Recording() const { return recording_; }
    bool EnableAvailable() const { return enableAvailable_; }
    bool ShowDemosAvailable() const { return showDemosAvailable_; }
    bool EnableOnStartShown() const { return enableOnStartShown_; }
    // The settings are locked while recording, and only then.
    bool SettingsLocked() const { return recording_; }

    // --- Recording

    // Saves, then turns recording on. A key that would break the script's bind line and an
    // empty demo name are refused before anything is saved; when demo names will repeat,
    // the question set below is asked first, and a no leaves everything as it was (no
    // refusal then). Throws EInOutError when the save fails: nothing changes then.
    // Availability is not looked at.
    Refusal Enable();
    // Asks the user the question of Enable; true for yes. Without one, Enable does not ask.
    void SetRepeatingNamesQuestion(std::function<bool(const QString &question)> ask)
    {
        askRepeatingNames_ = std::move(ask);
    }
    // Enable on program start: only while the folder still holds the game and a key is
    // given.
    Refusal EnableOnStart();
    // Turns recording off and unlocks the settings, then writes the idle script and saves,
    // whatever fails.
    Failures Disable();
    // Program end: as Disable, in either state.
    Failures End();

    // The active script with a name of this moment; at every tick while recording.
    // Throws EInOutError.
    void WriteRecordingScript();
    // One tick of the timer: writes the active script and returns the failure to report,
    // or none. A failure is reported once: not again at later ticks until one has
    // written the script, nor while `reportOpen` says an earlier report is still on
    // screen. A repeat is the same message for the same file, whatever the remedy found
    // this time. Recording stays on either way.
    std::optional<FailureReport> Tick(bool reportOpen);
    // The idle script, for a folder and key that were accepted or where this run left an
    // active script; nothing otherwise. Throws EInOutError.
    void WriteIdleScript();
    QString ComposeDemoName() const;

    // The regional formats and the clock that demo names are made with.
    void SetFormats(const RegionalFormats &formats) { formats_ = formats; }
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

private:
    std::function<SettingsPlace()> place_;
    SettingsRecord settings_{};
    RecorderChoices choices_;
    RegionalFormats formats_;
    std::function<QDateTime()> clock_;
    std::function<bool(const QString &)> askRepeatingNames_;
    bool recording_ = false;
    bool enableAvailable_ = false;
    bool showDemosAvailable_ = false;
    bool enableOnStartShown_ = false;
    bool activeScriptWritten_ = false; // since the last idle script
    std::optional<FailureReport> reportedTickFailure_; // since the last tick that wrote the script
};

} // namespace kelbo
