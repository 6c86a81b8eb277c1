#pragma once
// Where the poll engine's traffic and events go: the communications view (frames sent and
// received) and the event log. Both are narrow so that the engine needs neither window nor
// file; the console's communications view and event log implement them.
#include <cstdint>
#include <span>
#include <string>

namespace pollcom {

class TCommViewSink {
public:
    virtual ~TCommViewSink() = default;
    // A command frame as written to the line.
    virtual void LogSent(std::span<const std::uint8_t> frame) = 0;
    // A reply frame as assembled: from the sender's address on (the preamble and the
    // controller address have been consumed by the frame assembler).
    virtual void LogReceived(std::span<const std::uint8_t> frame) = 0;
};

class TEventLogSink {
public:
    virtual ~TEventLogSink() = default;
    // "Log Events" is checked.
    virtual bool LogEventsOn() const = 0;
    // One event text, carrying its own "\r\n"; the log adds the time stamp. Called only while
    // LogEventsOn().
    virtual void WriteEvent(const std::string& text) = 0;
};

} // namespace pollcom
