#pragma once
// Which client addresses the server takes: the optional allow-list of the settings file
// ([IP] ALLOW), a list of IPv4 addresses and networks ("192.168.4.20", "10.1.0.0/16")
// separated by commas or blanks. An empty list allows every address.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

class AccessList {
public:
    // The list read from its text; nothing (and in `bad` the first entry that is not an
    // address or a network) when the text holds an entry that cannot be read, so that a
    // mistyped list never lets in more than it says.
    static std::optional<AccessList> parse(const std::string& text, std::string* bad = nullptr);

    bool empty() const { return nets_.empty(); }
    // True when the dotted IPv4 address is allowed (always, for an empty list).
    bool allows(const std::string& address) const;
    bool allows(std::uint32_t addressHostOrder) const;

private:
    struct Net {
        std::uint32_t address; // host order, host bits zero
        std::uint32_t mask;
    };
    std::vector<Net> nets_;
};

// A dotted IPv4 address of exactly four decimal parts, in host order.
std::optional<std::uint32_t> parseIpv4(const std::string& text);

} // namespace server
