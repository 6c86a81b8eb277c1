#include "cycle/operatingcycle.h"

#include "platform/userlocale.h"

#include <cmath>

namespace cycle {

TModeChange ModeChange(Mode to, int runTag) {
    TModeChange c;
    switch (to) {
    case Mode::Run:
        c.OpenPort = true;
        c.FullStart = runTag == 0;
        c.TimersOn = true;
        c.RunTag = 1;
        c.EventLine = "Program set to Run mode\r\n";
        break;
    case Mode::Hold:
        c.TimersOff = true;
        c.Reestimate = true;
        c.RunTag = runTag;
        c.EventLine = "Program set to Hold mode\r\n";
        break;
    case Mode::Off:
        c.TimersOff = true;
        c.FullStop = true;
        c.Reestimate = true;
        c.RunTag = 0;
        c.EventLine = "Program set to Off mode\r\n";
        break;
    }
    return c;
}

TItemStates ApplyItems(TItemStates items, Mode to, int runTag, bool mapLoaded) {
    switch (to) {
    case Mode::Run:
        if (runTag == 0) {
            items.FileManager = false;
            items.SiteEditor = false;
            items.SerialPort = false;
            items.DFSettings = false;
            items.Options = false;
            items.Calibrate = true;
            items.ModemButton = false;
        }
        items.Print = false;
        items.Playback = false;
        break;
    case Mode::Hold:
        items.Print = true;
        items.FileManager = false;
        if (runTag == 0) {
            items.SiteEditor = false;
            items.SerialPort = false;
            items.DFSettings = false;
            items.Options = false;
        }
        break;
    case Mode::Off:
        items.Print = true;
        if (mapLoaded) {
            items.SiteEditor = true;
            items.DFSettings = true;
        }
        items.Calibrate = false;
        items.Options = true;
        items.SerialPort = true;
        items.FileManager = true;
        items.Playback = true;
        items.ModemButton = true;
        break;
    }
    return items;
}

TPanelLook SitePanel(const TPanelSite& site, bool playback) {
    if (playback)
        return {};
    TPanelLook look;
    if (site.NoLink) {
        look.Text = "No Link";
        return look;
    }
    if (site.Bearing == -10) {
        look.Text = "Down";
        look.Style = PanelStyle::Bold;
        return look;
    }
    if (site.NoBearingReported)
        look.Style = PanelStyle::Italic;
    else if (site.MissedPolls > 0)
        look.Style = PanelStyle::StrikeOut;
    if (site.Bearing >= 0)
        look.Text = std::to_string(site.Bearing) + " S" + std::to_string(site.Signal);
    else if (site.Bearing == -1)
        look.Text = "Normal";
    return look;
}

bool TSoundAlert::Start(int sitesDown) {
    if (!SOUNDALERT)
        return false;
    const int before = interval_;
    if (sitesDown > 1)
        interval_ = TWOSOUNDINTERVAL;
    else if (sitesDown == 1)
        interval_ = ONESOUNDINTERVAL;
    const bool restart = !active_ || interval_ != before;
    active_ = true;
    return restart;
}

std::optional<std::string> TSoundAlert::Tick(int sitesDown) {
    if (sitesDown == 1 && !ONEDOWNSOUND.empty())
        return ONEDOWNSOUND;
    if (sitesDown > 1 && !TWODOWNSOUND.empty())
        return TWODOWNSOUND;
    if (sitesDown <= 0)
        active_ = false;
    return std::nullopt;
}

QString ClockText(const QDateTime& now) {
    return QStringLiteral(" %1 %2 ").arg(platform::UserLocale::shortDate(now.date()),
                                         platform::UserLocale::longTime(now.time()));
}

std::string PositionText(geo::TLocation where, bool decimalMinutes) {
    if (std::fabs(where.Latitude.ToDegrees()) > 90)
        return {};
    where.SetDecimalMinutes(decimalMinutes);
    return " " + where.Latitude.ToText() + "  " + where.Longitude.ToText() + " ";
}

} // namespace cycle
