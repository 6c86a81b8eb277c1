#include "server/servsettings.h"

#include "platform/inifile.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace server {

namespace {

std::string readText(const platform::IniFile& ini, const char* section, const char* key,
                     const char* def) {
    std::string v = ini.readString(section, key, def);
    if (v.size() > kSettingValueLimit)
        v.resize(kSettingValueLimit);
    return v;
}

} // namespace

int settingNumber(const std::string& text, int fallback) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    if (b == e)
        return fallback;
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, value);
    if (ec != std::errc() || ptr != text.data() + e)
        return fallback;
    return value;
}

ServerSettings ServerSettings::read(const platform::IniFile& ini) {
    ServerSettings s;
    s.comPort = readText(ini, "COM", "PORT", "0");
    s.ipPort = readText(ini, "IP", "PORT", "1030");
    s.maxConnections = readText(ini, "IP", "MAX", "10");
    s.runs = readText(ini, "IP", "RUNS", "0");
    s.rxAddr = readText(ini, "RX", "ADDR", "8");
    s.dfAddr = readText(ini, "DF", "ADDR", "1");
    s.allow = ini.readString("IP", "ALLOW", "");
    s.listen = readText(ini, "IP", "LISTEN", "");
    s.rigPort = readText(ini, "RIGCTL", "PORT", "");
    s.rigListen = readText(ini, "RIGCTL", "LISTEN", "");
    s.rigAllow = ini.readString("RIGCTL", "ALLOW", "");
    s.rigReadOnly = readText(ini, "RIGCTL", "READONLY", "0");
    return s;
}

void ServerSettings::write(platform::IniFile& ini) const {
    ini.writeString("COM", "PORT", comPort);
    ini.writeString("IP", "PORT", ipPort);
    ini.writeString("IP", "MAX", maxConnections);
    ini.writeString("IP", "RUNS", runs);
    ini.writeString("RX", "ADDR", rxAddr);
    ini.writeString("DF", "ADDR", dfAddr);
}

int ServerSettings::comPortIndex() const {
    return std::clamp(settingNumber(comPort, 0), 0, 7);
}
int ServerSettings::receiverIndex() const {
    return std::clamp(settingNumber(rxAddr, 8), 0, 128);
}
int ServerSettings::dfAddressIndex() const {
    return std::clamp(settingNumber(dfAddr, 1), 0, 126);
}
bool ServerSettings::autoStart() const {
    return settingNumber(runs, 0) != 0;
}
bool ServerSettings::rigEnabled() const {
    return rigPort.find_first_not_of(" \t") != std::string::npos;
}
bool ServerSettings::rigReadOnlyOn() const {
    // Anything but a number reads as read-only: a mistyped switch never lets clients tune.
    return settingNumber(rigReadOnly, 1) != 0;
}

} // namespace server
