#include "server/localaddress.h"

#include "server/accesslist.h"

#include "transport/zsocket.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>

namespace server {

std::optional<std::string> ListeningAddress(const std::string& listen) {
    if (listen.empty())
        return std::string();
    // Digits and dots only: an IPv4 address, never a name (nor the short forms "10.1").
    if (listen.find_first_not_of("0123456789.") == std::string::npos) {
        if (parseIpv4(listen))
            return listen;
        return std::nullopt;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, listen.c_str(), &v6) == 1)
        return listen;
    const transport::HostLookupResult found = transport::SystemResolveHost(listen);
    if (found.error != 0)
        return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &found.address, text, sizeof text);
    return std::string(text);
}

std::string ChooseLocalAddress(const std::string& listen,
                               const std::vector<InterfaceEntry>& interfaces,
                               const std::function<std::string()>& hostNameAddress) {
    if (const auto a = parseIpv4(listen); a && *a != 0)
        return listen;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, listen.c_str(), &v6) == 1 && !IN6_IS_ADDR_UNSPECIFIED(&v6))
        return listen;
    // Lower is better: a running interface first, then an address that is not link-local.
    std::optional<int> bestRank;
    std::string best;
    for (const InterfaceEntry& i : interfaces) {
        if (!i.up || i.loopback)
            continue;
        for (const std::string& text : i.ipv4) {
            const auto a = parseIpv4(text);
            if (!a || *a == 0 || (*a >> 24) == 127)
                continue;
            const bool linkLocal = (*a >> 16) == 0xA9FE; // 169.254/16
            const int rank = (i.running ? 0 : 2) + (linkLocal ? 1 : 0);
            if (!bestRank || rank < *bestRank) {
                bestRank = rank;
                best = text;
            }
        }
    }
    if (bestRank)
        return best;
    return hostNameAddress ? hostNameAddress() : std::string();
}

std::vector<InterfaceEntry> SystemInterfaces() {
    std::vector<InterfaceEntry> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        InterfaceEntry e;
        const QNetworkInterface::InterfaceFlags f = i.flags();
        e.up = f.testFlag(QNetworkInterface::IsUp);
        e.running = f.testFlag(QNetworkInterface::IsRunning);
        e.loopback = f.testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& a : i.addressEntries())
            if (a.ip().protocol() == QAbstractSocket::IPv4Protocol)
                e.ipv4.push_back(a.ip().toString().toStdString());
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace server
