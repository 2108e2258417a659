#include "recorder/session.h"

#include "base/fileio.h"
#include "base/ioerror.h"
#include "recorder/game.h"
#include "recorder/script.h"

#include <QFileInfo>

namespace kelbo {

namespace {

// Runs one step; its failure is added to `failures` instead of ending the caller.
// Returns whether the step was done.
template <typename Step>
bool Attempt(Failures &failures, Step step)
{
    try {
        step();
        return true;
    } catch (const ReportedError &error) {
        failures << error.Report();
        return false;
    }
}

} // namespace

RecordingSession::RecordingSession(std::function<SettingsPlace()> place)
    : place_(std::move(place)),
      formats_(RegionalFormats::FromLocale(QLocale::system())),
      clock_(&QDateTime::currentDateTime)
{
}

bool RecordingSession::LoadSettings()
{
    const QString path = place_().file;
    if (!EntryExists(path)) {
        settings_.JpgQualitySetting = kDefaultJpgQuality;
        return false;
    }
    const QByteArray afterRecord = ReadSettingsFile(path, settings_);
    choices_.naming.prefix = ShortStringText(settings_.Prefix);
    choices_.gameFolder = ShortStringText(settings_.STVloc);
    choices_.naming.usePrefix = FlagValue(settings_.UsePrefix);
    choices_.naming.useDate = FlagValue(settings_.UseDate);
    choices_.naming.useTime = FlagValue(settings_.UseTime);
    choices_.key = BoundKeyText(settings_, afterRecord);
    choices_.enableOnStart = FlagValue(settings_.EnableOnStart);
    return true;
}

void RecordingSession::SaveSettings()
{
    SettingsRecord record{};
    SetShortString(record.Prefix, choices_.naming.prefix);
    SetShortString(record.STVloc, choices_.gameFolder);
    record.UsePrefix = FlagByte(choices_.naming.usePrefix);
    record.UseDate = FlagByte(choices_.naming.useDate);
    record.UseTime = FlagByte(choices_.naming.useTime);
    SetShortString(record.BoundKey, choices_.key);
    record.JpgQualitySetting = settings_.JpgQualitySetting;
    record.EnableOnStart = FlagByte(choices_.enableOnStart);
    const SettingsPlace place = place_();
    if (place.makeFolder)
        MakeFolders(QFileInfo(place.file).path());
    WriteSettingsFile(place.file, record, LongKeyBytes(choices_.key));
}

bool RecordingSession::GameFound() const
{
    return kelbo::GameFound(choices_.gameFolder);
}

void RecordingSession::KeyChanged(const QString &key)
{
    choices_.key = key;
    const bool ready = GameFound() && KeyGiven(key);
    enableAvailable_ = ready;
    enableOnStartShown_ = ready;
}

Refusal RecordingSession::ChooseFolder(const QString &folder)
{
    enableAvailable_ = false;
    showDemosAvailable_ = false;
    // Cut, it would name another folder in every script written and every later start.
    if (!FitsShortString(folder, kGameFolderCapacity))
        return FolderTooLongMessage(folder);
    if (!kelbo::GameFound(folder))
        return GameNotFoundMessage(folder);
    choices_.gameFolder = folder;
    showDemosAvailable_ = true;
    enableAvailable_ = KeyGiven(choices_.key);
    return std::nullopt;
}

void RecordingSession::StartupCheck()
{
    if (!GameFound())
        return;
    showDemosAvailable_ = true;
    if (KeyGiven(choices_.key)) {
        enableAvailable_ = true;
        enableOnStartShown_ = true;
    }
}

Refusal RecordingSession::Enable()
{
    if (const std::optional<char32_t> barred = KeyCharacterBreakingBind(choices_.key))
        return KeyRefusedMessage(*barred);
    // "record" with no name records nothing the player can find.
    const QString name = ComposeDemoName();
    if (name.isEmpty())
        return EmptyDemoNameMessage();
    if (!choices_.naming.useTime && askRepeatingNames_ &&
        !askRepeatingNames_(RepeatingNamesQuestion(choices_.naming, name)))
        return std::nullopt;
    SaveSettings();
    recording_ = true;
    reportedTickFailure_.reset();
    return std::nullopt;
}

Refusal RecordingSession::EnableOnStart()
{
    // Whether or not Enable is available: the user asked for it. A folder that has gone
    // since (an unmounted disk, a moved prefix) would leave recording on with every write
    // failing, and a key cleared after the box was ticked (it stays ticked while hidden)
    // would leave a script that binds no key; either way with the settings locked.
    // Recording stays off, and the saved choice stays as the user made it.
    const bool gameFound = GameFound();
    const bool keyGiven = KeyGiven(choices_.key);
    if (!gameFound || !keyGiven)
        return EnableOnStartRefusedMessage(choices_.gameFolder, gameFound, keyGiven);
    return Enable();
}

Failures RecordingSession::Disable()
{
    // The key is disarmed and the settings are unlocked first, whatever fails: a folder
    // that has gone must not keep the user from choosing another.
    recording_ = false;
    Failures failures;
    Attempt(failures, [this] { WriteIdleScript(); });
    Attempt(failures, [this] { SaveSettings(); });
    return failures;
}

Failures RecordingSession::End()
{
    return Disable();
}

void RecordingSession::WriteRecordingScript()
{
    WriteScriptFile(choices_.gameFolder, ActiveScript(ComposeDemoName(), choices_.key));
    activeScriptWritten_ = true;
}

std::optional<FailureReport> RecordingSession::Tick(bool reportOpen)
{
    try {
        WriteRecordingScript();
        reportedTickFailure_.reset();
        return std::nullopt;
    } catch (const ReportedError &error) {
        // Every five seconds a box for the same failure would bury the window.
        if (reportOpen || (reportedTickFailure_ && reportedTickFailure_->SameFailure(error.Report())))
            return std::nullopt;
        reportedTickFailure_ = error.Report();
        return error.Report();
    }
}

void RecordingSession::WriteIdleScript()
{
    // Only for a folder and key that were accepted (Enable is available exactly then), or
    // where this run left an active script, which must not outlive recording.
    if (!enableAvailable_ && !activeScriptWritten_)
        return;
    WriteScriptFile(choices_.gameFolder, IdleScript());
    activeScriptWritten_ = false;
}

QString RecordingSession::ComposeDemoName() const
{
    return kelbo::ComposeDemoName(choices_.naming, formats_, clock_);
}

} // namespace kelbo
