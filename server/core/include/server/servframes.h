#pragma once
// What the site server says to its DF unit and how it reads the unit's answers. Pure
// functions: no port, no socket, no thread.
//
// The server's own commands are DF command frames FE FE <df> E0 <code> FD addressed to the
// selected DF address. Client bytes travel unchanged as relay commands ("AZ"), and the
// transmitter holds each command until the frame reader releases it (or its reply wait runs
// out). JudgeServerFrame says, for one reply frame cut by dfproto::ServerFramer, what it
// means to the server: a bearing (never releases anything), the firmware version with its
// checks, a receiver answer, an acknowledgement, or any other frame, which releases a relay.
#include "dfproto/frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace server {

using Bytes = dfproto::Bytes;

// ---- Command templates ---------------------------------------------------------------------

inline constexpr const char* kCalOnName = "CALON";
inline constexpr const char* kSwVersionName = "SWVERSION";
inline constexpr const char* kAutoOnName = "AUTOON";
inline constexpr const char* kAorRxName = "AOR RX";
inline constexpr const char* kIcomRxName = "ICOM RX";
inline constexpr const char* kGetFreqName = "GETFREQ";
inline constexpr const char* kRelayName = "AZ";
// A rig-control client's request to the receiver (its Tag names the client).
inline constexpr const char* kRigCtlName = "RIGCTL";

inline constexpr std::uint32_t kDfReplyWaitMs = 1000;
inline constexpr std::uint32_t kFreqReplyWaitMs = 1500;
inline constexpr std::uint32_t kRelayReplyWaitMs = 200;
// Receiver frequency polling interval.
inline constexpr int kReceiverPollMs = 2000;

struct TemplateSpec {
    const char* name;
    int code;
    std::uint32_t replyWaitMs;
    bool dfTimeOut; // the DF-not-responding handler runs when the reply wait runs out
};
// "CALON" 15, "SWVERSION" 983, "AUTOON" 980, "AOR RX" 673, "ICOM RX" 672.
std::span<const TemplateSpec> DfTemplates();
// FE FE df E0 <code> FD.
Bytes DfCommandFrame(std::uint8_t dfAddress, int code);

// ---- Selections ----------------------------------------------------------------------------

// The receiver list: 0 "Disable", 1 "AR 5000", n >= 2 an ICOM receiver at address n - 1.
struct Receiver {
    enum class Kind { Disabled, Aor, Icom };
    Kind kind = Kind::Disabled;
    std::uint8_t icomAddress = 0; // Icom only
};
Receiver ReceiverFromIndex(int index);
// The DF address list "01".."7F": index + 1.
std::uint8_t DfAddressFromIndex(int index);

// The frequency query: AOR: FE FE <df+0x20> E0 "RX\r\n" FD; ICOM: FE FE <rx> E0 03 FD;
// receiver disabled: empty.
Bytes FrequencyQueryFrame(std::uint8_t dfAddress, const Receiver& receiver);

// ---- Client chunks -------------------------------------------------------------------------

// Most bytes taken from a client by one receive, and from the serial port by one read.
inline constexpr std::size_t kChunkLimit = 1024;
// The keep-alive word: the chunk read as text up to its first NUL is exactly "PING".
bool IsKeepAlive(std::span<const std::uint8_t> chunk);

// ---- Reply frames --------------------------------------------------------------------------

// Firmware versions in hundredths (dfproto/firmware.h).
// At most 4.04: the unit cannot serve at all.
bool FirmwareTooOld(int versionHundredths);
// Below 4.23: the unit cannot carry an AOR receiver on its second port.
bool FirmwareLacksAor(int versionHundredths);

struct FrameContext {
    std::uint8_t dfAddress = 1;
    Receiver receiver;
    std::string_view currentName;      // name of the command the transmitter waits on; "" if none
    bool currentWritten = false;       // its bytes went out
    std::uint8_t currentAddress = 0;   // its destination address
    std::uint8_t currentReplyCode = 0; // the first payload byte of its answer; 0: any
};

struct FrameVerdict {
    enum class Kind {
        Ignored,         // a bearing reply (or a frame too short to judge)
        Version,         // the software version reply
        ReceiverAnswer,  // from the ICOM receiver or the AOR port
        Acknowledgement, // FB / FA from the DF unit
        Other,           // anything else: releases a relay command
    };
    enum class Firmware { Fine, TooOld, LacksAor };

    Kind kind = Kind::Ignored;
    int version = 0; // Version
    Firmware firmware = Firmware::Fine;
    bool receiverAnswered = false; // ReceiverAnswer
    bool dropFreqTimeOut = false;  // the frequency query no longer stops serving when unanswered
    bool releaseCurrent = false;   // signal the current command's completion
    bool rigAnswer = false;        // the answer to the rig-control request in progress
};

// `frame` is what the server's framer gives: the from address and the payload.
FrameVerdict JudgeServerFrame(std::span<const std::uint8_t> frame, const FrameContext& ctx);

} // namespace server
