// The INI reader on arbitrary bytes. Besides not crashing: what is read back
// after a save is what was read before it, and a second save changes nothing.
#include "fuzz_check.h"
#include "platform/inifile.h"

#include <cstdint>
#include <string>
#include <string_view>

using platform::IniFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const IniFile first = IniFile::fromBytes(bytes);
    const std::string saved = first.toBytes();
    const IniFile second = IniFile::fromBytes(saved);
    FUZZ_CHECK(second.toBytes() == saved);

    const auto sections = first.sections();
    FUZZ_CHECK(sections == second.sections());
    for (const std::string& section : sections) {
        const auto keys = first.keys(section);
        FUZZ_CHECK(keys == second.keys(section));
        for (const std::string& key : keys)
            FUZZ_CHECK(first.readString(section, key, "\x01") ==
                       second.readString(section, key, "\x01"));
    }

    // A value written under the first section survives a save and reload,
    // whatever bytes it holds (line breaks excepted, which become blanks).
    if (!sections.empty() && size > 0) {
        IniFile edited = first;
        std::string value(bytes.substr(0, size / 2));
        for (char& c : value)
            if (c == '\r' || c == '\n')
                c = ' ';
        edited.writeString(sections.front(), "FUZZKEY", value);
        const IniFile reread = IniFile::fromBytes(edited.toBytes());
        FUZZ_CHECK(reread.readString(sections.front(), "FUZZKEY", "\x01") == value);
    }
    return 0;
}
