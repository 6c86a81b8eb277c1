#pragma once
// The communications view without its screen: the "Sent" and "Received" panes, each keeping
// the newest 256 lines, and a trace of both directions with the time of every frame that an
// operator can save to a file and send in when a site misbehaves.
//
// Pane lines, hexadecimal form (every caller in the console uses it): each byte as two
// upper-case hexadecimal digits and a blank, then "H". Received frames arrive from the
// sender's address on (the frame assembler has consumed the preamble and the controller's
// address), so their lines begin with "FE FE E0 " to show the whole frame as it came over the
// line. Text form: the bytes as they are.
//
// Trace lines ("hh:mm:ss.zzz" of the local clock, the direction, the pane's line), in the order
// the frames went and came, are kept for the newest kTraceLines frames:
//     06:12:03.417 Sent     FE FE 01 E0 00 FD H
//     06:12:03.452 Received FE FE E0 01 00 53 FD H
//
// The panes keep filling while the window is hidden. Called on the user-interface thread only.
#include "pollcom/sinks.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>

namespace commview {

inline constexpr std::size_t kPaneLines = 256;
inline constexpr std::size_t kTraceLines = 10000;
inline constexpr std::string_view kReceivedPrefix = "FE FE E0 ";

enum class TPane { Sent, Received };

// One pane line of the bytes (hexadecimal or text form); `received` adds the prefix of the
// consumed preamble to a hexadecimal line.
std::string FormatLine(std::span<const std::uint8_t> data, bool hex, bool received);

class TCommLog : public pollcom::TCommViewSink {
public:
    // Log sent / Log received.
    void LogSent(std::span<const std::uint8_t> data, bool hex);
    void LogReceived(std::span<const std::uint8_t> data, bool hex);

    // pollcom::TCommViewSink: frames in the hexadecimal form.
    void LogSent(std::span<const std::uint8_t> frame) override { LogSent(frame, true); }
    void LogReceived(std::span<const std::uint8_t> frame) override { LogReceived(frame, true); }

    const std::deque<std::string>& Lines(TPane pane) const {
        return pane == TPane::Sent ? sent_ : received_;
    }
    const std::deque<std::string>& Trace() const { return trace_; }

    // Writes the trace, one line each ended by CR LF, to the file (replacing it atomically).
    // False when it could not be written.
    bool SaveTrace(const QString& path) const;
    void Clear();

    // A line was added to a pane (after the oldest one went when the pane was full).
    std::function<void(TPane pane, const std::string& line, bool droppedOldest)> OnLine;
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

private:
    void Add(TPane pane, std::string line);

    std::deque<std::string> sent_;
    std::deque<std::string> received_;
    std::deque<std::string> trace_;
};

} // namespace commview
