#include "dfproto/framers.h"

namespace dfproto {

namespace {

// Hands the collected bytes out and leaves the buffer empty (both keep their capacity).
const Bytes* Deliver(Bytes& buf, Bytes& out) {
    out.swap(buf);
    buf.clear();
    return &out;
}

} // namespace

template <std::size_t Limit> const Bytes* E0Framer<Limit>::step(std::uint8_t b) {
    if (b == kControllerAddress) {
        buf_.clear();
        collecting_ = true;
        return nullptr;
    }
    if (!collecting_) {
        return nullptr;
    }
    if (b == kEndOfFrame) {
        collecting_ = false;
        if (buf_.empty()) {
            return nullptr; // E0 FD carries nothing
        }
        return Deliver(buf_, out_);
    }
    buf_.push_back(b);
    if (buf_.size() > Limit) {
        buf_.clear();
        collecting_ = false;
    }
    return nullptr;
}

template class E0Framer<40>;
template class E0Framer<1023>;

const Bytes* UnitBinaryFramer::step(std::uint8_t b) {
    if (buf_.empty()) {
        if (b == kPreamble) {
            buf_.push_back(b);
        }
        return nullptr;
    }
    buf_.push_back(b);
    if (b == kEndOfFrame) {
        return Deliver(buf_, out_);
    }
    if (buf_.size() > kLimit) {
        buf_.clear();
    }
    return nullptr;
}

const Bytes* UnitAsciiFramer::step(std::uint8_t b) {
    buf_.push_back(b);
    if (b == '\r') {
        return Deliver(buf_, out_);
    }
    if (buf_.size() > kLimit) {
        buf_.clear();
    }
    return nullptr;
}

const Bytes* ServerFramer::step(std::uint8_t b) {
    if (matched_ < 3) {
        if (b == kPreamble) {
            matched_ = matched_ == 0 ? 1 : 2;
        } else if (b == kControllerAddress && matched_ == 2) {
            matched_ = 3;
            buf_.clear();
        } else {
            matched_ = 0;
        }
        return nullptr;
    }
    if (b == kEndOfFrame) {
        matched_ = 0;
        if (buf_.empty()) {
            return nullptr;
        }
        return Deliver(buf_, out_);
    }
    buf_.push_back(b);
    if (buf_.size() >= kLimit) {
        buf_.clear();
        matched_ = 0;
    }
    return nullptr;
}

const Bytes* MemLoaderFramer::step(std::uint8_t b) {
    buf_.push_back(b);
    if (b == kEndOfFrame) {
        return Deliver(buf_, out_);
    }
    if (buf_.size() >= kLimit) {
        buf_.clear();
    }
    return nullptr;
}

const Bytes* ModemLineFramer::step(std::uint8_t b) {
    if (b == '\n' && !buf_.empty()) {
        buf_.push_back(b);
        std::size_t lead = 0;
        while (lead < buf_.size() && (buf_[lead] == '\r' || buf_[lead] == '\n'))
            ++lead;
        out_.assign(buf_.begin() + static_cast<std::ptrdiff_t>(lead), buf_.end());
        buf_.clear();
        return out_.empty() ? nullptr : &out_;
    }
    if (buf_.size() < kLimit)
        buf_.push_back(b);
    else
        buf_.clear();
    return nullptr;
}

const Bytes* DeviceFramer::step(std::uint8_t b) {
    if (state_ < 2) {
        state_ = b == kPreamble ? state_ + 1 : 0;
        return nullptr;
    }
    if (state_ == 2) {
        if (b == kPreamble) {
            return nullptr; // a longer preamble
        }
        buf_.assign({kPreamble, kPreamble});
        state_ = 3;
    }
    buf_.push_back(b);
    if (b == kEndOfFrame) {
        state_ = 0;
        return Deliver(buf_, out_);
    }
    if (buf_.size() >= kLimit) {
        buf_.clear();
        state_ = 0;
    }
    return nullptr;
}

} // namespace dfproto
