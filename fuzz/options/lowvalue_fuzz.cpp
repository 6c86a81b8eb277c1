// Outside input of the administrator lock: the stored form read from the settings file's
// LOWVALUE. The reversible form must undo exactly; a value taken as the hashed form goes to
// libsodium's parser, which must refuse it cleanly or check it (the cost bound keeps each
// check short). Anything but clean handling is a fault.
#include "options/adminlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    if (options::LegacyEncode(options::LegacyDecode(value)) != value)
        std::abort();
    if (options::IsHashedForm(value))
        (void)options::VerifyPassword(value, "fuzz");
    return 0;
}
