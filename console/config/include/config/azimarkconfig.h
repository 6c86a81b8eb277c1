#pragma once
// The tracking console's settings file Azimark.INI, every section but the site keys: the
// values as the console holds them in memory, and one reader and one writer per section.
//
// The file sits in the program's home under the executable's name with the extension
// ".INI". An older installation kept it under the fixed name "azmconf.ini"; when Azimark.INI
// is missing and that file exists, AdoptOlderConfig moves it into place (a failed move is
// ignored, the defaults then apply).
//
// Readers: a key that is absent or does not parse gives its default (booleans read as any
// integer, nonzero meaning true). A time in milliseconds below zero would wrap into a wait of
// weeks once handed to the timers and the poll engine as an unsigned value, so it is read as
// its default too. Writers write every key of their section; CHANNELS is written afresh so
// that keys of a longer earlier list do not linger, and SELECTED is written only while a
// channel is selected. Section SITES and VSITES belong to the site collection, MAP to the Map
// menu's list (geo::TMapList).
//
// The console writes the file at close and, so that a crash or a power cut loses nothing,
// whenever an accepted setting changes (TConfigStore::Save). Every save replaces the file
// atomically (platform::IniFile::save).
#include "platform/inifile.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace azconfig {

// Section OPTIONS.
struct TOptions {
    int DFRESPONSETIME = 500;
    int RXRESPONSETIME = 500;
    int IPDFRESPONSETIME = 5000;
    int IPRXRESPONSETIME = 5000;
    int RESPONSELIMIT = 10;
    int GRAYTIME = 15000;
    int TIMEOUT = 30000;
    int POLLTIME = 500;
    double STDDEV = 2;
    bool DISPMIN = false;
    // The administrator password in its stored form; empty: no administrator lock.
    std::string LOWVALUE;
    int SITECHECK = 0;
    int CHANCHECK = 0;
    int DFCHECK = 0;
    int SCANCHECK = 0;
    int SERCHECK = 0;
    int SAMPCHECK = 0;
    int LOGCHECK = 0;
    int CALCHECK = 0;
    std::string ONEDOWNSOUND;
    std::string TWODOWNSOUND;
    bool SOUNDALERT = true;
    int ONESOUNDINTERVAL = 10000;
    int TWOSOUNDINTERVAL = 10000;
    std::string PRCHANNAME;
    int PRINTERVAL = 30000;
    bool PLAYBACK = false;
    bool RECORD = false;
    // The fix on the ellipsoid drawn instead of the map-pixel estimate; bad bearings left out
    // of the fix; the fix streamed as Cursor-on-Target datagrams to COTADDR:COTPORT. Files of
    // earlier versions lack these keys and read as off.
    bool GEODESIC = false;
    bool REJECT = false;
    bool COTSEND = false;
    std::string COTADDR = "239.2.3.1";
    int COTPORT = 6969;
    // The stream over TCP to one server instead of UDP datagrams; the least time between two
    // events (ms; a change of what the fix is made of goes out at once); the events' uid, made
    // once when the stream is first switched on (empty until then).
    bool COTTCP = false;
    int COTINTERVAL = 1000;
    std::string COTUID;
    // The fastest a tracked transmitter is taken to move (km/h): the track's motion model
    // lets its velocity change by this much within a manoeuvre. Absent in earlier files (and
    // then not written while it keeps its default): 120.
    int SPEEDLIMIT = 120;
    bool operator==(const TOptions&) const = default;
};

// The bounds of SPEEDLIMIT (km/h); a stored value outside them, or none that parses, is read
// as the default and reported.
inline constexpr int kMinSpeedLimit = 1;
inline constexpr int kMaxSpeedLimit = 1000;
inline constexpr int kDefaultSpeedLimit = 120;

// A stored value the reader could not use and replaced, for the console to report.
struct TCorrection {
    std::string Section, Key;
    std::string Stored; // as it stands in the file
    std::string Read;   // the value used instead
    std::string Why;    // e.g. "the speed limit lies within 1 to 1000 km/h"
};

// One channel of section CHANNELS (n counts from 1 in the file).
struct TChannelEntry {
    std::string Name;
    double Frequency = 100; // MHz
    int Antenna = 0;        // 0 VHF, 1 UHF1, 2 UHF2
    bool Enabled = true;
    bool operator==(const TChannelEntry&) const = default;
};

struct TChannels {
    std::vector<TChannelEntry> Channels;
    // Index (from 0, over all channels) of the selected channel; -1: none.
    int Selected = -1;
    bool operator==(const TChannels&) const = default;
};

// Section SCAN.
struct TScan {
    bool DWENABLED = false;
    bool DELAYENABLED = false;
    int DWTIME = 15000;
    int DELAY = 1000;
    bool NOBRGDLYEN = false;
    int NOBRGDLY = 1000;
    bool operator==(const TScan&) const = default;
};

// Section VIEW.
struct TView {
    bool BEARING = true;
    bool ESTPOS = false;
    bool ELLIPSE = false;
    bool LOGGING = false;
    bool EVTLOG = false;
    int ZOOM = 0;
    int HSCROLL = 0;
    int VSCROLL = 0;
    // Site names at the markers and the bearing lines' ends (absent in earlier files: off).
    bool NAMES = false;
    // The track's parts on the map (absent in earlier files: off): trail and current
    // position, 95% region, course-and-speed arrow, prediction.
    bool TRACKTRAIL = false;
    bool TRACKREGION = false;
    bool TRACKARROW = false;
    bool TRACKPREDICT = false;
    // The File menu's "Include Tracks": the exports carry the tracks (absent: off).
    bool TRACKEXPORT = false;
    bool operator==(const TView&) const = default;
};

// Section COM.
struct TCom {
    // Serial port 0..7 for "Com1".."Com8"; -1: none chosen (COM1 stays checked, the poll
    // engine's Port stays unset until an item is chosen).
    int COMPORT = -1;
    // Sampling delay in ms: 0 (Auto), 25, 50, 100 or 150.
    std::uint32_t DELAY = 0;
    bool operator==(const TCom&) const = default;
};

// Values it had to replace are added to `corrected` when given.
TOptions ReadOptions(const platform::IniFile& ini, std::vector<TCorrection>* corrected = nullptr);
void WriteOptions(platform::IniFile& ini, const TOptions& o);

TChannels ReadChannels(const platform::IniFile& ini);
void WriteChannels(platform::IniFile& ini, const TChannels& c);

TScan ReadScan(const platform::IniFile& ini);
void WriteScan(platform::IniFile& ini, const TScan& s);

TView ReadView(const platform::IniFile& ini);
void WriteView(platform::IniFile& ini, const TView& v);

TCom ReadCom(const platform::IniFile& ini);
// COMPORT is the index of the checked Serial Port item: 0 (COM1) while none was chosen.
void WriteCom(platform::IniFile& ini, const TCom& c);

// The sampling delays the Setup menu offers; any other value means Auto (0).
std::uint32_t NormaliseSamplingDelay(int ms);

// The settings file's name and the older fixed name.
inline constexpr const char* kConfigFileName = "Azimark.INI";
inline constexpr const char* kOlderConfigFileName = "azmconf.ini";

// <home>/Azimark.INI.
QString ConfigPath(const QDir& home);
// Moves <home>/azmconf.ini to <home>/Azimark.INI when only the older file exists. True when
// it was moved.
bool AdoptOlderConfig(const QDir& home);

// The console's one copy of its settings file in memory and its saves.
class TConfigStore {
public:
    explicit TConfigStore(QString path);

    platform::IniFile& Ini() { return ini_; }
    const platform::IniFile& Ini() const { return ini_; }
    const QString& Path() const { return path_; }

    // Writes the file as it is in memory (atomically). False when the file could not be
    // written; the file on disk is then unchanged. Called at close and after every accepted
    // change of a setting, once the sections concerned have been updated.
    bool Save();

private:
    QString path_;
    platform::IniFile ini_;
};

} // namespace azconfig
