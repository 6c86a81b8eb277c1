// Outside input of the site model: the bytes a site server sends (through the site's frame
// assembler into its frame handling) and the site list of a configuration file (through the
// INI reader into the site reader). The first byte chooses which. Anything but clean handling
// is a fault.
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "sites/sites.h"

#include "dfproto/framers.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Every question is answered with its safe default, silently.
class QuietPrompts : public platform::PromptService {
public:
    platform::Answer ask(const platform::Prompt& p) override {
        return platform::safeDefault(p.buttons);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietPrompts quiet;
    static platform::ScopedPromptService scope(quiet);
    if (size == 0)
        return 0;
    const bool ini = (data[0] & 1) != 0;
    ++data;
    --size;
    if (ini) {
        sites::TSites s;
        s.ReadSiteIni(platform::IniFile::fromBytes(
            std::string_view(reinterpret_cast<const char*>(data), size)));
        platform::IniFile out;
        s.WriteSiteIni(out);
        return 0;
    }
    sites::TSite site;
    site.SetDFAddress(6);
    site.SetRXType(sites::rxAOR5000);
    dfproto::NetworkSiteFramer framer;
    framer.feed(data, size, [&](const dfproto::Bytes& frame) { site.HandleNetworkFrame(frame); });
    return 0;
}
