#include "server/localaddress.h"

#include "server/accesslist.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <optional>

namespace server {

std::string ChooseLocalAddress(const std::string& listen,
                               const std::vector<InterfaceEntry>& interfaces,
                               const std::function<std::string()>& hostNameAddress) {
    if (const auto a = parseIpv4(listen); a && *a != 0)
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
