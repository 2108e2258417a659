#pragma once
// The directory selection dialog used to choose the game folder.

#include <QDialog>
#include <QListWidget>

class QComboBox;
class QPushButton;

// The list of folders from the root down to the current one, then the sub-folders of
// the current one. A single click highlights; a double click or Enter opens.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    // Each entry holds the full path of its folder under this role.
    static constexpr int kPathRole = Qt::UserRole;

    explicit TDirectoryListBox(QWidget *parent = nullptr);
    QString Directory() const { return directory_; }
    // Moves to `path`; throws EInOutError when it cannot be read, keeping the old one.
    // The folder moved to also becomes the process's current directory.
    void SetDirectory(const QString &path);
    // Shows the process's current directory; one that cannot be read is shown
    // without its sub-folders rather than refused. Never throws.
    void ShowCurrentDirectory();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void OpenItem(QListWidgetItem *item);
    void Fill(const QString &path, const QStringList &subFolders);
    QString directory_;
};

class TfrmDirSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDirSelect(QWidget *parent = nullptr);

    TDirectoryListBox *DirectoryListBox1;
    QComboBox *DriveComboBox1;
    QPushButton *cmdOK;
    QPushButton *cmdCancel;
    bool Cancelled = false;

    // The directory chosen: the one opened last.
    QString Directory() const { return DirectoryListBox1->Directory(); }

    // Shows the dialog modally. A showing that ends other than by OK (the program
    // ending while it is open) leaves Cancelled true, so the caller changes nothing.
    int exec() override;

    void FormCreate();
    void DriveComboBox1Change();
    void cmdOKClick();
    void cmdCancelClick();

protected:
    void reject() override; // Escape is Cancel
    void showEvent(QShowEvent *event) override;

private:
    void FillDrives();
    bool placed_ = false; // centred on the screen at the first showing only
};

extern TfrmDirSelect *frmDirSelect;
