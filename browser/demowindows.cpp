/*
 * Shows demos in two windows: a details dialog for one file, and a list window that scans the game
 * folder, fills a table model and reads each demo's facts on a background thread. DemoListModel
 * holds one DemoRow per file, each with a stable id. DemoSearchModel filters the rows and sorts
 * them through kSortRole for the QTableView. Refresh stops any reader, rebuilds the rows from the
 * scan and DemoInfoCache, and starts one reader thread. Its batches come back through queued calls
 * to Received, which drops batches from an older generation. Every command acts on the single
 * selected row, mapped from the proxy back to the model.
 */
#include "browser/demowindows.h"

#include "base/filename.h"
#include "base/ioerror.h"
#include "browser/launcher.h"
#include "browser/listmenu.h"
#include "browser/scan.h"
#include "browser/showinfolder.h"
#include "dialogs/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <map>

namespace kelbo {

namespace {

// NotADemo and CannotOpen carry no facts; every other status does, including cut short and damaged
// demos.
bool IsDemo(const demo::DemoInfo &info)
{
    return info.Status != demo::DemoStatus::NotADemo && info.Status != demo::DemoStatus::CannotOpen;
}

QString NameOf(const QString &entry)
{
    // The part after the last '/', as it is shown: "sub/match" gives "match". A name without '/'
    // is kept whole, because lastIndexOf gives -1.
    return DisplayFileName(entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1));
}

QLabel *Value(const QString &text)
{
    // A form value the user can select and copy, wrapped when it is long.
    auto *label = new QLabel(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

QString LevelsText(const demo::DemoInfo &info)
{
    QStringList levels;
    for (const demo::MapPlay &level : info.Maps)
        levels << Text(level.Map) + QLatin1Char(' ') + Text(demo::FormatLength(level.LengthMs));
    // The count comes first, followed in parentheses by each map with its length, but only when
    // the count is above zero.
    return QString::number(info.MapChanges) +
           (info.MapChanges > 0 ? QStringLiteral(" (") + levels.join(QStringLiteral(", ")) + QLatin1Char(')') : QString());
}

// The length column: the length, and how a demo ended when it did not end well.
QString LengthText(const demo::DemoInfo &info)
{
    // A file that was read but is not a demo says so instead of showing a length.
    if (!IsDemo(info))
        return QStringLiteral("not a demo");
    QString text = Text(demo::FormatLength(info.LengthMs));
    if (info.Status == demo::DemoStatus::CutShort)
        text += QStringLiteral(" (cut short)");
    else if (info.Status == demo::DemoStatus::Damaged)
        text += QStringLiteral(" (damaged)");
    return text;
}

QString PlayerNames(const demo::DemoInfo &info)
{
    QStringList names;
    for (const demo::Player &player : info.Players)
        names << Text(player.Name);
    return names.join(QStringLiteral(", "));
}

// Demos read between two deliveries to the window: few enough that the list fills as
// it goes, many enough that ten thousand do not flood the window with updates.
constexpr std::size_t kBatchSize = 64;
// A batch also goes out once this much time has passed since the last one, so slow reads still
// show in the list.
constexpr auto kBatchInterval = std::chrono::milliseconds(150);

} // namespace

QDialog *ShowDemoDetails(QWidget *owner, const QString &path, const demo::DemoInfo &info)
{
    auto *window = new QDialog(owner);
    // The dialog deletes itself when closed, so the returned pointer is good only while the dialog
    // is open.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Demo Details \u2013 ") + NameOf(path));
    auto *layout = new QVBoxLayout(window);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("File:"), Value(QDir::toNativeSeparators(DisplayFileName(path))));
    if (IsDemo(info)) {
        form->addRow(QStringLiteral("Map:"), Value(Text(info.Map)));
        form->addRow(QStringLiteral("Server:"), Value(Text(info.Server)));
        form->addRow(QStringLiteral("Mod:"), Value(Text(demo::ModName(info))));
        form->addRow(QStringLiteral("Game type:"),
                     Value(info.GameType < 0 ? QStringLiteral("not given") : Text(demo::GameTypeName(info.GameType))));
        form->addRow(QStringLiteral("Length:"), Value(Text(demo::FormatLength(info.LengthMs))));
        form->addRow(QStringLiteral("Map changes:"), Value(LevelsText(info)));
    }
    form->addRow(QStringLiteral("State:"), Value(DemoStateText(info)));
    layout->addLayout(form);

    if (IsDemo(info)) {
        auto *players = new QTableWidget(static_cast<int>(info.Players.size()), 2, window);
        players->setObjectName(QStringLiteral("players"));
        players->setHorizontalHeaderLabels({QStringLiteral("Player"), QStringLiteral("Team")});
        players->setEditTriggers(QAbstractItemView::NoEditTriggers);
        players->setSelectionBehavior(QAbstractItemView::SelectRows);
        players->verticalHeader()->hide();
        players->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int i = 0; i < players->rowCount(); ++i) {
            const demo::Player &player = info.Players[static_cast<std::size_t>(i)];
            players->setItem(i, 0, new QTableWidgetItem(Text(player.Name)));
            players->setItem(i, 1, new QTableWidgetItem(Text(demo::TeamName(player.Team))));
        }
        layout->addWidget(new QLabel(info.Players.empty() ? QStringLiteral("Players: none found")
                                                          : QStringLiteral("Players:")));
        layout->addWidget(players);
    }

    auto *buttons = new QDialogButtonBox(window);
    QPushButton *copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    // The clipboard text is built once, when the dialog opens, and copied into the button's
    // handler.
    const QString text = DemoDetailsText(path, info);
    QObject::connect(copy, &QPushButton::clicked, window, [text] { QGuiApplication::clipboard()->setText(text); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    // The dialog is shorter when there is no player table.
    window->resize(460, IsDemo(info) ? 460 : 200);
    window->show();
    return window;
}

void DemoListModel::Index()
{
    // The map is rebuilt after every change of rows. Refresh gives ids by position, so after a
    // removal they no longer equal row numbers: removing row 2 of 5 puts id 3 at row 2.
    idToRow_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        idToRow_.insert(rows_[i].id, static_cast<int>(i));
}

void DemoListModel::SetRows(std::vector<DemoRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    Index();
    endResetModel();
}

void DemoListModel::SetInfo(int row, demo::DemoInfo info)
{
    DemoRow &target = rows_[static_cast<std::size_t>(row)];
    target.info = std::move(info);
    target.read = true;
    // Only the columns from map to length depend on the facts, so only that range is reported as
    // changed, which lets the proxy sort and filter the row again.
    emit dataChanged(index(row, kMapColumn), index(row, kLengthColumn));
}

void DemoListModel::SetEntry(int row, const QString &entry)
{
    rows_[static_cast<std::size_t>(row)].entry = entry;
    emit dataChanged(index(row, kNameColumn), index(row, kNameColumn));
}

void DemoListModel::RemoveRow(int row)
{
    // The id map is rebuilt between the begin and end calls, so views told of the removal already
    // see the new row numbers.
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    Index();
    endRemoveRows();
}

int DemoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DemoListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kDemoColumns;
}

QVariant DemoListModel::data(const QModelIndex &index, int role) const
{
    // Only the display, sort and alignment roles are answered; any other role gets an empty
    // QVariant.
    if (!index.isValid() || (role != Qt::DisplayRole && role != kSortRole && role != Qt::TextAlignmentRole))
        return {};
    const DemoRow &row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    // Length and size are right-aligned; the other columns keep the view's default.
    if (role == Qt::TextAlignmentRole)
        return column == kLengthColumn || column == kSizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // kSortRole returns raw values (lower-cased names, milliseconds since the epoch, byte counts),
    // so the proxy never sorts the localised text.
    const bool sort = role == kSortRole;
    const bool facts = row.read && IsDemo(row.info);
    // Name, date and size come from the scan, so they are known before the file is read.
    switch (column) {
    case kNameColumn:
        return sort ? QVariant(NameOf(row.entry).toLower()) : QVariant(NameOf(row.entry));
    case kDateColumn:
        return sort ? QVariant(row.modified.toMSecsSinceEpoch())
                    : QVariant(QLocale::system().toString(row.modified, QLocale::ShortFormat));
    case kSizeColumn:
        return sort ? QVariant(row.size)
                    : QVariant(QLocale::system().formattedDataSize(row.size, 1, QLocale::DataSizeSIFormat));
    default:
        break;
    }
    // Until the file is read, the fact columns show an ellipsis and sort as an empty value.
    if (!row.read)
        return sort ? QVariant() : QVariant(QStringLiteral("\u2026"));
    switch (column) {
    case kMapColumn:
        return sort ? QVariant(Text(row.info.Map).toLower()) : QVariant(Text(row.info.Map));
    case kServerColumn:
        return sort ? QVariant(Text(row.info.Server).toLower()) : QVariant(Text(row.info.Server));
    case kPlayersColumn:
        return sort ? QVariant(static_cast<int>(row.info.Players.size())) : QVariant(PlayerNames(row.info));
    case kLengthColumn:
        // A file that is not a demo sorts as -1, below every real length.
        return sort ? QVariant(static_cast<qlonglong>(facts ? row.info.LengthMs : -1)) : QVariant(LengthText(row.info));
    default:
        return {};
    }
}

QVariant DemoListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles are indexed by section, so their order has to match the order of the column
    // constants.
    static const char *const kTitles[kDemoColumns] = {"Name", "Map", "Server", "Players", "Length", "Date", "Size"};
    return section >= 0 && section < kDemoColumns ? QString::fromLatin1(kTitles[section]) : QString();
}

void DemoSearchModel::SetSearch(const QString &search)
{
    search_ = search;
    // Filters the list again at once with the new words.
    invalidateFilter();
}

bool DemoSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto *model = static_cast<const DemoListModel *>(sourceModel());
    const DemoRow &row = model->Row(sourceRow);
    // The search sees only the last part of the entry, and it sees the facts only once the row has
    // been read.
    return DemoMatchesSearch(row.entry.mid(row.entry.lastIndexOf(QLatin1Char('/')) + 1), row.read ? &row.info : nullptr,
                             search_);
}

// Builds the window empty: no scan is made here, so the list stays empty until Refresh runs.
DemoListWindow::DemoListWindow(QWidget *parent, std::function<QString()> gameFolder, DemoInfoCache *cache,
                               std::function<void()> filesChanged)
    : QDialog(parent), gameFolder_(std::move(gameFolder)), cache_(cache), filesChanged_(std::move(filesChanged)),
      model_(new DemoListModel(this)), proxy_(new DemoSearchModel(this)), search_(new QLineEdit(this)),
      table_(new QTableView(this)), progress_(new QProgressBar(this)), status_(new QLabel(this))
{
    setWindowTitle(kDemoListTitle);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);

    auto *searchRow = new QHBoxLayout;
    auto *searchLabel = new QLabel(QStringLiteral("&Search:"), this);
    searchLabel->setBuddy(search_);
    search_->setPlaceholderText(QStringLiteral("Map, server, player or name"));
    search_->setClearButtonEnabled(true);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(search_, 1);
    layout->addLayout(searchRow);

    proxy_->setSourceModel(model_);
    // Sorting goes through kSortRole. The dynamic filter sorts and filters a row again when its
    // data changes, as it does when facts arrive.
    proxy_->setSortRole(DemoListModel::kSortRole);
    proxy_->setDynamicSortFilter(true);
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    // Newest demos first.
    table_->sortByColumn(kDateColumn, Qt::DescendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    QHeaderView *header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(kPlayersColumn, QHeaderView::Stretch);
    // A width of zero leaves the players column alone, since it stretches to fill the rest.
    const int widths[kDemoColumns] = {210, 90, 150, 0, 110, 150, 80};
    for (int column = 0; column < kDemoColumns; ++column) {
        if (widths[column])
            table_->setColumnWidth(column, widths[column]);
    }
    layout->addWidget(table_, 1);

    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(status_, 1);
    progress_->setFormat(QStringLiteral("Reading details: %v of %m"));
    progress_->setMinimumWidth(240);
    statusRow->addWidget(progress_);
    layout->addLayout(statusRow);

    auto *buttons = new QHBoxLayout;
    const std::pair<QString, void (DemoListWindow::*)()> commands[] = {
        {QStringLiteral("&Play"), &DemoListWindow::Play},
        {QStringLiteral("&Details\u2026"), &DemoListWindow::Details},
        {QStringLiteral("&Rename\u2026"), &DemoListWindow::Rename},
        {QStringLiteral("Move to &Trash\u2026"), &DemoListWindow::Trash},
        {QStringLiteral("&Open Containing Folder"), &DemoListWindow::OpenFolder},
    };
    for (const auto &[text, command] : commands) {
        auto *button = new QPushButton(text, this);
        // None of the buttons is auto-default, so Return in the dialog does not press one of them.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, command);
        buttons->addWidget(button);
        // Kept so that UpdateCommands can enable them together and Button can find one by its
        // text.
        commands_.push_back(button);
    }
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Each keystroke filters the list and updates the count. It also updates the buttons, because
    // the selection may have been filtered out.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        proxy_->SetSearch(text);
        UpdateStatus();
        UpdateCommands();
    });
    connect(table_, &QTableView::activated, this, &DemoListWindow::Play);
    connect(table_, &QWidget::customContextMenuRequested, this, &DemoListWindow::ShowMenu);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DemoListWindow::UpdateCommands);
    // The keys of the commands, while the list has the focus.
    const std::pair<QKeySequence, void (DemoListWindow::*)()> keys[] = {
        {QKeySequence(Qt::Key_Delete), &DemoListWindow::Trash},
        {QKeySequence(Qt::Key_F2), &DemoListWindow::Rename},
        {QKeySequence(Qt::ALT | Qt::Key_Return), &DemoListWindow::Details},
    };
    for (const auto &[key, command] : keys) {
        // WidgetShortcut keeps Delete, F2 and Alt+Return to the table, so Delete in the search box
        // still edits the text.
        auto *shortcut = new QShortcut(key, table_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, command);
    }
    // Demos recorded since the window opened.
    auto *refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &DemoListWindow::Refresh);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search_->setFocus();
        search_->selectAll();
    });

    resize(1040, 560);
    UpdateCommands();
    UpdateStatus();
}

DemoListWindow::~DemoListWindow()
{
    // The reader thread posts to this window and reads its stop flag, so it is joined before the
    // window goes away.
    StopReading();
}

QPushButton *DemoListWindow::Button(const QString &text) const
{
    for (QPushButton *b : commands_) {
        // Compares without the mnemonic ampersands: "Play" finds "&Play".
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    }
    return nullptr;
}

void DemoListWindow::StopReading()
{
    // stop_ makes the reader return before its next file. It is cleared after the join so that the
    // next reader starts unstopped.
    stop_ = true;
    if (reader_.joinable())
        reader_.join();
    stop_ = false;
}

void DemoListWindow::Refresh()
{
    // The old reader is stopped first. The generation then goes up, so Received drops any batches
    // the old reader had already queued.
    StopReading();
    ++generation_;
    const int selectedRow = SelectedRow();
    // The selected demo is remembered by its entry, because the rows are about to be replaced.
    const QString selected = selectedRow >= 0 ? model_->Row(selectedRow).entry : QString();
    const QString folder = gameFolder_();
    QStringList entries;
    QString failure;
    try {
        EnterGameFolder(folder);
        ScanDemoFiles(folder, [&entries](const QString &entry) { entries << entry; });
    } catch (const EInOutError &error) {
        // A scan that fails part way still lists the entries found before the failure; the warning
        // is shown once the list has been filled.
        failure = FailureText(error.Report());
    }

    std::vector<DemoRow> rows;
    rows.reserve(static_cast<std::size_t>(entries.size()));
    std::vector<std::pair<int, QString>> toRead;
    for (const QString &entry : entries) {
        DemoRow row;
        row.id = static_cast<int>(rows.size());
        row.entry = entry;
        const QString path = folder + entry;
        const EntryDetails details = ReadEntryDetails(path, false);
        row.size = details.size;
        row.modified = details.modified;
        // Facts cached for a file of the same size and time are used at once; only the other files
        // are read in the background.
        if (const demo::DemoInfo *known = cache_->Find(path, row.size, row.modified)) {
            row.info = *known;
            row.read = true;
        } else {
            toRead.emplace_back(row.id, path);
        }
        rows.push_back(std::move(row));
    }
    model_->SetRows(std::move(rows));
    // The demo selected before stays selected, where it is still listed.
    for (int row = 0; !selected.isEmpty() && row < model_->rowCount(); ++row) {
        if (model_->Row(row).entry != selected)
            continue;
        // Mapped through the proxy, so a demo the search now hides is not selected.
        const QModelIndex at = proxy_->mapFromSource(model_->index(row, 0));
        if (at.isValid()) {
            table_->selectionModel()->setCurrentIndex(
                at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            table_->scrollTo(at);
        }
        break;
    }
    // The demos as the window shows them, top first: what the player sees fills first.
    std::vector<int> shownAt(toRead.size() ? model_->rowCount() : 0, model_->rowCount());
    // shownAt holds each source row's place in the proxy; ids can index it because they equal rows
    // right after SetRows. Rows the search hides keep the value rowCount and go last. Take ids 0,
    // 1 and 2, shown as 2 then 0, with 1 hidden: shownAt is {1, 3, 0} and the files are read in
    // the order 2, 0, 1. The stable sort keeps scan order among equal places.
    for (int row = 0; row < proxy_->rowCount(); ++row)
        shownAt[static_cast<std::size_t>(proxy_->mapToSource(proxy_->index(row, 0)).row())] = row;
    std::stable_sort(toRead.begin(), toRead.end(), [&shownAt](const auto &a, const auto &b) {
        return shownAt[static_cast<std::size_t>(a.first)] < shownAt[static_cast<std::size_t>(b.first)];
    });
    // toRead_ is the total for the progress bar, and pending_ counts down as results arrive.
    toRead_ = pending_ = static_cast<int>(toRead.size());
    UpdateStatus();
    UpdateCommands();
    if (!failure.isEmpty())
        MessageDlg(QStringLiteral("Not every folder under the game folder could be searched for demos:\n\n") +
                       QDir::toNativeSeparators(folder) + QStringLiteral("\n\n") + failure,
                   MsgKind::Warning, MsgButtons::Ok, this);
    // When every demo was cached, no thread is started.
    if (toRead.empty())
        return;

    // One reader in the background, one file after another: the disk is read in order,
    // and the window only takes the results.
    const int generation = generation_;
    // The thread takes its generation and its list by value. It touches the window only through
    // stop_ and queued calls.
    reader_ = std::thread([this, generation, toRead = std::move(toRead)] {
        std::vector<std::pair<int, demo::DemoInfo>> batch;
        auto sent = std::chrono::steady_clock::now();
        const auto send = [&] {
            // The batch is moved into a queued call that runs Received on the window's thread,
            // then cleared so it can be reused.
            QMetaObject::invokeMethod(
                this, [this, generation, b = std::move(batch)]() mutable { Received(std::move(b), generation); },
                Qt::QueuedConnection);
            batch.clear();
            sent = std::chrono::steady_clock::now();
        };
        for (const auto &[id, path] : toRead) {
            // Stopping is checked between files, so StopReading waits at most for the file being
            // read.
            if (stop_)
                return;
            batch.emplace_back(id, ReadDemoAt(path));
            if (batch.size() >= kBatchSize || std::chrono::steady_clock::now() - sent >= kBatchInterval)
                send();
        }
        if (!batch.empty())
            send();
    });
}

void DemoListWindow::Received(std::vector<std::pair<int, demo::DemoInfo>> batch, int generation)
{
    // A batch from a reader older than the last Refresh is dropped.
    if (generation != generation_)
        return;
    const QString folder = gameFolder_();
    for (auto &[id, info] : batch) {
        // Counted even when the row is gone, so the progress still reaches its end.
        --pending_;
        const int row = model_->RowOf(id);
        if (row < 0)
            continue;
        const DemoRow &known = model_->Row(row);
        // Store takes its own copy before the facts are moved into the model, so the next Refresh
        // finds this file already known.
        cache_->Store(folder + known.entry, known.size, known.modified, info);
        model_->SetInfo(row, std::move(info));
    }
    UpdateStatus();
}

void DemoListWindow::UpdateStatus()
{
    const int all = model_->rowCount();
    const int shown = proxy_->rowCount();
    status_->setText(shown == all ? QStringLiteral("%1 demos").arg(all)
                                  : QStringLiteral("%1 of %2 demos shown").arg(shown).arg(all));
    progress_->setVisible(pending_ > 0);
    // The maximum is at least 1, because a range of 0 to 0 would make the bar show as busy instead
    // of as a count.
    progress_->setRange(0, std::max(1, toRead_));
    progress_->setValue(toRead_ - pending_);
}

void DemoListWindow::UpdateCommands()
{
    const bool selected = SelectedRow() >= 0;
    for (QPushButton *button : commands_)
        button->setEnabled(selected);
}

int DemoListWindow::SelectedRow() const
{
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    // The first selected row, mapped back to the model; -1 when nothing is selected.
    return proxy_->mapToSource(rows.first()).row();
}

QString DemoListWindow::PathOf(int row) const
{
    // Entries are relative to the game folder, which is asked for again each time.
    return gameFolder_() + model_->Row(row).entry;
}

void DemoListWindow::Play()
{
    const int row = SelectedRow();
    if (row >= 0)
        PlayDemo(this, gameFolder_(), model_->Row(row).entry);
}

void DemoListWindow::Details()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString path = PathOf(row);
    // A demo that has not been read yet is read now, through the cache, on this thread.
    ShowDemoDetails(this, path, model_->Row(row).read ? model_->Row(row).info : cache_->Get(path));
}

void DemoListWindow::Rename()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The id is taken before the dialog, and the row is looked up again after it; a demo that is
    // no longer listed ends the command.
    const int id = model_->Row(row).id;
    const QString renamed = RenameEntry(this, gameFolder_(), model_->Row(row).entry, true);
    const int now = model_->RowOf(id);
    if (renamed.isEmpty() || now < 0)
        return;
    model_->SetEntry(now, renamed);
    const DemoRow &demo = model_->Row(now);
    // The cache is keyed by full path, so the facts are stored again under the new name and the
    // file is not read again.
    if (demo.read)
        cache_->Store(PathOf(now), demo.size, demo.modified, demo.info);
    // Tells the owner that files changed, when it gave a callback.
    if (filesChanged_)
        filesChanged_();
}

void DemoListWindow::Trash()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const int id = model_->Row(row).id;
    if (!TrashEntry(this, gameFolder_(), model_->Row(row).entry))
        return;
    // Found again by id after TrashEntry, as Rename does.
    const int now = model_->RowOf(id);
    if (now >= 0)
        model_->RemoveRow(now);
    // The count and the buttons change, because the selected row is gone.
    UpdateStatus();
    UpdateCommands();
    if (filesChanged_)
        filesChanged_();
}

void DemoListWindow::OpenFolder()
{
    const int row = SelectedRow();
    if (row >= 0)
        OpenContainingFolder(this, gameFolder_(), model_->Row(row).entry);
}

void DemoListWindow::ShowFileInFolder()
{
    const int row = SelectedRow();
    if (row >= 0)
        ShowInFolder(this, PathOf(row));
}

void DemoListWindow::ShowMenu(const QPoint &at)
{
    if (SelectedRow() < 0)
        return;
    QMenu menu(this);
    // Each action maps to its command. A dismissed menu returns null, which is not in the map, so
    // nothing runs.
    std::map<QAction *, void (DemoListWindow::*)()> actions;
    actions[menu.addAction(kPlayCommand)] = &DemoListWindow::Play;
    actions[menu.addAction(kDetailsCommand)] = &DemoListWindow::Details;
    menu.addSeparator();
    actions[menu.addAction(kRenameCommand)] = &DemoListWindow::Rename;
    actions[menu.addAction(kTrashCommand)] = &DemoListWindow::Trash;
    menu.addSeparator();
    actions[menu.addAction(kOpenFolderCommand)] = &DemoListWindow::OpenFolder;
    actions[menu.addAction(kShowInFolderCommand)] = &DemoListWindow::ShowFileInFolder;
    const auto chosen = actions.find(menu.exec(table_->viewport()->mapToGlobal(at)));
    if (chosen != actions.end())
        (this->*chosen->second)();
}

} // namespace kelbo
