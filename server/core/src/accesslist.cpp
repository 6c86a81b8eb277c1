#include "server/accesslist.h"

#include <arpa/inet.h>
#include <charconv>

namespace server {

std::optional<std::uint32_t> parseIpv4(const std::string& text) {
    in_addr a{};
    // inet_pton takes only the plain four-part dotted form (no "10.1", no octal or hex).
    if (text.empty() || ::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return std::nullopt;
    return ntohl(a.s_addr);
}

std::optional<AccessList> AccessList::parse(const std::string& text, std::string* bad) {
    AccessList list;
    std::size_t i = 0;
    auto isSep = [](char c) { return c == ',' || c == ';' || c == ' ' || c == '\t'; };
    while (i < text.size()) {
        while (i < text.size() && isSep(text[i]))
            ++i;
        std::size_t e = i;
        while (e < text.size() && !isSep(text[e]))
            ++e;
        if (e == i)
            break;
        const std::string entry = text.substr(i, e - i);
        i = e;
        const std::size_t slash = entry.find('/');
        int bits = 32;
        bool ok = true;
        if (slash != std::string::npos) {
            const char* b = entry.data() + slash + 1;
            const char* end = entry.data() + entry.size();
            auto [p, ec] = std::from_chars(b, end, bits);
            ok = b != end && ec == std::errc() && p == end && bits >= 0 && bits <= 32;
        }
        const auto addr = parseIpv4(entry.substr(0, slash));
        if (!ok || !addr) {
            if (bad)
                *bad = entry;
            return std::nullopt;
        }
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        list.nets_.push_back({*addr & mask, mask});
    }
    return list;
}

bool AccessList::allows(std::uint32_t a) const {
    if (nets_.empty())
        return true;
    for (const auto& n : nets_)
        if ((a & n.mask) == n.address)
            return true;
    return false;
}

bool AccessList::allows(const std::string& address) const {
    if (nets_.empty())
        return true;
    const auto a = parseIpv4(address);
    return a && allows(*a);
}

} // namespace server
