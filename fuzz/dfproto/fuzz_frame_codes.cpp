// Frames, command codes and reply classification.
#include "fuzz_check.h"

#include "dfproto/commands.h"
#include "dfproto/firmware.h"
#include "dfproto/frame.h"
#include "dfproto/replies.h"

#include <span>

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);

    // A parsed frame is rebuilt byte for byte.
    if (auto f = ParseFrame(in)) {
        FUZZ_CHECK(BuildAddressedFrame(f->to, f->from, f->payload) == Bytes(in.begin(), in.end()));
        if (auto r = ReplyFromFrame(in)) {
            FUZZ_CHECK(r->from == f->from && r->payload == f->payload);
        }
    }

    // The command builder keeps its length rule.
    if (size >= 1) {
        const Bytes frame = BuildFrame(data[0], data + 1, size - 1);
        if (size - 1 >= kCommandPayloadLimit) {
            FUZZ_CHECK(frame.empty());
        } else {
            FUZZ_CHECK(frame.size() == size - 1 + kFrameOverhead);
            FUZZ_CHECK(frame[2] == data[0] && frame[3] == kControllerAddress);
        }
    }

    // Command codes round-trip, and lookups agree with the table.
    if (auto code = DecodeCommandCode(in)) {
        FUZZ_CHECK(EncodeCommandCode(*code) == Bytes(in.begin(), in.end()));
        const int version = size == 2 ? (data[0] ^ data[1]) * 4 % 1000 : 0;
        if (const CommandInfo* row = FindCommandByPayload(in, version)) {
            FUZZ_CHECK(*code >= row->firstCode && *code <= row->lastCode);
            FUZZ_CHECK(FirmwareAllows(row->firmware, version));
            FUZZ_CHECK(!CommandName(*code, version).empty());
        } else {
            FUZZ_CHECK(CommandName(*code, version).empty());
        }
        if (auto degrees = CalibrateBearingDegrees(*code)) {
            FUZZ_CHECK(CalibrateBearingCode(*degrees) == *code);
        }
    }

    // Classification and the acceptance rules agree.
    const DfReplyKind kind = ClassifyDfReply(in);
    FUZZ_CHECK((kind == DfReplyKind::Bearing) == IsBearingPayload(in));
    FUZZ_CHECK(AcceptModel(in).has_value() == (kind == DfReplyKind::Hardware));
    FUZZ_CHECK(AcceptVersion(in).has_value() == (kind == DfReplyKind::Software));
    if (auto b = AcceptBearing(in)) {
        FUZZ_CHECK(b->degrees >= 0 && b->degrees <= 359);
    }
    if (size >= 1) {
        FUZZ_CHECK(data[0] == 0 || MatchesReplyKey(in, data[0]));
    }
    return 0;
}
