#include "dialogs/channelgrid.h"

#include "channels/channelfile.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <cmath>

namespace dialogs {

const QString& TChannelGrid::Cell(int col, int row) const {
    return rows_.at(static_cast<std::size_t>(row)).cells.at(static_cast<std::size_t>(col));
}

void TChannelGrid::SetCell(int col, int row, const QString& text) {
    if (col < colFrequency || col > colDisabled)
        return;
    rows_.at(static_cast<std::size_t>(row)).cells[static_cast<std::size_t>(col)] = text;
}

void TChannelGrid::UpdateAnt(int row) {
    auto& r = rows_.at(static_cast<std::size_t>(row));
    r.cells[colAnt] = AntText(r.cells[colFrequency]);
}

QString TChannelGrid::FormatFrequency(double mhz) {
    QString t = QString::number(mhz, 'f', 6);
    while (t.endsWith(u'0') && t.indexOf(u'.') < t.size() - 2)
        t.chop(1);
    return t;
}

void TChannelGrid::SetFrequency(int i, double mhz) {
    SetCell(colFrequency, i, FormatFrequency(mhz));
    UpdateAnt(i);
}

int TChannelGrid::Count() const {
    int n = 0;
    while (n < kChannelRows && !Cell(colFrequency, n).isEmpty())
        ++n;
    return n;
}

std::optional<double> TChannelGrid::ParseFrequency(const QString& cell) {
    int points = 0, digits = 0;
    for (QChar c : cell) {
        if (c == u'.')
            ++points;
        else if (c >= u'0' && c <= u'9')
            ++digits;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    bool ok = false;
    const double v = cell.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

double TChannelGrid::Frequency(int i) const {
    return ParseFrequency(Cell(colFrequency, i)).value_or(0);
}

QString TChannelGrid::Name(int i) const {
    const QString& name = Cell(colName, i);
    return name.isEmpty() ? Cell(colFrequency, i) : name;
}

QString TChannelGrid::AntText(const QString& frequencyCell) {
    if (frequencyCell.isEmpty())
        return {};
    const auto f = ParseFrequency(frequencyCell);
    if (!f)
        return {};
    if (*f <= 250)
        return QStringLiteral("VHF");
    if (*f > 500)
        return QStringLiteral("UHF2");
    return QStringLiteral("UHF");
}

void TChannelGrid::ClearRow(int i) {
    for (int c = colFrequency; c <= colDisabled; ++c)
        SetCell(c, i, {});
    UpdateAnt(i);
}

void TChannelGrid::ToggleDisabled(int i) {
    SetDisabled(i, !Disabled(i));
}

void TChannelGrid::ClearAll() {
    for (int i = 0; i < kChannelRows; ++i)
        ClearRow(i);
}

void TChannelGrid::CloseGaps() {
    int to = 0;
    for (int from = 0; from < kChannelRows; ++from) {
        if (Cell(colFrequency, from).isEmpty())
            continue;
        if (from != to) {
            rows_[static_cast<std::size_t>(to)] = rows_[static_cast<std::size_t>(from)];
            ClearRow(from);
        }
        ++to;
    }
}

void TChannelGrid::MoveRow(int from, int to) {
    if (from < 0 || to < 0 || from >= kChannelRows || to >= kChannelRows || from == to)
        return;
    const auto first = rows_.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

std::optional<int> TChannelGrid::FirstBadFrequency() const {
    for (int i = 0; i < kChannelRows; ++i) {
        const QString& cell = Cell(colFrequency, i);
        if (cell.isEmpty())
            continue;
        const auto f = ParseFrequency(cell);
        // A receiver is never sent 0 MHz, nor a frequency its five BCD bytes cannot carry.
        if (!f || !(*f > 0) || !channels::TChannel(std::string(), *f).Tunable())
            return i;
    }
    return std::nullopt;
}

QString TChannelGrid::BadFrequencyText(int row, const QString& cell) {
    return QStringLiteral("The frequency \"%1\" in row %2 is not a frequency in MHz.")
        .arg(cell)
        .arg(row + 1);
}

std::vector<channels::EditorRow> TChannelGrid::Rows() const {
    std::vector<channels::EditorRow> out;
    const int n = Count();
    for (int i = 0; i < n; ++i)
        out.push_back({Frequency(i), platform::toCp1252(Name(i)), !Disabled(i)});
    return out;
}

bool TChannelGrid::Import(std::string_view fileBytes) {
    int next = Count();
    const auto read = channels::ParseChannelFile(
        fileBytes, static_cast<std::size_t>(kChannelRows - std::min(next, kChannelRows)));
    for (const auto& row : read.rows) {
        SetCell(colFrequency, next, QString::fromLatin1(row.frequency));
        SetCell(colName, next, platform::fromCp1252(row.name));
        UpdateAnt(next);
        ++next;
    }
    return !read.formatError;
}

namespace {
bool isFrequencyChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.';
}
} // namespace

bool TChannelGrid::FrequencyTextAllowed(const QString& text) {
    for (QChar c : text)
        if (!isFrequencyChar(c))
            return false;
    return true;
}

bool TChannelGrid::FrequencyKeyAllowed(QChar c, const QString& clipboard) {
    if (isFrequencyChar(c))
        return true;
    switch (c.unicode()) {
    case 8:  // Backspace
    case 3:  // Ctrl+C
    case 24: // Ctrl+X
        return true;
    case 22: // Ctrl+V
        return FrequencyTextAllowed(clipboard);
    default:
        return false;
    }
}

} // namespace dialogs
