#pragma once
// The site server's settings file, AzimarkServer.ini beside the program:
//
//   [COM]  PORT  index in the serial-port list, 0 = "COM1" ... 7 = "COM8"   (default "0")
//   [IP]   PORT  TCP port to listen on                                      (default "1030")
//          MAX   most client connections                                    (default "10")
//          RUNS  nonzero: start serving when the window first comes up      (default "0")
//   [RX]   ADDR  receiver list index: 0 "Disable", 1 "AR 5000",
//                n >= 2 an ICOM receiver at address n - 1                   (default "8")
//   [DF]   ADDR  DF address list index; the DF address is index + 1        (default "1")
//
// Values are kept as the text the user typed (at most 28 characters are read) and all six
// keys are written every time Run is pressed.
//
// Two more keys are read but never written (files without them behave as before):
//
//   [IP]   ALLOW   client addresses and networks the server takes, e.g.
//                  "192.168.4.0/24, 10.0.0.7"; absent or empty: every address
//          LISTEN  the local address to listen on: IPv4, IPv6 ("::" every address of
//                  both kinds) or a host name; absent or empty: every IPv4 address
//
// and the rig-control port for hamlib clients, off unless PORT names a port:
//
//   [RIGCTL] PORT      TCP port of hamlib's network rig-control protocol (hamlib uses 4532)
//            LISTEN    as [IP] LISTEN, for this port
//            ALLOW     as [IP] ALLOW, for this port
//            READONLY  anything but 0: clients may read the receiver but not tune it
#include <string>

namespace platform {
class IniFile;
}

namespace server {

inline constexpr const char* kSettingsFileName = "AzimarkServer.ini";
// Longest value text read from the file.
inline constexpr std::size_t kSettingValueLimit = 28;

struct ServerSettings {
    std::string comPort = "0";
    std::string ipPort = "1030";
    std::string maxConnections = "10";
    std::string runs = "0";
    std::string rxAddr = "8";
    std::string dfAddr = "1";
    std::string allow;             // [IP] ALLOW, read whole
    std::string listen;            // [IP] LISTEN
    std::string rigPort;           // [RIGCTL] PORT, "" when the port is off
    std::string rigListen;         // [RIGCTL] LISTEN
    std::string rigAllow;          // [RIGCTL] ALLOW
    std::string rigReadOnly = "0"; // [RIGCTL] READONLY

    static ServerSettings read(const platform::IniFile& ini);
    void write(platform::IniFile& ini) const;

    // Numeric readings of the texts, with the defaults for text that is not a number and
    // list indexes clamped to their lists.
    int comPortIndex() const;   // 0..7
    int receiverIndex() const;  // 0..128
    int dfAddressIndex() const; // 0..126
    bool autoStart() const;     // RUNS nonzero
    bool rigEnabled() const;    // [RIGCTL] PORT given
    bool rigReadOnlyOn() const; // [RIGCTL] READONLY other than 0
    bool operator==(const ServerSettings&) const = default;
};

// A decimal text as a number ("" or junk -> fallback); surrounding blanks ignored.
int settingNumber(const std::string& text, int fallback);

} // namespace server
