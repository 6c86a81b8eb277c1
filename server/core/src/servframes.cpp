#include "server/servframes.h"

#include "dfproto/aor.h"
#include "dfproto/commands.h"
#include "dfproto/firmware.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace server {

namespace {
constexpr std::array<TemplateSpec, 5> kTemplates{{
    {kCalOnName, dfproto::code::kCalOn, kDfReplyWaitMs, true},
    {kSwVersionName, dfproto::code::kCheckSoftware, kDfReplyWaitMs, false},
    {kAutoOnName, dfproto::code::kAutoOutputOn, kDfReplyWaitMs, false},
    {kAorRxName, dfproto::code::kAorReceiver, kDfReplyWaitMs, false},
    {kIcomRxName, dfproto::code::kIcomReceiver, kDfReplyWaitMs, false},
}};
constexpr std::uint8_t kIcomReadFrequency = 0x03;
} // namespace

std::span<const TemplateSpec> DfTemplates() {
    return kTemplates;
}

Bytes DfCommandFrame(std::uint8_t dfAddress, int code) {
    return dfproto::BuildFrame(dfAddress, dfproto::EncodeCommandCode(code));
}

Receiver ReceiverFromIndex(int index) {
    if (index <= 0)
        return {};
    if (index == 1)
        return {Receiver::Kind::Aor, 0};
    return {Receiver::Kind::Icom, static_cast<std::uint8_t>(std::min(index - 1, 0xFF))};
}

std::uint8_t DfAddressFromIndex(int index) {
    return static_cast<std::uint8_t>(std::clamp(index, 0, 126) + 1);
}

Bytes FrequencyQueryFrame(std::uint8_t dfAddress, const Receiver& receiver) {
    switch (receiver.kind) {
    case Receiver::Kind::Aor: {
        const std::string text = dfproto::aor::ReadState();
        const Bytes payload(text.begin(), text.end());
        return dfproto::BuildFrame(dfproto::aor::PortAddress(dfAddress), payload);
    }
    case Receiver::Kind::Icom: {
        const std::uint8_t payload[] = {kIcomReadFrequency};
        return dfproto::BuildFrame(receiver.icomAddress, payload, sizeof payload);
    }
    case Receiver::Kind::Disabled:
        break;
    }
    return {};
}

bool IsKeepAlive(std::span<const std::uint8_t> chunk) {
    const void* nul = std::memchr(chunk.data(), 0, chunk.size());
    const std::size_t textLen =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - chunk.data())
            : chunk.size();
    return textLen == 4 && std::memcmp(chunk.data(), "PING", 4) == 0;
}

bool FirmwareTooOld(int v) {
    return dfproto::ServerRefusesFirmware(v);
}
bool FirmwareLacksAor(int v) {
    return !dfproto::HasPort2DeviceSelection(v);
}

FrameVerdict JudgeServerFrame(std::span<const std::uint8_t> frame, const FrameContext& ctx) {
    FrameVerdict v;
    // A bearing reply is the from address and two bearing bytes. It is judged by its length,
    // not as text: a bearing whose first byte is 0 (0 or 200 degrees) is still a bearing, and
    // a longer frame with a NUL in it (a receiver frequency such as 145.500010 MHz) is not.
    if (frame.size() <= 1 || frame.size() == 3)
        return v;
    const std::uint8_t from = frame[0];
    const std::uint8_t key = frame[1];
    const std::string_view current = ctx.currentName;

    if (from == ctx.dfAddress && key == 'S') {
        v.kind = FrameVerdict::Kind::Version;
        const std::string_view text(reinterpret_cast<const char*>(frame.data() + 2),
                                    frame.size() - 2);
        v.version = dfproto::ParseFirmwareVersion(text);
        if (FirmwareTooOld(v.version)) {
            v.firmware = FrameVerdict::Firmware::TooOld;
            return v;
        }
        v.releaseCurrent = current == kSwVersionName;
        if (FirmwareLacksAor(v.version) && ctx.receiver.kind == Receiver::Kind::Aor)
            v.firmware = FrameVerdict::Firmware::LacksAor;
        return v;
    }
    // A rig-control request is answered by its receiver: the expected answer, or FB / FA.
    const auto rigAnswer = [&] {
        return current == kRigCtlName && from == ctx.currentAddress &&
               (ctx.currentReplyCode == 0 || key == ctx.currentReplyCode ||
                (frame.size() == 2 && (key == dfproto::kAck || key == dfproto::kNak)));
    };
    if (ctx.receiver.kind == Receiver::Kind::Icom && from == ctx.receiver.icomAddress) {
        v.kind = FrameVerdict::Kind::ReceiverAnswer;
        v.receiverAnswered = true;
        if (key == kIcomReadFrequency && current == kGetFreqName) {
            v.dropFreqTimeOut = true;
            v.releaseCurrent = true;
        }
        if (rigAnswer())
            v.rigAnswer = v.releaseCurrent = true;
        return v;
    }
    if (from == ctx.dfAddress && (key == dfproto::kAck || key == dfproto::kNak)) {
        v.kind = FrameVerdict::Kind::Acknowledgement;
        // A rig-control request waits for its receiver's answer: released by the DF unit's,
        // its client would never hear back.
        v.releaseCurrent = ctx.currentWritten && current != kRigCtlName;
        return v;
    }
    if (from == dfproto::aor::PortAddress(ctx.dfAddress)) {
        v.kind = FrameVerdict::Kind::ReceiverAnswer;
        v.receiverAnswered = true;
        if (current == kGetFreqName) {
            v.dropFreqTimeOut = true;
            v.releaseCurrent = true;
        }
        if (rigAnswer())
            v.rigAnswer = v.releaseCurrent = true;
        return v;
    }
    v.kind = FrameVerdict::Kind::Other;
    v.releaseCurrent = current == kRelayName;
    return v;
}

} // namespace server
