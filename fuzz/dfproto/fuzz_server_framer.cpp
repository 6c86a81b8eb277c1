// The site server's framer.
#include "framer_fuzz.h"

#include <algorithm>

using namespace dfproto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzdf::FuzzFramer<ServerFramer>(data, size, [](const Bytes& r) {
        FUZZ_CHECK(!r.empty() && r.size() < ServerFramer::kLimit);
        FUZZ_CHECK(fuzzdf::Count(r, kEndOfFrame) == 0);
    });
    // Every reply is preceded in the stream by FE FE E0 and followed by FD.
    if (size > 2) {
        ServerFramer f;
        const Bytes stream(data + 2, data + size);
        for (const Bytes& r : f.feed(stream)) {
            Bytes framed{kPreamble, kPreamble, kControllerAddress};
            framed.insert(framed.end(), r.begin(), r.end());
            framed.push_back(kEndOfFrame);
            FUZZ_CHECK(std::search(stream.begin(), stream.end(), framed.begin(), framed.end()) !=
                       stream.end());
        }
    }
    return 0;
}
