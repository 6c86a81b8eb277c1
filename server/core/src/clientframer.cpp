#include "server/clientframer.h"

namespace server {

namespace {
constexpr std::uint8_t kFe = 0xFE;
constexpr std::uint8_t kFd = 0xFD;
constexpr std::uint8_t kController = 0xE0;
constexpr char kPing[] = "PING";
} // namespace

std::vector<dfproto::Bytes> ClientFramer::feed(std::span<const std::uint8_t> data,
                                               std::uint32_t nowMs) {
    std::vector<dfproto::Bytes> out;
    expire(nowMs);
    for (const std::uint8_t b : data)
        step(b, nowMs, out);
    return out;
}

bool ClientFramer::expire(std::uint32_t nowMs) {
    if (buf_.empty() || nowMs - startedMs_ < kPartialLimitMs)
        return false;
    dropPartial();
    ++expired_;
    return true;
}

void ClientFramer::dropPartial() {
    junk_ += buf_.size();
    buf_.clear();
    state_ = State::Idle;
}

void ClientFramer::start(State s, std::uint8_t b, std::uint32_t nowMs) {
    state_ = s;
    buf_.assign(1, b);
    startedMs_ = nowMs;
}

void ClientFramer::step(std::uint8_t b, std::uint32_t nowMs, std::vector<dfproto::Bytes>& out) {
    switch (state_) {
    case State::PingTail:
        if (b == 0) {
            ++keepAliveBytes_;
            return;
        }
        state_ = State::Idle;
        [[fallthrough]];
    case State::Idle:
        if (b == kFe)
            start(State::Pre1, b, nowMs);
        else if (b == '$')
            start(State::Ascii, b, nowMs);
        else if (b == kPing[0])
            start(State::Ping, b, nowMs);
        else
            ++junk_;
        return;
    case State::Pre1:
        if (b == kFe) {
            buf_.push_back(b);
            state_ = State::Pre2;
            return;
        }
        dropPartial();
        step(b, nowMs, out);
        return;
    case State::Pre2:
        if (b == kFe) {
            // A longer run of FE: the frame starts with its last two, the others are junk (so
            // no stray FE of earlier junk is ever written in front of a command).
            ++junk_;
            return;
        }
        if (b == kFd || b == kController) {
            // No destination address: junk, the byte with it.
            dropPartial();
            ++junk_;
            return;
        }
        buf_.push_back(b);
        state_ = State::To;
        return;
    case State::To:
        if (b == kController) {
            buf_.push_back(b);
            bodyStart_ = buf_.size();
            state_ = State::Body;
            return;
        }
        dropPartial();
        step(b, nowMs, out);
        return;
    case State::Body:
        if (b == kFd) {
            // At least one command byte after the source address.
            if (buf_.size() > bodyStart_) {
                buf_.push_back(b);
                out.push_back(std::move(buf_));
                buf_.clear();
                state_ = State::Idle;
            } else {
                dropPartial();
                ++junk_;
            }
            return;
        }
        if (b == kFe) {
            // A new start inside the frame: the frame so far was broken off.
            dropPartial();
            start(State::Pre1, b, nowMs);
            return;
        }
        if (buf_.size() + 1 >= kMaxFrame) {
            dropPartial();
            ++junk_;
            return;
        }
        buf_.push_back(b);
        return;
    case State::Ascii:
        if (b >= '0' && b <= '9' && buf_.size() + 1 < kMaxAscii) {
            buf_.push_back(b);
            return;
        }
        if (b == '\r' && buf_.size() >= 2) {
            buf_.push_back(b);
            out.push_back(std::move(buf_));
            buf_.clear();
            state_ = State::Idle;
            return;
        }
        dropPartial();
        step(b, nowMs, out);
        return;
    case State::Ping:
        if (b == static_cast<std::uint8_t>(kPing[buf_.size()])) {
            buf_.push_back(b);
            if (buf_.size() == 4) {
                buf_.clear();
                ++keepAlives_;
                keepAliveBytes_ += 4;
                state_ = State::PingTail;
            }
            return;
        }
        dropPartial();
        step(b, nowMs, out);
        return;
    }
}

} // namespace server
