#pragma once
// The tracking console's operating cycle without a screen: the three modes and what each
// switch does to the window's items, the site panels of the status bar, the down-site sound
// alert, and the clock and position texts. The main window applies what these say.
#include "geo/latlong.h"

#include <QDateTime>

#include <optional>
#include <string>

namespace cycle {

enum class Mode { Off, Hold, Run };

// The window items whose enabled state the modes change.
struct TItemStates {
    bool Print = true;
    bool FileManager = true;
    bool SiteEditor = false; // enabled in Off once a map is loaded
    bool SerialPort = true;
    bool DFSettings = false; // likewise
    bool Options = true;
    bool Calibrate = false;
    bool Playback = true;
    bool ModemButton = true;
    bool operator==(const TItemStates&) const = default;
};

// What one press of Run, Hold or Off does.
struct TModeChange {
    // Run: open the serial port first when an enabled serial site exists; on failure the
    // console stays in Off with the Off button down and nothing else happens.
    bool OpenPort = false;
    // Run, first since Off: connect the network sites, rebuild the status bar with one panel
    // per enabled site, reset the sites' counters, send the start commands, tune the channel,
    // start recording.
    bool FullStart = false;
    // Run: PollTimer and CheckTimer on.
    bool TimersOn = false;
    // Hold and Off: PollTimer, CheckTimer, DwellTimer and DelayTimer off.
    bool TimersOff = false;
    // Off: clear PollBusy, close the port, single status panel, halt the sites, close the
    // playback recording.
    bool FullStop = false;
    // Hold and Off: estimate the position again.
    bool Reestimate = false;
    // The Run button's tag afterwards: 1 after a Run until the next Off.
    int RunTag = 0;
    // The event-log line ("Program set to Run mode\r\n", ...).
    std::string EventLine;
    bool operator==(const TModeChange&) const = default;
};

// The change for pressing `to` with the Run button's tag `runTag` (0 until the first Run
// after Off). The tag, not the mode left, tells a first Run from a return from Hold: Off then
// Hold then Run is still a first Run.
TModeChange ModeChange(Mode to, int runTag);

// The window items after the change. `mapLoaded` decides whether Off enables the site editor
// and the DF settings.
TItemStates ApplyItems(TItemStates items, Mode to, int runTag, bool mapLoaded);

// ---- status bar ------------------------------------------------------------------------------

// What a site panel shows of one site.
struct TPanelSite {
    int Bearing = -1; // 0..359, -1 up without bearing, -10 down
    int Signal = 0;
    // The last poll reported no bearing while a bearing is still shown.
    bool NoBearingReported = false;
    int MissedPolls = 0;
    // A modem site whose call is not up: it is not polled.
    bool NoLink = false;
};

enum class PanelStyle { Normal, Bold, Italic, StrikeOut };

struct TPanelLook {
    std::string Text;
    PanelStyle Style = PanelStyle::Normal;
    bool operator==(const TPanelLook&) const = default;
};

// A modem site without its call shows "No Link" (it is not polled, so it is neither down nor
// up). Otherwise the first matching state decides the style: down (bold "Down"), no bearing
// reported (italic), a missed poll (strike-out), otherwise normal. In playback every panel is
// normal and empty.
TPanelLook SitePanel(const TPanelSite& site, bool playback);

// ---- down-site sound alert --------------------------------------------------------------------

// SoundTimer's state as the check timer, the poll time-out and its own tick drive it.
class TSoundAlert {
public:
    bool SOUNDALERT = true;
    int ONESOUNDINTERVAL = 10000;
    int TWOSOUNDINTERVAL = 10000;
    std::string ONEDOWNSOUND;
    std::string TWODOWNSOUND;

    // CheckTimer's tick (and a poll time-out that declared a site down): with the alert on,
    // the timer gets the interval for the number of sites down (unchanged when none is down)
    // and runs. True when the timer must be started afresh: it was stopped or its interval
    // changed. A running timer whose interval stays is left running, or a check every second
    // would keep a ten-second alert from ever sounding.
    bool Start(int sitesDown);
    // SoundTimer's tick: the wave file to play now, if any; with no site down the timer stops.
    std::optional<std::string> Tick(int sitesDown);

    bool Active() const { return active_; }
    int Interval() const { return interval_; }

private:
    bool active_ = false;
    int interval_ = 1000;
};

// ---- texts ------------------------------------------------------------------------------------

// The clock: a blank, the date in the user's short form, a blank, the time in the long form,
// a blank.
QString ClockText(const QDateTime& now);
// The position under the mouse: empty beyond 90 degrees of latitude, else a blank, the
// latitude, two blanks, the longitude and a blank, in the decimal-minutes form when asked.
std::string PositionText(geo::TLocation where, bool decimalMinutes);

} // namespace cycle
