// Replies as the unit console's pages take them apart: the first byte picks the firmware
// version the DF decoders assume, the rest is the frame (receiver decoders) or payload (DF
// decoders). Every position a decoder gives must be one the page's control has.
#include "fuzz_check.h"
#include "unitconsole/dfpanel.h"
#include "unitconsole/rxpanel.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace unitconsole;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static constexpr int versions[] = {0, 418, 420, 422, 423};
    const int version = versions[data[0] % 5];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);

    if (const auto f = rxpanel::FrequencyFromFrame(rest)) {
        FUZZ_CHECK(f->ghz >= 0 && f->ghz <= 9);
        FUZZ_CHECK(f->mhz >= 0 && f->mhz <= 999 && f->khz >= 0 && f->khz <= 999);
        FUZZ_CHECK(f->hz >= 0 && f->hz <= 999);
    }
    const auto limits = rxpanel::LimitsFromFrame(rest);
    if (limits.upper)
        FUZZ_CHECK(limits.upper->size() == 10 || limits.upper->size() == 11);
    if (limits.lower)
        FUZZ_CHECK(!limits.lower->empty() && limits.lower->size() <= 11);
    if (const auto lamp = rxpanel::R7000ModeLamp(rest))
        FUZZ_CHECK(*lamp >= 0 && *lamp < 4);
    if (const auto m = rxpanel::R8500ModeFromFrame(rest))
        FUZZ_CHECK(m->modePos >= 0 && m->modePos < 5 && m->bwPos >= 0 && m->bwPos < 3);
    if (const auto s = rxpanel::SMeterFromFrame(rest))
        FUZZ_CHECK(*s >= 0 && *s <= 255 * 100 + 15 * 10 + 15);

    if (const auto p = dfpanel::PanelFromPayload(rest))
        FUZZ_CHECK(p->averagesPos >= 0 && p->averagesPos < 5 && p->sweepRatePos >= 0 &&
                   p->sweepRatePos < 5);
    if (const auto v = dfpanel::ParamsFromPayload(rest, version)) {
        FUZZ_CHECK(v->baudMenuPos >= 0 && v->baudMenuPos < 4);
        FUZZ_CHECK(v->parityMenuPos >= 0 && v->parityMenuPos < 3);
        FUZZ_CHECK(v->syncPos >= 0 && v->syncPos < 3);
        FUZZ_CHECK(!v->antennaPos || (*v->antennaPos >= 0 && *v->antennaPos < 3));
        FUZZ_CHECK(!v->disp4790Pos || (*v->disp4790Pos >= 0 && *v->disp4790Pos < 3));
        FUZZ_CHECK(!v->update1Pos || *v->update1Pos < 4);
        FUZZ_CHECK(!v->updatePos || *v->updatePos < 3);
        FUZZ_CHECK(v->thresholdPos >= 0 && v->thresholdPos < 32);
    }
    const auto b = dfpanel::BearingFromAsciiLine(rest);
    FUZZ_CHECK(b.bearing == "NV" || b.bearing.size() <= 3);
    const auto bb = dfpanel::BearingFromPayload(rest);
    FUZZ_CHECK(bb.bearing == "NV" || bb.bearing.size() <= 3);
    return 0;
}
