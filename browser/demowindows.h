#pragma once
// The windows that show what demos hold: the details of one demo, and the list of every
// demo under the game folder with its map, server, players and length, sortable by any
// column and searchable, whose details are read in the background.

#include "browser/demotext.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QSortFilterProxyModel>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;

namespace kelbo {

// Everything the reader found in the demo at `path`, the players in a table, with Copy
// (the text of DemoDetailsText) and Close. Shown at once, not modal; it deletes itself
// when closed.
QDialog *ShowDemoDetails(QWidget *owner, const QString &path, const demo::DemoInfo &info);

inline const QString kDemoListTitle = QStringLiteral("Demos");

// The demo list's columns.
enum DemoColumn { kNameColumn, kMapColumn, kServerColumn, kPlayersColumn, kLengthColumn, kDateColumn, kSizeColumn, kDemoColumns };

// One demo of the list; the facts come later, from the background.
struct DemoRow {
    int id = 0;    // stays with the demo while rows come and go
    QString entry; // as the walks give it
    qint64 size = 0;
    QDateTime modified;
    bool read = false;
    demo::DemoInfo info;
};

class DemoListModel : public QAbstractTableModel {
public:
    static constexpr int kSortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<DemoRow> rows);
    // The row of the demo `id`, or -1 when it is gone.
    int RowOf(int id) const { return idToRow_.value(id, -1); }
    void SetInfo(int row, demo::DemoInfo info);
    void SetEntry(int row, const QString &entry);
    void RemoveRow(int row);
    const DemoRow &Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Index();

    std::vector<DemoRow> rows_;
    QHash<int, int> idToRow_;
};

// Keeps the rows the search finds (DemoMatchesSearch) and sorts by the model's sort role.
class DemoSearchModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetSearch(const QString &search);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString search_;
};

class DemoListWindow : public QDialog {
public:
    // `filesChanged` runs after a rename or a move to the trash, for the other lists.
    DemoListWindow(QWidget *parent, std::function<QString()> gameFolder, DemoInfoCache *cache,
                   std::function<void()> filesChanged);
    ~DemoListWindow() override;

    // Walks the game folder again and reads the details not yet known. A folder that
    // cannot be walked is told in a box; the demos found before it are listed.
    void Refresh();

    // For the tests and the screenshots.
    QTableView *Table() const { return table_; }
    QLineEdit *Search() const { return search_; }
    QProgressBar *Progress() const { return progress_; }
    QLabel *Status() const { return status_; }
    const DemoListModel &Model() const { return *model_; }
    bool Reading() const { return pending_ > 0; }
    QPushButton *Button(const QString &text) const;

private:
    void StopReading();
    void Received(std::vector<std::pair<int, demo::DemoInfo>> batch, int generation); // id and facts
    void UpdateCommands();
    void UpdateStatus();
    int SelectedRow() const;
    QString PathOf(int row) const;
    void Play();
    void Details();
    void Rename();
    void Trash();
    void OpenFolder();
    void ShowFileInFolder();
    void ShowMenu(const QPoint &at);

    std::function<QString()> gameFolder_;
    DemoInfoCache *cache_;
    std::function<void()> filesChanged_;

    DemoListModel *model_;
    DemoSearchModel *proxy_;
    QLineEdit *search_;
    QTableView *table_;
    QProgressBar *progress_;
    QLabel *status_;
    std::vector<QPushButton *> commands_;

    std::thread reader_;
    std::atomic<bool> stop_{false};
    int generation_ = 0;
    int pending_ = 0;
    int toRead_ = 0;
};

} // namespace kelbo
