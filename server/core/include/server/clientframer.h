#pragma once
// What a client's byte stream holds, cut into the commands the server relays. Pure: no
// socket, no clock of its own (the caller passes the time).
//
// A client of this system sends one command per send, but TCP may deliver it in pieces, join
// two sends into one receive, or carry anything a broken or hostile peer writes. So each
// client's bytes are gathered here and only whole commands come out:
//
// - a binary command frame FE FE <to> E0 <command bytes> FD (at least one command byte; of a
//   longer run of FE before <to> only the last two are kept, the others are junk);
// - an ASCII command "$" <decimal digits> CR;
// - the keep-alive "PING" (NUL bytes after it are part of it), which is swallowed.
//
// Everything else is junk: dropped and counted, byte by byte. A frame that is broken off (a
// new FE FE start inside it, a byte that cannot follow where it stands, more than kMaxFrame
// bytes) is junk, and so is a frame that is not finished within kPartialLimitMs of its first
// byte: it is dropped before any later byte of the client is looked at, so it never joins
// with what the client sends next.
#include "dfproto/frame.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace server {

class ClientFramer {
public:
    // Longest command kept (the command object's buffer).
    static constexpr std::size_t kMaxFrame = 256;
    // Longest ASCII command: "$", a code of up to 6 digits, CR.
    static constexpr std::size_t kMaxAscii = 8;
    // An unfinished frame is dropped this long after its first byte.
    static constexpr std::uint32_t kPartialLimitMs = 1000;

    // Cuts `data`, received at `nowMs` (a tick count), into whole commands, in order.
    std::vector<dfproto::Bytes> feed(std::span<const std::uint8_t> data, std::uint32_t nowMs);
    // Drops an unfinished frame that has run out of time; true when one was dropped.
    bool expire(std::uint32_t nowMs);

    // Bytes of an unfinished command held now.
    std::size_t pending() const { return buf_.size(); }
    std::uint64_t junkBytes() const { return junk_; }
    // Unfinished frames dropped for running out of time.
    std::uint64_t expiredFrames() const { return expired_; }
    std::uint64_t keepAlives() const { return keepAlives_; }
    // Bytes of the keep-alives, NULs after them included.
    std::uint64_t keepAliveBytes() const { return keepAliveBytes_; }

private:
    enum class State { Idle, Pre1, Pre2, To, Body, Ascii, Ping, PingTail };
    // Handles one byte; a whole command is appended to `out`.
    void step(std::uint8_t b, std::uint32_t nowMs, std::vector<dfproto::Bytes>& out);
    void start(State s, std::uint8_t b, std::uint32_t nowMs);
    void dropPartial();

    State state_ = State::Idle;
    dfproto::Bytes buf_;
    std::size_t bodyStart_ = 0; // where the command bytes of a binary frame begin
    std::uint32_t startedMs_ = 0;
    std::uint64_t junk_ = 0;
    std::uint64_t expired_ = 0;
    std::uint64_t keepAlives_ = 0;
    std::uint64_t keepAliveBytes_ = 0;
};

} // namespace server
