// The modem line collector: every line ends with its line feed, starts with neither a carriage
// return nor a line feed, and keeps within the limit.
#include "framer_fuzz.h"

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzdf::FuzzFramer<ModemLineFramer>(data, size, [](const Bytes& r) {
        FUZZ_CHECK(!r.empty() && r.size() <= ModemLineFramer::kLimit + 1);
        FUZZ_CHECK(r.back() == '\n' && r.front() != '\r' && r.front() != '\n');
    });
    return 0;
}
