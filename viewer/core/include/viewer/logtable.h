#pragma once
// The table of a bearing log, newest line first, filled from the working copy
// in steps as the user scrolls towards older lines.
//
// Rows read so far are not kept as text: the table remembers, for each step
// of 100 lines, where in the working copy those lines lie, and reads the text
// of the rows it is asked to show again from there (a few recent steps are
// kept decoded). So scrolling through a log of any size costs a few bytes per
// hundred lines, not a copy of the log in memory.
#include "viewer/logfile.h"

#include <QAbstractTableModel>
#include <QFile>

#include <list>
#include <memory>
#include <optional>

namespace viewer {

class LogTable : public QAbstractTableModel {
public:
    static constexpr int kStep = 100;

    explicit LogTable(QObject* parent = nullptr);
    ~LogTable() override;

    // The column titles and the widths the window gives them.
    static QString columnTitle(int column);
    static int columnWidth(int column);

    // Opens a log: takes the working copy beside it and reads the newest
    // lines (one step). Any log shown before is closed and its working copy
    // deleted first. On failure the table is empty and error says why.
    bool openLog(const QString& logPath, QString* error = nullptr);
    // Closes the working copy and deletes it; the table becomes empty.
    void closeLog();

    bool isOpen() const { return copy_ != nullptr; }
    QString logPath() const { return logPath_; }
    QString copyPath() const { return copyPath_; }
    QFile* workingCopy() const { return copy_.get(); }
    int filledRows() const { return filled_; }
    // Bytes of the working copy not read yet, counted from its start.
    int64_t unreadEnd() const { return end_; }
    bool atStart() const { return atStart_; }

    // Reads up to n older lines into new rows; returns how many came.
    int readMore(int n = kStep);

    // The raw fields of a filled row (Windows-1252 bytes).
    std::array<std::string, kColumns> rowFields(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Step {
        int64_t end;   // where the newest line of the step ends
        int lines = 0; // lines in the step (kStep but for the last)
    };
    using Rows = std::vector<std::array<std::string, kColumns>>;
    const Rows& decodedStep(int step) const;

    QString logPath_, copyPath_;
    std::unique_ptr<QFile> copy_;
    std::unique_ptr<BackwardLineReader> reader_;
    std::vector<Step> steps_;
    int filled_ = 0;
    int64_t end_ = 0;
    bool atStart_ = true;
    // Recently shown steps, most recent first.
    mutable std::list<std::pair<int, Rows>> cache_;
};

} // namespace viewer
