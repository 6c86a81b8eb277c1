#include "config/azimarkconfig.h"

#include "pollcom/azimarkengine.h"

#include <QFile>

namespace azconfig {

namespace {

constexpr const char* kOptions = "OPTIONS";
constexpr const char* kChannels = "CHANNELS";
constexpr const char* kScan = "SCAN";
constexpr const char* kView = "VIEW";
constexpr const char* kCom = "COM";

// A time in milliseconds; negative values read as the default.
int readMs(const platform::IniFile& ini, const char* section, const char* key, int def) {
    const int v = ini.readInteger(section, key, def);
    return v < 0 ? def : v;
}

std::string numbered(const char* key, int n) {
    return std::string(key) + std::to_string(n);
}

} // namespace

TOptions ReadOptions(const platform::IniFile& ini, std::vector<TCorrection>* corrected) {
    TOptions o;
    o.DFRESPONSETIME = readMs(ini, kOptions, "DFRESPONSETIME", o.DFRESPONSETIME);
    o.RXRESPONSETIME = readMs(ini, kOptions, "RXRESPONSETIME", o.RXRESPONSETIME);
    o.IPDFRESPONSETIME = readMs(ini, kOptions, "IPDFRESPONSETIME", o.IPDFRESPONSETIME);
    o.IPRXRESPONSETIME = readMs(ini, kOptions, "IPRXRESPONSETIME", o.IPRXRESPONSETIME);
    o.RESPONSELIMIT = ini.readInteger(kOptions, "RESPONSELIMIT", o.RESPONSELIMIT);
    o.GRAYTIME = readMs(ini, kOptions, "GRAYTIME", o.GRAYTIME);
    o.TIMEOUT = readMs(ini, kOptions, "TIMEOUT", o.TIMEOUT);
    o.POLLTIME = readMs(ini, kOptions, "POLLTIME", o.POLLTIME);
    o.STDDEV = ini.readFloat(kOptions, "STDDEV", o.STDDEV);
    o.DISPMIN = ini.readBool(kOptions, "DISPMIN", o.DISPMIN);
    o.LOWVALUE = ini.readString(kOptions, "LOWVALUE");
    o.SITECHECK = ini.readInteger(kOptions, "SITECHECK", 0);
    o.CHANCHECK = ini.readInteger(kOptions, "CHANCHECK", 0);
    o.DFCHECK = ini.readInteger(kOptions, "DFCHECK", 0);
    o.SCANCHECK = ini.readInteger(kOptions, "SCANCHECK", 0);
    o.SERCHECK = ini.readInteger(kOptions, "SERCHECK", 0);
    o.SAMPCHECK = ini.readInteger(kOptions, "SAMPCHECK", 0);
    o.LOGCHECK = ini.readInteger(kOptions, "LOGCHECK", 0);
    o.CALCHECK = ini.readInteger(kOptions, "CALCHECK", 0);
    o.ONEDOWNSOUND = ini.readString(kOptions, "ONEDOWNSOUND");
    o.TWODOWNSOUND = ini.readString(kOptions, "TWODOWNSOUND");
    o.SOUNDALERT = ini.readBool(kOptions, "SOUNDALERT", o.SOUNDALERT);
    o.ONESOUNDINTERVAL = readMs(ini, kOptions, "ONESOUNDINTERVAL", o.ONESOUNDINTERVAL);
    o.TWOSOUNDINTERVAL = readMs(ini, kOptions, "TWOSOUNDINTERVAL", o.TWOSOUNDINTERVAL);
    o.PRCHANNAME = ini.readString(kOptions, "PRCHANNAME");
    o.PRINTERVAL = readMs(ini, kOptions, "PRINTERVAL", o.PRINTERVAL);
    o.PLAYBACK = ini.readBool(kOptions, "PLAYBACK", o.PLAYBACK);
    o.RECORD = ini.readBool(kOptions, "RECORD", o.RECORD);
    o.GEODESIC = ini.readBool(kOptions, "GEODESIC", o.GEODESIC);
    o.REJECT = ini.readBool(kOptions, "REJECT", o.REJECT);
    o.COTSEND = ini.readBool(kOptions, "COTSEND", o.COTSEND);
    o.COTADDR = ini.readString(kOptions, "COTADDR", o.COTADDR);
    if (const int port = ini.readInteger(kOptions, "COTPORT", o.COTPORT);
        port >= 1 && port <= 65535)
        o.COTPORT = port;
    o.COTTCP = ini.readBool(kOptions, "COTTCP", o.COTTCP);
    if (const int ms = ini.readInteger(kOptions, "COTINTERVAL", o.COTINTERVAL);
        ms >= 0 && ms <= 3600000)
        o.COTINTERVAL = ms;
    o.COTUID = ini.readString(kOptions, "COTUID", o.COTUID);
    if (ini.valueExists(kOptions, "SPEEDLIMIT")) {
        const int kmh = ini.readInteger(kOptions, "SPEEDLIMIT", 0);
        if (kmh >= kMinSpeedLimit && kmh <= kMaxSpeedLimit)
            o.SPEEDLIMIT = kmh;
        else if (corrected)
            corrected->push_back({kOptions, "SPEEDLIMIT", ini.readString(kOptions, "SPEEDLIMIT"),
                                  std::to_string(o.SPEEDLIMIT),
                                  "the speed limit lies within " + std::to_string(kMinSpeedLimit) +
                                      " to " + std::to_string(kMaxSpeedLimit) + " km/h"});
    }
    return o;
}

void WriteOptions(platform::IniFile& ini, const TOptions& o) {
    ini.writeInteger(kOptions, "DFRESPONSETIME", o.DFRESPONSETIME);
    ini.writeInteger(kOptions, "RXRESPONSETIME", o.RXRESPONSETIME);
    ini.writeInteger(kOptions, "IPDFRESPONSETIME", o.IPDFRESPONSETIME);
    ini.writeInteger(kOptions, "IPRXRESPONSETIME", o.IPRXRESPONSETIME);
    ini.writeInteger(kOptions, "RESPONSELIMIT", o.RESPONSELIMIT);
    ini.writeInteger(kOptions, "GRAYTIME", o.GRAYTIME);
    ini.writeInteger(kOptions, "TIMEOUT", o.TIMEOUT);
    ini.writeInteger(kOptions, "POLLTIME", o.POLLTIME);
    ini.writeFloat(kOptions, "STDDEV", o.STDDEV);
    ini.writeBool(kOptions, "DISPMIN", o.DISPMIN);
    ini.writeString(kOptions, "LOWVALUE", o.LOWVALUE);
    ini.writeInteger(kOptions, "SITECHECK", o.SITECHECK);
    ini.writeInteger(kOptions, "CHANCHECK", o.CHANCHECK);
    ini.writeInteger(kOptions, "DFCHECK", o.DFCHECK);
    ini.writeInteger(kOptions, "SCANCHECK", o.SCANCHECK);
    ini.writeInteger(kOptions, "SERCHECK", o.SERCHECK);
    ini.writeInteger(kOptions, "SAMPCHECK", o.SAMPCHECK);
    ini.writeInteger(kOptions, "LOGCHECK", o.LOGCHECK);
    ini.writeInteger(kOptions, "CALCHECK", o.CALCHECK);
    ini.writeString(kOptions, "ONEDOWNSOUND", o.ONEDOWNSOUND);
    ini.writeString(kOptions, "TWODOWNSOUND", o.TWODOWNSOUND);
    ini.writeBool(kOptions, "SOUNDALERT", o.SOUNDALERT);
    ini.writeInteger(kOptions, "ONESOUNDINTERVAL", o.ONESOUNDINTERVAL);
    ini.writeInteger(kOptions, "TWOSOUNDINTERVAL", o.TWOSOUNDINTERVAL);
    ini.writeString(kOptions, "PRCHANNAME", o.PRCHANNAME);
    ini.writeInteger(kOptions, "PRINTERVAL", o.PRINTERVAL);
    ini.writeBool(kOptions, "PLAYBACK", o.PLAYBACK);
    ini.writeBool(kOptions, "RECORD", o.RECORD);
    ini.writeBool(kOptions, "GEODESIC", o.GEODESIC);
    ini.writeBool(kOptions, "REJECT", o.REJECT);
    ini.writeBool(kOptions, "COTSEND", o.COTSEND);
    ini.writeString(kOptions, "COTADDR", o.COTADDR);
    ini.writeInteger(kOptions, "COTPORT", o.COTPORT);
    ini.writeBool(kOptions, "COTTCP", o.COTTCP);
    ini.writeInteger(kOptions, "COTINTERVAL", o.COTINTERVAL);
    if (!o.COTUID.empty())
        ini.writeString(kOptions, "COTUID", o.COTUID);
    // A file that never had the speed limit changed stays as it was.
    if (o.SPEEDLIMIT != kDefaultSpeedLimit || ini.valueExists(kOptions, "SPEEDLIMIT"))
        ini.writeInteger(kOptions, "SPEEDLIMIT", o.SPEEDLIMIT);
}

TChannels ReadChannels(const platform::IniFile& ini) {
    TChannels c;
    const int count = ini.readInteger(kChannels, "NUMCHANNELS", 0);
    for (int n = 1; n <= count; ++n) {
        TChannelEntry e;
        e.Name = ini.readString(kChannels, numbered("NAME", n), numbered("CHANNEL", n));
        e.Frequency = ini.readFloat(kChannels, numbered("FREQUENCY", n), 100);
        e.Antenna = ini.readInteger(kChannels, numbered("ANTENNA", n), 0);
        e.Enabled = ini.readBool(kChannels, numbered("ENABLED", n), true);
        c.Channels.push_back(std::move(e));
    }
    c.Selected = ini.readInteger(kChannels, "SELECTED", -1);
    if (c.Selected < -1 || c.Selected >= static_cast<int>(c.Channels.size()))
        c.Selected = -1;
    return c;
}

void WriteChannels(platform::IniFile& ini, const TChannels& c) {
    ini.eraseSection(kChannels);
    ini.writeInteger(kChannels, "NUMCHANNELS", static_cast<int>(c.Channels.size()));
    int n = 1;
    for (const TChannelEntry& e : c.Channels) {
        ini.writeString(kChannels, numbered("NAME", n), e.Name);
        ini.writeFloat(kChannels, numbered("FREQUENCY", n), e.Frequency);
        ini.writeInteger(kChannels, numbered("ANTENNA", n), e.Antenna);
        ini.writeBool(kChannels, numbered("ENABLED", n), e.Enabled);
        ++n;
    }
    if (c.Selected >= 0 && c.Selected < static_cast<int>(c.Channels.size()))
        ini.writeInteger(kChannels, "SELECTED", c.Selected);
}

TScan ReadScan(const platform::IniFile& ini) {
    TScan s;
    s.DWENABLED = ini.readBool(kScan, "DWENABLED", s.DWENABLED);
    s.DELAYENABLED = ini.readBool(kScan, "DELAYENABLED", s.DELAYENABLED);
    s.DWTIME = readMs(ini, kScan, "DWTIME", s.DWTIME);
    s.DELAY = readMs(ini, kScan, "DELAY", s.DELAY);
    s.NOBRGDLYEN = ini.readBool(kScan, "NOBRGDLYEN", s.NOBRGDLYEN);
    s.NOBRGDLY = readMs(ini, kScan, "NOBRGDLY", s.NOBRGDLY);
    return s;
}

void WriteScan(platform::IniFile& ini, const TScan& s) {
    ini.writeBool(kScan, "DWENABLED", s.DWENABLED);
    ini.writeBool(kScan, "DELAYENABLED", s.DELAYENABLED);
    ini.writeInteger(kScan, "DWTIME", s.DWTIME);
    ini.writeInteger(kScan, "DELAY", s.DELAY);
    ini.writeBool(kScan, "NOBRGDLYEN", s.NOBRGDLYEN);
    ini.writeInteger(kScan, "NOBRGDLY", s.NOBRGDLY);
}

TView ReadView(const platform::IniFile& ini) {
    TView v;
    v.BEARING = ini.readBool(kView, "BEARING", v.BEARING);
    v.ESTPOS = ini.readBool(kView, "ESTPOS", v.ESTPOS);
    v.ELLIPSE = ini.readBool(kView, "ELLIPSE", v.ELLIPSE);
    v.NAMES = ini.readBool(kView, "NAMES", v.NAMES);
    v.TRACKTRAIL = ini.readBool(kView, "TRACKTRAIL", v.TRACKTRAIL);
    v.TRACKREGION = ini.readBool(kView, "TRACKREGION", v.TRACKREGION);
    v.TRACKARROW = ini.readBool(kView, "TRACKARROW", v.TRACKARROW);
    v.TRACKPREDICT = ini.readBool(kView, "TRACKPREDICT", v.TRACKPREDICT);
    v.TRACKEXPORT = ini.readBool(kView, "TRACKEXPORT", v.TRACKEXPORT);
    v.LOGGING = ini.readBool(kView, "LOGGING", v.LOGGING);
    v.EVTLOG = ini.readBool(kView, "EVTLOG", v.EVTLOG);
    v.ZOOM = ini.readInteger(kView, "ZOOM", 0);
    v.HSCROLL = ini.readInteger(kView, "HSCROLL", 0);
    v.VSCROLL = ini.readInteger(kView, "VSCROLL", 0);
    return v;
}

void WriteView(platform::IniFile& ini, const TView& v) {
    ini.writeBool(kView, "BEARING", v.BEARING);
    ini.writeBool(kView, "ESTPOS", v.ESTPOS);
    ini.writeBool(kView, "ELLIPSE", v.ELLIPSE);
    ini.writeBool(kView, "NAMES", v.NAMES);
    ini.writeBool(kView, "TRACKTRAIL", v.TRACKTRAIL);
    ini.writeBool(kView, "TRACKREGION", v.TRACKREGION);
    ini.writeBool(kView, "TRACKARROW", v.TRACKARROW);
    ini.writeBool(kView, "TRACKPREDICT", v.TRACKPREDICT);
    ini.writeBool(kView, "TRACKEXPORT", v.TRACKEXPORT);
    ini.writeBool(kView, "LOGGING", v.LOGGING);
    ini.writeBool(kView, "EVTLOG", v.EVTLOG);
    ini.writeInteger(kView, "ZOOM", v.ZOOM);
    ini.writeInteger(kView, "HSCROLL", v.HSCROLL);
    ini.writeInteger(kView, "VSCROLL", v.VSCROLL);
}

std::uint32_t NormaliseSamplingDelay(int ms) {
    using pollcom::TAzimarkEngine;
    return ms < 0 ? 0
                  : TAzimarkEngine::SamplingDelayOfItem(
                        TAzimarkEngine::SamplingDelayItem(static_cast<std::uint32_t>(ms)));
}

TCom ReadCom(const platform::IniFile& ini) {
    TCom c;
    const int port = ini.readInteger(kCom, "COMPORT", 0);
    c.COMPORT = port >= 0 && port <= 7 ? port : -1;
    c.DELAY = NormaliseSamplingDelay(ini.readInteger(kCom, "DELAY", 0));
    return c;
}

void WriteCom(platform::IniFile& ini, const TCom& c) {
    ini.writeInteger(kCom, "COMPORT", c.COMPORT < 0 ? 0 : c.COMPORT);
    ini.writeInteger(kCom, "DELAY",
                     static_cast<int>(NormaliseSamplingDelay(static_cast<int>(c.DELAY))));
}

QString ConfigPath(const QDir& home) {
    return home.filePath(QString::fromLatin1(kConfigFileName));
}

bool AdoptOlderConfig(const QDir& home) {
    const QString current = ConfigPath(home);
    const QString older = home.filePath(QString::fromLatin1(kOlderConfigFileName));
    if (QFile::exists(current) || !QFile::exists(older))
        return false;
    return QFile::rename(older, current);
}

TConfigStore::TConfigStore(QString path) : path_(std::move(path)), ini_(path_.toStdString()) {}

bool TConfigStore::Save() {
    return ini_.save();
}

} // namespace azconfig
