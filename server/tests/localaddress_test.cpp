// The address the window shows for clients to use, chosen from the listening address and the
// interfaces' addresses, and read from this computer's own interfaces.
#include "serverfixture.h"

#include "server/localaddress.h"

#include <algorithm>

namespace servertest {
namespace {

using server::ChooseLocalAddress;
using server::InterfaceEntry;

const InterfaceEntry kLo{true, true, true, {"127.0.0.1"}};
constexpr const char* kHostName = "127.0.1.1"; // what the host's name resolves to on Debian

TEST(LocalAddress, ChosenFromTheListeningAddressAndTheInterfaces) {
    const struct {
        const char* what;
        std::string listen;
        std::vector<InterfaceEntry> interfaces;
        std::string shown;
    } cases[] = {
        {"a standard host", "", {kLo, {true, true, false, {"192.168.4.20"}}}, "192.168.4.20"},
        {"loopback listed last", "", {{true, true, false, {"10.1.2.3"}}, kLo}, "10.1.2.3"},
        {"the first address of the first interface",
         "",
         {kLo, {true, true, false, {"10.0.0.5", "10.0.0.6"}}, {true, true, false, {"10.9.0.1"}}},
         "10.0.0.5"},
        {"an interface that is down",
         "",
         {{false, false, false, {"10.0.0.5"}}, kLo, {true, true, false, {"10.9.0.1"}}},
         "10.9.0.1"},
        {"an interface without its link (an idle bridge) after one with it",
         "",
         {kLo, {true, false, false, {"172.17.0.1"}}, {true, true, false, {"192.168.1.7"}}},
         "192.168.1.7"},
        {"link-local only when nothing better",
         "",
         {kLo, {true, true, false, {"169.254.3.4"}}, {true, true, false, {"192.168.1.7"}}},
         "192.168.1.7"},
        {"link-local beats the host name",
         "",
         {kLo, {true, true, false, {"169.254.3.4"}}},
         "169.254.3.4"},
        {"an interface without its link beats the host name",
         "",
         {kLo, {true, false, false, {"172.17.0.1"}}},
         "172.17.0.1"},
        {"an interface with IPv6 only",
         "",
         {kLo, {true, true, false, {}}, {true, true, false, {"10.2.0.9"}}},
         "10.2.0.9"},
        {"a loopback address on another interface",
         "",
         {{true, true, false, {"127.0.0.2", "10.3.0.1"}}},
         "10.3.0.1"},
        {"only the loopback interface", "", {kLo}, kHostName},
        {"no interfaces", "", {}, kHostName},
        {"only interfaces that are down",
         "",
         {kLo, {false, false, false, {"10.0.0.5"}}},
         kHostName},
        {"the listening address",
         "10.0.0.7",
         {kLo, {true, true, false, {"192.168.4.20"}}},
         "10.0.0.7"},
        {"listening on loopback",
         "127.0.0.1",
         {kLo, {true, true, false, {"192.168.4.20"}}},
         "127.0.0.1"},
        {"listening on every address",
         "0.0.0.0",
         {kLo, {true, true, false, {"192.168.4.20"}}},
         "192.168.4.20"},
        {"a listening address that is not one",
         "10.0.0",
         {kLo, {true, true, false, {"192.168.4.20"}}},
         "192.168.4.20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        const std::string shown = ChooseLocalAddress(c.listen, c.interfaces, [&] {
            ++asked;
            return std::string(kHostName);
        });
        EXPECT_EQ(shown, c.shown);
        // The host's name (which may wait on a name server) is resolved only as the last resort.
        EXPECT_EQ(asked, c.shown == kHostName ? 1 : 0);
    }
}

// The interfaces as this computer has them: where it has an address other computers can reach,
// that address is the one chosen.
TEST(LocalAddress, ThisComputersInterfaces) {
    const std::vector<std::string> reachable = reachableAddresses();
    const std::string shown =
        ChooseLocalAddress("", server::SystemInterfaces(), [] { return std::string("host name"); });
    if (reachable.empty()) {
        EXPECT_EQ(shown, "host name");
        GTEST_SKIP() << "this computer has no address other than loopback";
    }
    EXPECT_NE(std::find(reachable.begin(), reachable.end(), shown), reachable.end()) << shown;
}

} // namespace
} // namespace servertest
