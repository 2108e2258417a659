/*
 * Sets up, for each test, a temporary folder holding a game folder (a baseEF subfolder and the
 * game's executable) and points the main window's settings path at a file beside it. A test may
 * write a settings record with WriteSettings, then calls Start to create the forms and wait for
 * the ones made after the main window, and may read back what the program saved with ReadSettings.
 * TearDown destroys the forms, which runs the program's end-of-run saving while the temporary
 * folder still exists. ChooseFolderWith builds an answer that drives the directory dialog as a
 * user would.
 */
#pragma once
// The main window under test: a scratch game folder, a settings file of the test's
// own, and the program's forms created as at start-up.
#include "app/mainwindow.h"
#include "app/application.h"
#include "browser/jpgq.h"
#include "dialogs/info.h"
#include "dialogs/seldir.h"
#include "dialogs/widgets.h"
#include "recorder/demoname.h"
#include "recorder/settings.h"
#include "tests/common/files.h"
#include "tests/common/modal.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <optional>

namespace kelbo::test {

// The exact bytes the program leaves in the script while recording is off; tests compare whole
// files against it, so every line ends in CR LF.
inline const QByteArray kIdleScript =
    "// Kelbo recording script\r\n"
    " echo ^1[^4Ke^3lbo ^1not ^1currently ^1running]\r\n"
    "play sound\\ambience\\scavenger\\redalert.mp3\r\n";

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every path below lives in the scratch folder, so the test stops at once if it could not
        // be made.
        ASSERT_TRUE(temp_.isValid());
        game_ = temp_.filePath(QStringLiteral("EF"));
        ASSERT_TRUE(QDir().mkpath(game_ + QStringLiteral("/baseEF")));
        // The executable and the baseEF folder together make the folder one the program accepts as
        // the game; the file's contents are not looked at.
        WriteBytes(game_ + QStringLiteral("/stvoyHM.exe"), "#!/bin/sh\n");
        settingsPath_ = temp_.filePath(QStringLiteral("Kelbo.ini"));
        // Set before any forms exist, so start-up reads, and every later save writes, this file
        // inside the scratch folder.
        TfrmMain::SetSettingsFilePath(settingsPath_);
    }

    void TearDown() override { forms_.reset(); }

    void WriteSettings(const QString &folder, const QString &key, bool enableOnStart = false,
                       std::int32_t quality = 80)
    {
        // Zero-initialised, so every field not set below is 0 in the written file.
        kelbo::SettingsRecord record{};
        kelbo::SetShortString(record.Prefix, QStringLiteral("ctf"));
        kelbo::SetShortString(record.STVloc, folder);
        record.UsePrefix = 1;
        record.UseDate = 1;
        record.UseTime = 1;
        kelbo::SetShortString(record.BoundKey, key);
        record.JpgQualitySetting = quality;
        record.EnableOnStart = enableOnStart ? 1 : 0;
        // The file is the raw bytes of the record, exactly sizeof record long, in the program's
        // own layout.
        WriteBytes(settingsPath_, QByteArray(reinterpret_cast<const char *>(&record), sizeof record));
    }

    kelbo::SettingsRecord ReadSettings()
    {
        kelbo::SettingsRecord record{};
        const QByteArray bytes = ReadBytes(settingsPath_);
        // 528 bytes is the size of a saved record; a shorter file is still copied as far as it
        // goes, leaving the rest of the record zero.
        EXPECT_EQ(bytes.size(), 528);
        std::memcpy(&record, bytes.constData(), std::min<qsizetype>(bytes.size(), sizeof record));
        return record;
    }

    // As the program starts: the main window, and the other forms after its first paint.
    void Start()
    {
        // Creating the forms makes only the main window at first; the others follow its first
        // paint.
        forms_ = std::make_unique<kelbo::Forms>();
        frmMain->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
        // frmJPGQ being set is taken as the sign that the forms after the main window have been
        // made.
        ASSERT_TRUE(QTest::qWaitFor([] { return frmJPGQ != nullptr; })) << "the forms after the main window were not made";
    }

    QString Script() const { return game_ + QStringLiteral("/baseEF/kelbo.cfg"); }

    // Chooses `folder` in the directory dialog the way a user does, then presses `button`.
    ModalAnswer ChooseFolderWith(const QString &folder, const QString &button)
    {
        return ModalAnswer(QString(), [folder, button](QWidget *w) {
            auto *dialog = qobject_cast<TfrmDirSelect *>(w);
            ASSERT_NE(dialog, nullptr);
            // The folder is set through the dialog's own directory list, so its OK handler reads
            // it as if the user had navigated there.
            dialog->DirectoryListBox1->SetDirectory(folder);
            (button == QLatin1String("OK") ? dialog->cmdOK : dialog->cmdCancel)->click();
        });
    }

    QTemporaryDir temp_;
    QString game_;
    QString settingsPath_;
    // Owns all of the program's forms; resetting it is how a test ends the program.
    std::unique_ptr<kelbo::Forms> forms_;
};

} // namespace kelbo::test
