#pragma once
// The rules of the site editor without its window: the address lists, the receiver choices a
// DF firmware allows, the position entry checks and texts, the checks made before a tab's
// values are applied, and the dotted-address key filter and check.
#include "geo/latlong.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sites {
class TSite;
class TSites;
} // namespace sites

namespace dialogs::siteedit {

// ---- address lists ------------------------------------------------------------------------------

// The free addresses 01..7F: none used as DF or receiver address by any site but `shown`.
// Each list holds the shown site's own address in numeric order, even when it is above 7F or
// used elsewhere.
struct AddressLists {
    std::vector<std::uint8_t> df; // the free ones less the shown RX, and the shown DF address
    std::vector<std::uint8_t> rx; // 0 ("None"), the free ones less the DF, and the shown RX
};
// The lists for the site being edited, with its current (possibly not yet applied) addresses.
AddressLists BuildAddressLists(const sites::TSites& sites, const sites::TSite* shown,
                               std::uint8_t ownDF, std::uint8_t ownRX);
// "01".."7F"; "None" for 0.
QString AddressText(std::uint8_t address);

// ---- receiver rules -----------------------------------------------------------------------------

// The site's firmware version as a number; 0 when unknown or not a number.
double FirmwareVersion(const std::string& swVersion);
// True when every receiver type may be chosen (4.23 or later, or unknown); otherwise only
// "None" and "ICOM", and the site is switched to ICOM.
bool AllReceiversOffered(double version);
// The receiver address an AOR receiver behind the DF unit answers on.
inline std::uint8_t AorAddress(std::uint8_t df) {
    return static_cast<std::uint8_t>(df + 0x20);
}

// ---- position entry -----------------------------------------------------------------------------

inline constexpr const char* kPositionErrorCaption = "Latitude Error";
enum class PositionField { Degrees, Minutes, Seconds };
struct PositionError {
    PositionField field;
    const char* text;
};
// The entered degrees, minutes and (seconds layout only) seconds of one coordinate, checked in
// that order: nothing when they may be applied.
std::optional<PositionError> CheckCoordinate(bool latitude, double degrees, double minutes,
                                             double seconds, bool decimalMinutes);
// The coordinate built from the entry; in the decimal-minutes layout the minutes' fraction
// becomes the seconds.
geo::TDegMinSec BuildCoordinate(double degrees, double minutes, double seconds,
                                bool decimalMinutes);

// The texts the position boxes show for a coordinate.
struct CoordinateTexts {
    QString degrees, minutes, seconds; // seconds empty in the decimal-minutes layout
};
CoordinateTexts ShowCoordinate(const geo::TDegMinSec& c, bool latitude, bool decimalMinutes);

// ---- leaving a tab ------------------------------------------------------------------------------

enum class TabFocus { IPAddrEdit, URLEdit, PortEdit, PhoneNoEdit, GpsdEdit };
struct TabFields {
    bool ipEnabled = false;
    bool urlChosen = false;
    std::string ipAddress, url, port;
    bool modemEnabled = false;
    std::string phoneNumber;
    std::string gpsd; // empty: a fixed position; else host:port of gpsd
};
struct TabRefusal {
    const char* caption;
    const char* text;
    TabFocus focus;
};
// The first check the tab fails, or nothing.
std::optional<TabRefusal> CheckTab(const TabFields& f);

// ---- the dotted address box ---------------------------------------------------------------------

inline constexpr const char* kKeyErrorCaption = "Data Entry Error";
inline constexpr const char* kKeyErrorText = "You must enter only numbers in this box";
inline constexpr const char* kBadAddressCaption = "Bad IP Address";
inline constexpr const char* kBadAddressText = "Entered IP address is not a valid address";
// Digits, "." and the keys below them (space, control characters) go in; anything else is
// refused with the message.
bool AddressKeyAllowed(QChar c);
// Exactly three dots; each part one to three digits with a value of at most 255 (a space
// makes no number).
bool ValidDottedAddress(const QString& text);

// ---- names --------------------------------------------------------------------------------------

// The name proposed for a new site: "Site " and the number of tabs + 1.
QString ProposedName(int tabCount);

} // namespace dialogs::siteedit
