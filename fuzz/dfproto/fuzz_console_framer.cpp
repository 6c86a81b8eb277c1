// The tracking console's serial and network-site framers.
#include "framer_fuzz.h"

using namespace dfproto;

template <class Framer> static void Run(const std::uint8_t* data, std::size_t size) {
    fuzzdf::FuzzFramer<Framer>(data, size, [](const Bytes& r) {
        FUZZ_CHECK(!r.empty());
        FUZZ_CHECK(r.size() <= Framer::kLimit);
        FUZZ_CHECK(fuzzdf::Count(r, kControllerAddress) == 0);
        FUZZ_CHECK(fuzzdf::Count(r, kEndOfFrame) == 0);
    });
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run<ConsoleSerialFramer>(data, size);
    Run<NetworkSiteFramer>(data, size);
    return 0;
}
