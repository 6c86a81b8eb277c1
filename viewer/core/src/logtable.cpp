#include "viewer/logtable.h"

#include "platform/cp1252.h"

namespace viewer {
namespace {

struct Column {
    const char* title;
    int width;
};
constexpr Column kColumnsOfTable[kColumns] = {
    {"Time", 98},      {"Date", 70},    {"Site", 158},   {"Channel", 163},
    {"Frequency", 72}, {"Bearing", 64}, {"S Meter", 49},
};
constexpr size_t kCachedSteps = 16;

} // namespace

LogTable::LogTable(QObject* parent) : QAbstractTableModel(parent) {}

LogTable::~LogTable() {
    closeLog();
}

QString LogTable::columnTitle(int column) {
    return column >= 0 && column < kColumns ? QString::fromLatin1(kColumnsOfTable[column].title)
                                            : QString();
}

int LogTable::columnWidth(int column) {
    return column >= 0 && column < kColumns ? kColumnsOfTable[column].width : 0;
}

void LogTable::closeLog() {
    beginResetModel();
    reader_.reset();
    if (copy_) {
        copy_->close();
        copy_.reset();
        QFile::remove(copyPath_);
    }
    logPath_.clear();
    copyPath_.clear();
    steps_.clear();
    cache_.clear();
    filled_ = 0;
    end_ = 0;
    atStart_ = true;
    endResetModel();
}

bool LogTable::openLog(const QString& logPath, QString* error) {
    closeLog();
    const QString copyPath = workingCopyPath(logPath);
    if (!copyToWorkingCopy(logPath, copyPath, error))
        return false;
    auto copy = std::make_unique<QFile>(copyPath);
    if (!copy->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot read the working copy \"%1\". %2")
                         .arg(copyPath, copy->errorString());
        QFile::remove(copyPath);
        return false;
    }
    beginResetModel();
    logPath_ = logPath;
    copyPath_ = copyPath;
    copy_ = std::move(copy);
    reader_ = std::make_unique<BackwardLineReader>(*copy_);
    end_ = reader_->size();
    atStart_ = end_ == 0;
    endResetModel();
    readMore(kStep);
    return true;
}

int LogTable::readMore(int n) {
    if (!reader_ || atStart_ || n <= 0)
        return 0;
    const int before = filled_;
    std::string text;
    int got = 0;
    while (got < n) {
        const int64_t lineEnd = end_;
        if (!reader_->readOlder(end_, text)) {
            atStart_ = true;
            break;
        }
        if (steps_.empty() || steps_.back().lines == kStep)
            steps_.push_back(Step{lineEnd, 0});
        ++steps_.back().lines;
        ++got;
    }
    if (got == 0)
        return 0;
    // The step that grew is decoded again when next shown.
    cache_.remove_if([&](const auto& entry) { return entry.first >= before / kStep; });
    filled_ += got;
    // The table always shows at least one row, empty until a line comes.
    if (before == 0) {
        if (filled_ > 1) {
            beginInsertRows({}, 1, filled_ - 1);
            endInsertRows();
        }
        emit dataChanged(index(0, 0), index(0, kColumns - 1));
    } else {
        beginInsertRows({}, before, filled_ - 1);
        endInsertRows();
    }
    return got;
}

const LogTable::Rows& LogTable::decodedStep(int step) const {
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->first == step) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().second;
        }
    Rows rows;
    int64_t end = steps_[static_cast<size_t>(step)].end;
    std::string text;
    for (int i = 0; i < steps_[static_cast<size_t>(step)].lines; ++i) {
        if (!reader_->readOlder(end, text))
            break;
        rows.push_back(splitFields(text));
    }
    cache_.emplace_front(step, std::move(rows));
    if (cache_.size() > kCachedSteps)
        cache_.pop_back();
    return cache_.front().second;
}

std::array<std::string, kColumns> LogTable::rowFields(int row) const {
    if (row < 0 || row >= filled_)
        return {};
    const Rows& rows = decodedStep(row / kStep);
    const size_t i = static_cast<size_t>(row % kStep);
    return i < rows.size() ? rows[i] : std::array<std::string, kColumns>{};
}

int LogTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(filled_, 1);
}

int LogTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant LogTable::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= filled_)
        return {};
    const int row = index.row();
    const Rows& rows = decodedStep(row / kStep);
    const size_t i = static_cast<size_t>(row % kStep);
    if (i >= rows.size())
        return QString();
    return platform::fromCp1252(rows[i][static_cast<size_t>(index.column())]);
}

QVariant LogTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return columnTitle(section);
    return {};
}

} // namespace viewer
