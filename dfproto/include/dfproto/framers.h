// Reply framers: each receiving program cuts the incoming byte stream into replies by its own
// rule. A framer is fed bytes as they arrive (any split), keeps a partial reply across feeds,
// and never reads a port. Every byte of a feed is framed: when a read holds a complete reply
// and the start of another (a late acknowledgement followed by the awaited bearing, say), both
// come out.
//
// Use:  framer.feed(data, len, [](const dfproto::Bytes& reply) { ... });
//   or: for (auto& reply : framer.feed(data, len)) { ... }
#pragma once

#include "dfproto/frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dfproto {

template <class Derived> class FramerBase {
public:
    template <class OnReply>
    void feed(const std::uint8_t* data, std::size_t len, OnReply&& onReply) {
        for (std::size_t i = 0; i < len; ++i) {
            if (const Bytes* reply = static_cast<Derived*>(this)->step(data[i])) {
                onReply(*reply);
            }
        }
    }
    std::vector<Bytes> feed(const std::uint8_t* data, std::size_t len) {
        std::vector<Bytes> out;
        feed(data, len, [&out](const Bytes& reply) { out.push_back(reply); });
        return out;
    }
    std::vector<Bytes> feed(const Bytes& data) { return feed(data.data(), data.size()); }

    // Bytes of a reply begun but not yet ended.
    std::size_t pending() const { return buf_.size(); }
    // Drops a reply begun (a framer with more state clears that too).
    void reset() { buf_.clear(); }

protected:
    Bytes buf_; // the reply being collected
    Bytes out_; // the last reply handed out (step returns a pointer to it)
};

// Collect from any 0xE0 to 0xFD, keeping the bytes in between (from address and payload).
// Every 0xE0 clears the buffer and starts again, so a data byte 0xE0 inside a reply restarts
// the collection there. More than Limit bytes without 0xFD: drop and wait for the next 0xE0.
// An empty reply (E0 FD) is ignored.
template <std::size_t Limit> class E0Framer : public FramerBase<E0Framer<Limit>> {
    using Base = FramerBase<E0Framer<Limit>>;
    using Base::buf_;
    using Base::out_;

public:
    static constexpr std::size_t kLimit = Limit;
    const Bytes* step(std::uint8_t b);
    void reset() {
        buf_.clear();
        collecting_ = false;
    }

private:
    bool collecting_ = false;
};

// The tracking console's serial path: limit 40 bytes.
using ConsoleSerialFramer = E0Framer<40>;
// The tracking console's network-site path: limit 1023 bytes.
using NetworkSiteFramer = E0Framer<1023>;

// The unit console, binary protocol: from the first 0xFE (bytes before it are ignored) to 0xFD,
// keeping the whole frame with both ends. More than 20 bytes without 0xFD: drop, wait for the
// next 0xFE.
class UnitBinaryFramer : public FramerBase<UnitBinaryFramer> {
public:
    static constexpr std::size_t kLimit = 20;
    const Bytes* step(std::uint8_t b);
};

// The unit console, ASCII protocol: any byte starts a line, a carriage return ends it and is
// kept. More than 20 characters without a carriage return: drop, start again.
class UnitAsciiFramer : public FramerBase<UnitAsciiFramer> {
public:
    static constexpr std::size_t kLimit = 20;
    const Bytes* step(std::uint8_t b);
};

// The site server: starts on exactly FE FE E0 in sequence, ends on 0xFD, keeps from address
// and payload. A byte that breaks the start match restarts it; an FE that breaks it starts the
// new match, so a longer run of FE before E0 still matches (its last two FE count). The end
// is searched for only after a complete start. 60 bytes without 0xFD: drop and wait for the
// next start. An empty reply is ignored.
class ServerFramer : public FramerBase<ServerFramer> {
public:
    static constexpr std::size_t kLimit = 60;
    const Bytes* step(std::uint8_t b);
    void reset() {
        buf_.clear();
        matched_ = 0;
    }

private:
    int matched_ = 0; // 0..2 start bytes matched, 3 = collecting
};

// The memory loader: everything since the previous 0xFD up to and including the next 0xFD.
// 100 bytes without 0xFD: start again.
class MemLoaderFramer : public FramerBase<MemLoaderFramer> {
public:
    static constexpr std::size_t kLimit = 100;
    const Bytes* step(std::uint8_t b);
};

// Modem result lines, for the modem setup tool and the console's dial-up: a line feed ends a
// line when something has been collected (and stays at its end); any other byte, and a line
// feed on an empty buffer, is collected while fewer than 80 are held, and a byte that finds
// 80 held empties the buffer and is dropped, so collection starts again with the next byte.
// A completed line loses its leading carriage returns and line feeds; a line that is then
// empty (the modem's framing "\r\n" before a result) is not handed out.
class ModemLineFramer : public FramerBase<ModemLineFramer> {
public:
    static constexpr std::size_t kLimit = 80;
    const Bytes* step(std::uint8_t b);
};

// Device side (the simulator's units and receivers): whole frames FE FE to from ... FD in any
// direction, bytes outside a frame ignored; extra preamble bytes FE are allowed. kLimit
// frame bytes without 0xFD: drop, wait for the next FE FE. The reply is the whole frame, to be
// taken apart with ParseFrame.
class DeviceFramer : public FramerBase<DeviceFramer> {
public:
    static constexpr std::size_t kLimit = 128;
    const Bytes* step(std::uint8_t b);
    void reset() {
        buf_.clear();
        state_ = 0;
    }

private:
    int state_ = 0; // 0..2 preamble bytes seen, 3 = collecting
};

extern template class E0Framer<40>;
extern template class E0Framer<1023>;

} // namespace dfproto
