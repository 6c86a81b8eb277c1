#pragma once
// The field view's settings, section WEBVIEW of the console's settings file:
//
//   [WEBVIEW]
//   ENABLED=0            the page is served only while this is 1
//   PORT=8480            TCP port of the page
//   ADDRESS=127.0.0.1    address the page listens on (0.0.0.0: every interface)
//   TOKEN=...            the access token, 32 hexadecimal digits made once at random
//   ALLOW=               optional allow-list of client addresses and networks, as the site
//                        server's ALLOW ("192.168.4.20, 10.1.0.0/16"); empty allows all
//
// Files without the section read as off with a fresh token; the token is kept from then on.
// The token is a secret: nothing here prints it.
#include "platform/inifile.h"

#include <string>

namespace webview {

inline constexpr int kDefaultPort = 8480;
inline constexpr const char* kDefaultAddress = "127.0.0.1";

struct TFieldViewSettings {
    bool Enabled = false;
    int Port = kDefaultPort;
    std::string Address = kDefaultAddress;
    std::string Token;
    std::string Allow;
    bool operator==(const TFieldViewSettings&) const = default;
};

// A new random token: 128 bits from the system's generator as 32 lower-case hex digits.
std::string NewToken();

// Reads the section; a missing or malformed token (anything but 32 hex digits) is replaced
// by a new one, a port outside 1..65535 reads as the default.
TFieldViewSettings ReadFieldView(const platform::IniFile& ini);
void WriteFieldView(platform::IniFile& ini, const TFieldViewSettings& s);

// What is wrong with the settings for serving ("" when nothing): an address that is no IP
// address, an allow-list that does not read.
std::string FieldViewProblem(const TFieldViewSettings& s);

// The host part of the page's link: the listening address, or for 0.0.0.0 / :: the address
// other computers reach this one at.
std::string LinkHost(const TFieldViewSettings& s);
// "http://host:port/?token=..." (IPv6 hosts in brackets).
std::string PageLink(const TFieldViewSettings& s);

} // namespace webview
