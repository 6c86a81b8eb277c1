// Answers of ICOM receivers: each parsed answer is rebuilt and parses the same.
#include "fuzz_check.h"

#include "dfproto/icom.h"

#include <span>

using namespace dfproto;
using namespace dfproto::civ;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    if (auto f = ParseFrequencyAnswer(in)) {
        if (*f) {
            FUZZ_CHECK(FrequencyAnswer(*f) == Bytes(in.begin(), in.end()));
        }
        FUZZ_CHECK(ParseFrequencyAnswer(FrequencyAnswer(*f)) == f);
    }
    if (auto e = ParseBandEdgesAnswer(in)) {
        FUZZ_CHECK(BandEdgesAnswer(e->firstHz, e->secondHz) == Bytes(in.begin(), in.end()));
    }
    if (auto m = ParseModeAnswer(in)) {
        FUZZ_CHECK(ModeAnswer(*m) == Bytes(in.begin(), in.end()));
    }
    if (auto s = ParseSMeterAnswer(in)) {
        FUZZ_CHECK(*s >= 0 && *s <= 255);
        FUZZ_CHECK(SMeterAnswer(*s) == Bytes(in.begin(), in.end()));
    }
    if (auto ch = ParseBankChannelAnswer(in)) {
        FUZZ_CHECK(ch->bank >= 0 && ch->bank <= 99 && ch->channel >= 0 && ch->channel <= 9999);
        if (ch->bank <= 24 && ch->channel <= 99) {
            FUZZ_CHECK(ParseBankChannelAnswer(BankChannelAnswer(*ch)) == ch);
        }
    }
    if (auto n = ParseBankNameAnswer(in)) {
        if (n->bank <= 24) {
            FUZZ_CHECK(BankNameAnswer(*n) == Bytes(in.begin(), in.end()));
        }
    }
    return 0;
}
