#pragma once
// The unit console's connection settings as they are kept between runs: the
// per-user settings file standing in for the registry key
// "Software\Halvane\Quorin", with its sub-keys as sections ("CON", "DF",
// "RX", "PCCOM", "DFCOM", "TCP"), or the file "Quorin.ini" in the program's
// home when the program was started with --home. Integers are list
// positions.
#include "platform/inifile.h"

#include <array>
#include <optional>
#include <string>

namespace unitconsole {

inline constexpr const char* kRegistryKey = "Software\\Halvane\\Quorin";
inline constexpr const char* kHomeSettingsName = "Quorin.ini";
// Entries of the address lists "1 (01)" .. "159 (9F)".
inline constexpr int kAddressEntries = 159;

// Where the settings live: with a home given on the command line the file
// in it, else the per-user registry file.
std::string SettingsFilePath(bool homeGiven);

struct QuorinSettings {
    int connection = 0; // 0 "Serial (COM)", 1 "TCP/IP"
    int protocol = 1;   // 0 "ASCII", 1 "CIV"
    int dfIndex = 0;    // DF address - 1
    int rxIndex = 73;   // receiver address - 1 (0x4A)
    int pcCom = 0;      // position in the sorted port list
    int dfCom = 0;      // 0 "J1", 1 "J2", 2 "J4"
    // The line settings are written at every close of the dialog but every
    // run starts with 2400 baud, 8 data bits, no parity, 1 stop bit.
    int baud = 1;     // 1200, 2400, 4800, 9600
    int dataBits = 1; // 7, 8
    int parity = 0;   // "None", "Odd", "Even"
    int stopBits = 0; // 1, 2
    std::array<std::string, 4> addr{"192", "168", "1", "5"};
    std::string port = "2101";

    // Missing or unreadable values (and positions outside their lists) take
    // their defaults; a DF address equal to the receiver's moves on.
    static QuorinSettings Load(const platform::IniFile& ini);
    void Save(platform::IniFile& ini) const;
    // "CON" "TYPE" alone (written as soon as the connection kind changes).
    void SaveConnection(platform::IniFile& ini) const;

    int DFAddress() const { return dfIndex + 1; }
    int RXAddress() const { return rxIndex + 1; }
    // "a.b.c.d".
    std::string IPAddressText() const;
};

// The line settings of a position: 1200..9600; 7 / 8; 'N', 'O', 'E'; 1 / 2.
int BaudForPosition(int pos);

// What the unit's connector allows.
struct ConnectorRules {
    bool baudShown, dataBitsShown, parityShown, stopBitsShown;
    std::optional<int> forcedProtocol; // the protocol is set and locked
    bool resetLine;                    // the line settings go back to 2400 8N1
};
ConnectorRules RulesFor(int dfCom);

// The entry after `index` when it collides with `other` (the lists wrap).
int AvoidCollision(int index, int other);

} // namespace unitconsole
