#include "unitconsole/settings.h"

#include "platform/programhome.h"

namespace unitconsole {

std::string SettingsFilePath(bool homeGiven) {
    if (homeGiven)
        return platform::besideProgram(QString::fromLatin1(kHomeSettingsName)).toStdString();
    return platform::registryIniPath(kRegistryKey);
}

namespace {
int position(const platform::IniFile& ini, const char* section, const char* key, int def,
             int count) {
    const int v = ini.readInteger(section, key, def);
    return v >= 0 && v < count ? v : def;
}
} // namespace

QuorinSettings QuorinSettings::Load(const platform::IniFile& ini) {
    QuorinSettings s;
    s.connection = position(ini, "CON", "TYPE", 0, 2);
    s.protocol = position(ini, "CON", "PROTO", 1, 2);
    s.dfIndex = position(ini, "DF", "ADDR", 0, kAddressEntries);
    s.rxIndex = position(ini, "RX", "ADDR", 73, kAddressEntries);
    if (s.rxIndex == s.dfIndex)
        s.rxIndex = AvoidCollision(s.rxIndex, s.dfIndex);
    // The port position is checked against the port list by the dialog.
    s.pcCom = ini.readInteger("PCCOM", "COM", 0);
    s.dfCom = position(ini, "DFCOM", "COM", 0, 3);
    static const char* keys[] = {"ADDR1", "ADDR2", "ADDR3", "ADDR4"};
    for (int i = 0; i < 4; ++i)
        s.addr[static_cast<std::size_t>(i)] =
            ini.readString("TCP", keys[i], s.addr[static_cast<std::size_t>(i)]);
    s.port = ini.readString("TCP", "PORT", s.port);
    return s;
}

void QuorinSettings::Save(platform::IniFile& ini) const {
    ini.writeInteger("CON", "TYPE", connection);
    ini.writeInteger("CON", "PROTO", protocol);
    ini.writeInteger("DF", "ADDR", dfIndex);
    ini.writeInteger("RX", "ADDR", rxIndex);
    ini.writeInteger("PCCOM", "COM", pcCom);
    ini.writeInteger("DFCOM", "COM", dfCom);
    ini.writeInteger("PCCOM", "BAUD", baud);
    ini.writeInteger("PCCOM", "DATABITS", dataBits);
    ini.writeInteger("PCCOM", "PARITY", parity);
    ini.writeInteger("PCCOM", "STOPBITS", stopBits);
    static const char* keys[] = {"ADDR1", "ADDR2", "ADDR3", "ADDR4"};
    for (int i = 0; i < 4; ++i)
        ini.writeString("TCP", keys[i], addr[static_cast<std::size_t>(i)]);
    ini.writeString("TCP", "PORT", port);
}

void QuorinSettings::SaveConnection(platform::IniFile& ini) const {
    ini.writeInteger("CON", "TYPE", connection);
}

std::string QuorinSettings::IPAddressText() const {
    return addr[0] + "." + addr[1] + "." + addr[2] + "." + addr[3];
}

int BaudForPosition(int pos) {
    static constexpr int rates[] = {1200, 2400, 4800, 9600};
    return rates[pos < 0 ? 0 : (pos > 3 ? 3 : pos)];
}

ConnectorRules RulesFor(int dfCom) {
    switch (dfCom) {
    case 1: // J2: the unit's own serial settings, ASCII only
        return {true, true, true, true, 0, false};
    case 2: // J4: baud rate and stop bits, binary only
        return {true, false, false, true, 1, false};
    default: // J1: fixed 2400 8N1
        return {false, false, false, false, std::nullopt, true};
    }
}

int AvoidCollision(int index, int other) {
    if (index != other)
        return index;
    return (index + 1) % kAddressEntries;
}

} // namespace unitconsole
