#include "commview/commlog.h"

#include <QSaveFile>

namespace commview {

std::string FormatLine(std::span<const std::uint8_t> data, bool hex, bool received) {
    if (!hex)
        return std::string(data.begin(), data.end());
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(data.size() * 3 + kReceivedPrefix.size() + 1);
    if (received)
        line += kReceivedPrefix;
    for (const std::uint8_t b : data) {
        line += digits[b >> 4];
        line += digits[b & 0x0F];
        line += ' ';
    }
    line += 'H';
    return line;
}

void TCommLog::LogSent(std::span<const std::uint8_t> data, bool hex) {
    Add(TPane::Sent, FormatLine(data, hex, false));
}

void TCommLog::LogReceived(std::span<const std::uint8_t> data, bool hex) {
    Add(TPane::Received, FormatLine(data, hex, true));
}

void TCommLog::Add(TPane pane, std::string line) {
    // A text line may carry line breaks of its own; the trace keeps one line per frame.
    std::string traced = line;
    for (char& c : traced)
        if (c == '\r' || c == '\n')
            c = ' ';
    const QString stamp = Clock().time().toString(QStringLiteral("hh:mm:ss.zzz"));
    trace_.push_back(stamp.toStdString() + (pane == TPane::Sent ? " Sent     " : " Received ") +
                     traced);
    if (trace_.size() > kTraceLines)
        trace_.pop_front();

    std::deque<std::string>& lines = pane == TPane::Sent ? sent_ : received_;
    const bool dropped = lines.size() >= kPaneLines;
    if (dropped)
        lines.pop_front();
    lines.push_back(std::move(line));
    if (OnLine)
        OnLine(pane, lines.back(), dropped);
}

bool TCommLog::SaveTrace(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const std::string& line : trace_) {
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\r\n", 2);
    }
    return file.commit();
}

void TCommLog::Clear() {
    sent_.clear();
    received_.clear();
    trace_.clear();
}

} // namespace commview
