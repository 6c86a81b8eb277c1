#include "dialogs/siteeditrules.h"

#include "sites/sitegps.h"
#include "sites/sites.h"

#include <QStringList>

#include <cmath>
#include <set>

namespace dialogs::siteedit {

AddressLists BuildAddressLists(const sites::TSites& sites, const sites::TSite* shown,
                               std::uint8_t ownDF, std::uint8_t ownRX) {
    std::set<int> used;
    for (const auto& s : sites.Sites()) {
        if (s.get() == shown)
            continue;
        used.insert(s->DFAddress());
        used.insert(s->RXAddress());
    }
    AddressLists out;
    out.rx.push_back(0);
    // The site's own addresses are always in their lists, whatever else uses them: a box that
    // cannot show a site's address would change it when the tab is applied. A receiver (an AOR
    // behind DF address 60 or above, or an ICOM set so) may answer above 7F.
    for (int a = 1; a <= 0xFF; ++a) {
        const bool free = a <= 0x7F && !used.count(a);
        if (a == ownDF || (free && a != ownRX))
            out.df.push_back(static_cast<std::uint8_t>(a));
        if (a == ownRX || (free && a != ownDF))
            out.rx.push_back(static_cast<std::uint8_t>(a));
    }
    return out;
}

QString AddressText(std::uint8_t address) {
    if (address == 0)
        return QStringLiteral("None");
    return QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
}

double FirmwareVersion(const std::string& swVersion) {
    bool ok = false;
    const double v = QString::fromStdString(swVersion).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) && v > 0 ? v : 0;
}

bool AllReceiversOffered(double version) {
    // 4.23 read as a number may fall a hair below 4.23.
    return version == 0 || version >= 4.23 - 1e-9;
}

std::optional<PositionError> CheckCoordinate(bool latitude, double degrees, double minutes,
                                             double seconds, bool decimalMinutes) {
    if (degrees > (latitude ? 90 : 180))
        return PositionError{PositionField::Degrees,
                             latitude ? "Entered latitude is greater than 90 degrees."
                                      : "Entered longitude is greater than 180 degrees."};
    if (minutes >= 60)
        return PositionError{PositionField::Minutes,
                             "Entered minute value is greater than 60 minutes."};
    if (!decimalMinutes && seconds >= 60)
        return PositionError{PositionField::Seconds,
                             "Entered second value is greater than 60 seconds."};
    return std::nullopt;
}

geo::TDegMinSec BuildCoordinate(double degrees, double minutes, double seconds,
                                bool decimalMinutes) {
    geo::TDegMinSec c;
    c.Degrees = static_cast<int>(degrees);
    if (decimalMinutes) {
        c.Minutes = static_cast<int>(std::floor(minutes));
        c.Seconds = (minutes - c.Minutes) * 60;
    } else {
        c.Minutes = static_cast<int>(minutes);
        c.Seconds = seconds;
    }
    return c;
}

CoordinateTexts ShowCoordinate(const geo::TDegMinSec& c, bool latitude, bool decimalMinutes) {
    CoordinateTexts t;
    t.degrees = QStringLiteral("%1").arg(c.Degrees, latitude ? 2 : 3, 10, QLatin1Char('0'));
    if (decimalMinutes) {
        t.minutes =
            QStringLiteral("%1").arg(c.Minutes + c.Seconds / 60, 6, 'f', 3, QLatin1Char('0'));
    } else {
        t.minutes = QStringLiteral("%1").arg(c.Minutes, 2, 10, QLatin1Char('0'));
        t.seconds = QStringLiteral("%1").arg(c.Seconds, 4, 'f', 1, QLatin1Char('0'));
    }
    return t;
}

std::optional<TabRefusal> CheckTab(const TabFields& f) {
    if (f.ipEnabled && !f.urlChosen && f.ipAddress.empty())
        return TabRefusal{"IP Address Error", "You must enter an IP address.",
                          TabFocus::IPAddrEdit};
    if (f.ipEnabled && f.urlChosen && f.url.empty())
        return TabRefusal{"URL Error", "You must enter an URL.", TabFocus::URLEdit};
    if (f.ipEnabled && f.port.empty())
        return TabRefusal{"IP Address Error", "You must enter an IP port number.",
                          TabFocus::PortEdit};
    if (f.modemEnabled && f.phoneNumber.empty())
        return TabRefusal{"Modem Setup Error", "You must enter an Phone Number.",
                          TabFocus::PhoneNoEdit};
    if (!f.gpsd.empty() && !sites::ParseGpsdAddress(f.gpsd))
        return TabRefusal{"GPS Error",
                          "Enter gpsd's address as host:port (for example localhost:2947), or "
                          "leave it empty for a fixed position.",
                          TabFocus::GpsdEdit};
    return std::nullopt;
}

bool AddressKeyAllowed(QChar c) {
    // The keys below the digits (space, control and navigation keys) go in; what they leave
    // is checked when the box is left.
    return (c >= u'0' && c <= u'9') || c == u'.' || c.unicode() <= 0x20 || c.unicode() == 0x7F;
}

bool ValidDottedAddress(const QString& text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

QString ProposedName(int tabCount) {
    return QStringLiteral("Site %1").arg(tabCount + 1);
}

} // namespace dialogs::siteedit
