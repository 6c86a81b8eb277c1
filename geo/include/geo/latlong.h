#pragma once
// Geographic positions as the operator reads them: a latitude and a longitude,
// each held as whole degrees, whole minutes and decimal seconds plus a
// hemisphere flag, converted to and from signed decimal degrees (north and
// east positive) and written as Windows-1252 byte strings:
//
//   latitude, seconds form          N34\xB0 05' 12.3"
//   longitude, seconds form         W 117\xB0 09' 51.0"
//   either, decimal-minutes form    N34\xB0 05.206'
//
// The degree sign is the single byte 0xB0; numbers use the user's decimal
// separator (platform::UserLocale). Rounding is that of the number pattern
// only: no carry into minutes or degrees, so 59.96 seconds read "60.0".
//
// Values are not range checked: 95 degrees of latitude is held and shown as
// such; range checks belong to the entry dialogs.
#include <stdexcept>
#include <string>
#include <string_view>

namespace geo {

// The error of a numeric conversion while reading a position text.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An unsigned angle.
struct TDegMinSec {
    int Degrees = 0;    // whole degrees of the magnitude
    int Minutes = 0;    // whole minutes, 0..59
    double Seconds = 0; // decimal seconds, [0, 60) as computed
    // Text form only: false = degrees/minutes/seconds, true = degrees and
    // decimal minutes. Never changes the value.
    bool DecimalMinutes = false;

    // Splits a magnitude |degrees| into the fields; DecimalMinutes = false.
    void SetMagnitude(double degrees);
    // Degrees + Minutes/60 + Seconds/3600.
    double Magnitude() const;
    // The angle text in the form DecimalMinutes chooses, without hemisphere.
    std::string AngleText() const;
    // Reads the seconds form of an angle text ("34\xB0 05' 12.3\"");
    // DecimalMinutes = false. Throws EConvertError; on error the fields are
    // unchanged.
    void AngleFromText(std::string_view text);
};

struct TLatitude : TDegMinSec {
    bool South = false;

    explicit TLatitude(bool south = false) : South(south) {}

    void FromDegrees(double degrees);
    double ToDegrees() const;
    // "N" or "S" immediately followed by the angle text.
    std::string ToText() const;
    // First character "N" is north, any other is south; the rest is the
    // seconds form of the angle text. Throws EConvertError (value unchanged).
    void FromText(std::string_view text);

    static TLatitude fromDegrees(double degrees) {
        TLatitude v;
        v.FromDegrees(degrees);
        return v;
    }
};

struct TLongitude : TDegMinSec {
    bool West = true;

    explicit TLongitude(bool west = true) : West(west) {}

    void FromDegrees(double degrees);
    double ToDegrees() const;
    // "E " or "W " (letter and one space) followed by the angle text.
    std::string ToText() const;
    // First character "W" is west, any other is east. Throws EConvertError.
    void FromText(std::string_view text);

    static TLongitude fromDegrees(double degrees) {
        TLongitude v;
        v.FromDegrees(degrees);
        return v;
    }
};

struct TLocation {
    TLatitude Latitude{false};
    TLongitude Longitude{true};

    TLocation() = default;
    TLocation(const TLatitude& lat, const TLongitude& lon) : Latitude(lat), Longitude(lon) {}

    // From signed decimal degrees (north and east positive).
    static TLocation fromDegrees(double latitude, double longitude) {
        return TLocation(TLatitude::fromDegrees(latitude), TLongitude::fromDegrees(longitude));
    }
    // Sets the text form of both parts.
    void SetDecimalMinutes(bool on) {
        Latitude.DecimalMinutes = on;
        Longitude.DecimalMinutes = on;
    }
};

} // namespace geo
