#pragma once
// The address the "Local IP Addr" field shows: the one the site's clients must use to reach
// this server.
//
// - [IP] LISTEN, when it names one address (not 0.0.0.0 or ::): the server listens there only.
// - Otherwise the first IPv4 address of an interface that is up and not the loopback one,
//   in the system's order, preferring an interface that has its link (running) and an
//   address that is not link-local (169.254/16, which only reaches the same cable).
// - Only when there is no such address, the address the host's name resolves to (which on
//   a standard Debian host is 127.0.1.1, useless to any other computer, and which may wait
//   on a name server: it is asked only then).
//
// Listing the interfaces asks the system for its own table and never resolves a name.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

// One network interface as the system lists it.
struct InterfaceEntry {
    bool up = false;
    bool running = false;
    bool loopback = false;
    std::vector<std::string> ipv4; // dotted addresses, in the system's order
};

// The address [IP] LISTEN names, as the listening socket takes it: a dotted IPv4 address as
// it is (all four parts), an IPv6 one ("::1", "::" for every address of both kinds) as it is,
// anything else a host name, looked up (its IPv4 address, which the consoles reach). Empty
// for an empty setting; nothing when it is none of these.
std::optional<std::string> ListeningAddress(const std::string& listen);

// `listen` is the address ListeningAddress() gave.
std::string ChooseLocalAddress(const std::string& listen,
                               const std::vector<InterfaceEntry>& interfaces,
                               const std::function<std::string()>& hostNameAddress);

// This computer's interfaces.
std::vector<InterfaceEntry> SystemInterfaces();

} // namespace server
