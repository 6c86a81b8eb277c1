// ASCII protocol lines and commands.
#include "fuzz_check.h"

#include "dfproto/ascii.h"

#include <string_view>

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const AsciiReply r = ParseAsciiLine(line);
    if (r.kind == AsciiLineKind::Ack) {
        FUZZ_CHECK(IsAsciiAck(line));
        const auto at = line.find("$O");
        FUZZ_CHECK(at != std::string_view::npos && at < 3);
    } else if (r.kind == AsciiLineKind::Bearing) {
        FUZZ_CHECK(r.payload.empty());
        if (r.bearing) {
            FUZZ_CHECK(r.bearing->degrees >= 0 && r.bearing->degrees <= 359);
            FUZZ_CHECK(r.bearing->signal >= 0 && r.bearing->signal <= 9);
            FUZZ_CHECK(ParseAsciiLine(AsciiBearingLine(r.bearing)).bearing == r.bearing);
        }
    } else {
        FUZZ_CHECK(!r.payload.empty() && !r.bearing);
        // The payload line the device would send reads back as the same reply.
        const AsciiReply again = ParseAsciiLine(AsciiPayloadLine(r.payload));
        if (again.kind != AsciiLineKind::Ack) {
            FUZZ_CHECK(again.kind == r.kind && again.payload == r.payload);
        }
    }
    if (auto code = ParseAsciiCommand(line)) {
        FUZZ_CHECK(*code >= 0);
        FUZZ_CHECK(ParseAsciiCommand(AsciiCommand(*code)) == code);
    }
    return 0;
}
