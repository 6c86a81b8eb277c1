// Channel files as outside input: any bytes through the import reader. The rows it keeps
// must hold only digits and points as frequency and no line break in a name.
#include "channels/channelfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = channels::ParseChannelFile(text);
    if (result.rows.size() > 100)
        std::abort();
    for (const auto& row : result.rows) {
        for (char c : row.frequency)
            if ((c < '0' || c > '9') && c != '.')
                std::abort();
        if (row.name.find_first_of("\r\n") != std::string::npos)
            std::abort();
    }
    return 0;
}
