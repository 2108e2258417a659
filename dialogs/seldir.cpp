#include "dialogs/seldir.h"

#include "base/ioerror.h"
#include "base/nameorder.h"
#include "dialogs/messages.h"
#include "dialogs/widgets.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>
#include <filesystem>
#include <system_error>

TfrmDirSelect *frmDirSelect = nullptr;

namespace {

namespace fs = std::filesystem;

constexpr int kClientWidth = 331;
constexpr int kClientHeight = 281;
constexpr QRect kListGeometry{16, 8, 233, 233};
constexpr QPoint kDrivePlace{16, 248};
constexpr int kDriveWidth = 233;
constexpr QRect kOKGeometry{264, 245, 57, 25};
constexpr QRect kCancelGeometry{264, 216, 57, 25};
constexpr int kIndentPerLevel = 3; // spaces in front of a folder name per level
// Both buttons end the showing alike; the caller tells them apart by Cancelled.
constexpr int kDoneResult = QDialog::Accepted;

// Paths cross to the file system through Qt, which knows each platform's encoding.
fs::path ToFsPath(const QString &path)
{
    return QFileInfo(path).filesystemFilePath();
}

QString FromFsName(const fs::path &name)
{
    return QFileInfo(name).filePath();
}

// The folder's sub-folders, sorted as the user reads them: ignoring case, with the
// exact spelling only breaking ties. Hidden folders are listed too: a Wine prefix
// or a game library often lives under one. Throws EInOutError.
QStringList ReadSubFolders(const QString &path)
{
    QStringList names;
    std::error_code ec;
    for (fs::directory_iterator it(ToFsPath(path), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::error_code typeEc; // an entry that vanished or cannot be examined is no folder
        if (it->is_directory(typeEc))
            names << FromFsName(it->path().filename());
    }
    if (ec)
        kelbo::RaiseIoError(ec.value(), QDir::toNativeSeparators(path), kelbo::FileUse::ListFolder);
    kelbo::SortEntries(names);
    return names;
}

// A path in Qt's form, absolute and without "." or ".." or a trailing separator.
QString CleanAbsolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// The root of a clean absolute path: "/" on Linux, "C:/" for a drive.
QString RootOf(const QString &path) { return path.left(path.indexOf(QLatin1Char('/')) + 1); }

QString Indent(int level) { return QString(level * kIndentPerLevel, QLatin1Char(' ')); }

// File systems that hold no files of the user's: kernel views, RAM disks and
// read-only application images.
bool IsUserVolume(const QStorageInfo &volume)
{
    static const QByteArray kSystemTypes[] = {
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2",
        "securityfs", "pstore", "debugfs", "tracefs", "mqueue", "hugetlbfs", "fusectl",
        "configfs", "bpf", "autofs", "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs",
        "squashfs", "fuse.gvfsd-fuse", "fuse.portal",
    };
    if (!volume.isValid() || !volume.isReady())
        return false;
    const QByteArray type = volume.fileSystemType();
    if (std::find(std::begin(kSystemTypes), std::end(kSystemTypes), type) != std::end(kSystemTypes))
        return false;
    const QString root = volume.rootPath();
    for (const char *system : {"/proc", "/sys", "/dev", "/snap", "/run"}) {
        const QString prefix = QString::fromLatin1(system);
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            return root.startsWith(QLatin1String("/run/media/")); // removable media live there
    }
    return true;
}

} // namespace

// --- TDirectoryListBox ---

TDirectoryListBox::TDirectoryListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { kelbo::Dispatch([&] { OpenItem(item); }); });
}

void TDirectoryListBox::SetDirectory(const QString &path)
{
    const QString target = CleanAbsolute(path);
    const QStringList subFolders = ReadSubFolders(target);
    // Listed first, entered second: a folder that can be listed but not entered is
    // refused before anything has changed.
    std::error_code ec;
    fs::current_path(ToFsPath(target), ec);
    if (ec)
        kelbo::RaiseIoError(ec.value(), QDir::toNativeSeparators(target), kelbo::FileUse::ListFolder);
    Fill(target, subFolders);
}

void TDirectoryListBox::ShowCurrentDirectory()
{
    QString current = QDir::currentPath();
    if (current.isEmpty())
        current = QDir::rootPath();
    const QString target = CleanAbsolute(current);
    QStringList subFolders;
    try {
        subFolders = ReadSubFolders(target);
    } catch (const kelbo::ReportedError &) {
        // Still shown, so the user can climb out of it.
    }
    Fill(target, subFolders);
}

void TDirectoryListBox::Fill(const QString &path, const QStringList &subFolders)
{
    directory_ = QDir::toNativeSeparators(path);
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

    QString walked = RootOf(path);
    auto *rootItem = new QListWidgetItem(open, QDir::toNativeSeparators(walked), this);
    rootItem->setData(kPathRole, QDir::toNativeSeparators(walked));
    int level = 1;
    for (const QString &part : path.mid(walked.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked = walked.endsWith(QLatin1Char('/')) ? walked + part : walked + QLatin1Char('/') + part;
        auto *item = new QListWidgetItem(open, Indent(level) + part, this);
        item->setData(kPathRole, QDir::toNativeSeparators(walked));
        ++level;
    }
    const int currentRow = count() - 1;
    const QString base = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const QString &name : subFolders) {
        auto *item = new QListWidgetItem(closed, Indent(level) + name, this);
        item->setData(kPathRole, QDir::toNativeSeparators(base + name));
    }
    // The path from the root stays in view as long as the list has room for it.
    setCurrentRow(currentRow);
    scrollToTop();
    scrollToItem(item(currentRow), QAbstractItemView::EnsureVisible);
}

void TDirectoryListBox::OpenItem(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString path = item->data(kPathRole).toString();
    SetDirectory(path);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Taken here, so that Enter opens the folder instead of pressing a button.
        event->accept();
        kelbo::Dispatch([this] { OpenItem(currentItem()); });
        return;
    }
    QListWidget::keyPressEvent(event);
}

// --- TfrmDirSelect ---

TfrmDirSelect::TfrmDirSelect(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Select a directory"));
    setFixedSize(kClientWidth, kClientHeight);

    DirectoryListBox1 = new TDirectoryListBox(this);
    DirectoryListBox1->setGeometry(kListGeometry);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->move(kDrivePlace);
    DriveComboBox1->resize(kDriveWidth, DriveComboBox1->sizeHint().height());

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry(kOKGeometry);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setGeometry(kCancelGeometry);

    setTabOrder(DirectoryListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    FillDrives();
    FormCreate();

    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { kelbo::Dispatch([this] { DriveComboBox1Change(); }); });
    connect(cmdOK, &QPushButton::clicked, this, &TfrmDirSelect::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmDirSelect::cmdCancelClick);
}

void TfrmDirSelect::FillDrives()
{
    // The root first, then the other volumes in the order of their paths.
    QList<QStorageInfo> volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (!volume.isRoot() && IsUserVolume(volume))
            volumes << volume;
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo &a, const QStorageInfo &b) { return a.rootPath() < b.rootPath(); });
    volumes.prepend(QStorageInfo::root());

    QStringList seen;
    for (const QStorageInfo &volume : volumes) {
        const QString root = QDir::toNativeSeparators(volume.rootPath());
        if (root.isEmpty() || seen.contains(root))
            continue;
        seen << root;
        const QString name = volume.name();
        DriveComboBox1->addItem(name.isEmpty() ? root : QStringLiteral("%1  [%2]").arg(root, name), root);
    }

    // Shows the volume that holds the current directory, as the list does.
    const QString here = QDir::toNativeSeparators(QStorageInfo(QDir::currentPath()).rootPath());
    const int index = DriveComboBox1->findData(here);
    DriveComboBox1->setCurrentIndex(index >= 0 ? index : 0);
}

void TfrmDirSelect::FormCreate()
{
    Cancelled = false;
    DirectoryListBox1->ShowCurrentDirectory();
}

void TfrmDirSelect::DriveComboBox1Change()
{
    const QString root = DriveComboBox1->currentData().toString();
    if (!root.isEmpty())
        DirectoryListBox1->SetDirectory(root);
}

void TfrmDirSelect::cmdOKClick()
{
    Cancelled = false;
    done(kDoneResult);
}

void TfrmDirSelect::cmdCancelClick()
{
    Cancelled = true;
    done(kDoneResult);
}

int TfrmDirSelect::exec()
{
    const int result = QDialog::exec();
    // OK and Cancel end the showing with kDoneResult; anything else ended its loop.
    if (result != kDoneResult)
        Cancelled = true;
    return result;
}

void TfrmDirSelect::reject() { cmdCancelClick(); }

void TfrmDirSelect::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        if (!placed_) {
            placed_ = true;
            kelbo::CentreOnScreen(this);
        }
        DirectoryListBox1->setFocus();
    }
    QDialog::showEvent(event);
}
