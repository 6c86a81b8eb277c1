#pragma once
// Command objects of the tracking console and the site server.
//
// A command object is configured once (name, frame bytes, expected reply byte, handlers) and
// patched in place just before each send (destination address, time-out, delay). Sending never
// uses the object itself: a copy is queued, and the copy is what goes out on the line and what
// every handler receives as Sender. The copy has its own completion event and starts with Sent
// and GotIt false.
//
// Threads: the worker of the poll engine touches a copy's GotIt, ReplyEvent, TimeOut and Delay;
// it hands the copy to the main thread only by message and is blocked on ReplyEvent while the
// main thread handles it, so the two never work on one copy at the same time. Sent and GotIt
// are atomic because both sides read them.
#include "platform/event.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace pollcom {

// The name that marks the bearing poll.
inline constexpr const char* kPollName = "Poll";

class TComCommand {
public:
    static constexpr std::size_t kCommandSize = 256;

    TComCommand() = default;
    explicit TComCommand(std::string name) : CmdName(std::move(name)) {}
    virtual ~TComCommand() = default;
    // The queued copy: the first CommandLength frame bytes, TimeOut, CommandLength, Tag,
    // CmdName, ReplyCode, Delay and Prompted; a fresh ReplyEvent; Sent and GotIt false.
    TComCommand(const TComCommand& other);
    TComCommand& operator=(const TComCommand&) = delete;

    std::string CmdName;
    std::array<std::uint8_t, kCommandSize> Command{};
    std::int32_t CommandLength = 0;
    std::atomic<bool> Sent{false};
    std::atomic<bool> GotIt{false};
    bool Prompted = false;     // used by the network path only
    std::uint32_t Delay = 0;   // ms to pause after completion
    std::uint32_t TimeOut = 0; // ms of silence allowed while waiting for the reply
    // Unnamed, automatic reset, initially unsignalled; the main thread signals it when it has
    // finished with a data-received or time-out message for this copy.
    platform::Event ReplyEvent{platform::Event::Reset::Auto, false};
    std::uint8_t ReplyCode = 0; // expected first reply byte after the sender's address; 0: unused
    int Tag = 0;                // 1 on the last poll of a poll cycle

    // Replaces the frame. False (frame unchanged) when it does not fit the buffer.
    bool SetFrame(std::span<const std::uint8_t> frame);
    std::span<const std::uint8_t> Frame() const;
    // Frame byte 2, the destination address, as an unsigned value 0..255 (0 for a frame too
    // short to have one).
    std::uint8_t Address() const { return CommandLength > 2 ? Command[2] : 0; }
    // Writes the destination address into frame byte 2 (frames of at least three bytes).
    void SetAddress(std::uint8_t address);
    bool IsPoll() const { return CmdName == kPollName; }
};

class TSerialCommand : public TComCommand {
public:
    using TNotifyEvent = std::function<void(TSerialCommand* Sender)>;
    // One assembled reply frame (sender's address first); the handler sets gotIt when it is the
    // awaited reply.
    using TGoodDataEvent = std::function<void(TSerialCommand* Sender, const std::uint8_t* msg,
                                              std::int32_t len, bool& gotIt)>;

    TSerialCommand() = default;
    explicit TSerialCommand(std::string name) : TComCommand(std::move(name)) {}
    // As TComCommand's copy, plus the three events.
    TSerialCommand(const TSerialCommand& other) = default;

    // The copy that goes into a queue.
    std::unique_ptr<TSerialCommand> Clone() const {
        return std::make_unique<TSerialCommand>(*this);
    }

    // Raised on the main thread only.
    TNotifyEvent OnDataAvailable; // characters arrived while the command waits
    TNotifyEvent OnTimeOut;       // TimeOut passed without an accepted reply
    TGoodDataEvent OnGoodData;    // a reply frame was assembled
};

} // namespace pollcom
