#include "dfproto/replies.h"

#include "dfproto/firmware.h"

namespace dfproto {

std::optional<Reply> SplitReply(std::span<const std::uint8_t> kept) {
    if (kept.empty()) {
        return std::nullopt;
    }
    return Reply{kept[0], Bytes(kept.begin() + 1, kept.end())};
}

std::optional<Reply> ReplyFromFrame(std::span<const std::uint8_t> frame) {
    auto f = ParseFrame(frame);
    if (!f) {
        return std::nullopt;
    }
    return Reply{f->from, std::move(f->payload)};
}

DfReplyKind ClassifyDfReply(std::span<const std::uint8_t> p) {
    switch (p.size()) {
    case 1:
        if (p[0] == kAck) {
            return DfReplyKind::Ack;
        }
        if (p[0] == kNak) {
            return DfReplyKind::Refused;
        }
        return DfReplyKind::Unknown;
    case 2:
        return DfReplyKind::Bearing;
    case 4:
        return p[0] == 'P' ? DfReplyKind::Panel : DfReplyKind::Unknown;
    case 5:
        return p[0] == 'S' ? DfReplyKind::Software : DfReplyKind::Unknown;
    case 6:
        if (p[0] == 'H') {
            return DfReplyKind::Hardware;
        }
        return p[0] == 'R' ? DfReplyKind::Parameters : DfReplyKind::Unknown;
    default:
        return DfReplyKind::Unknown;
    }
}

bool IsBearingPayload(std::span<const std::uint8_t> payload) {
    return payload.size() == 2;
}

std::optional<Bearing> AcceptBearing(std::span<const std::uint8_t> payload) {
    if (!IsBearingPayload(payload)) {
        return std::nullopt;
    }
    return DecodeBearing(payload[0], payload[1]);
}

std::optional<std::string> AcceptModel(std::span<const std::uint8_t> payload) {
    return ModelFromHardwareReply(payload);
}

std::optional<int> AcceptVersion(std::span<const std::uint8_t> payload) {
    return VersionFromSoftwareReply(payload);
}

bool UnitConsoleIgnores(std::span<const std::uint8_t> payload) {
    return payload.size() >= kUnitConsolePayloadLimit;
}

bool MatchesReplyKey(std::span<const std::uint8_t> payload, std::uint8_t key) {
    if (key == 0) {
        return IsBearingPayload(payload);
    }
    if (payload.empty()) {
        return false;
    }
    if (key == kAck) {
        return payload[0] == kAck || payload[0] == kNak;
    }
    return payload[0] == key;
}

} // namespace dfproto
