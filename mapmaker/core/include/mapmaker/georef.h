#pragma once
// The map maker's georeference: a picture taken as linear in longitude across
// and in latitude down (no rotation, no projection), fixed by two points of
// known position, and extrapolated to the picture's four edges, which become
// the map file's trailer.
#include "geo/latlong.h"
#include "geo/mapfile.h"

#include <QString>

#include <optional>
#include <string>

namespace mapmaker {

// A fixed point: where it was clicked (picture pixels) and its position.
struct FixedPoint {
    int column = 0;
    int row = 0;
    geo::TLocation location;
};

struct Georeference {
    double xScale = 0;   // degrees of longitude per pixel column
    double yScale = 0;   // degrees of latitude per pixel row (negative north-up)
    double xOrigin = 0;  // longitude at pixel column 0
    double yOrigin = 0;  // latitude at pixel row 0
    geo::MAPCOORD edges; // left, bottom, right, top

    // The readout is on while the x scale is not 0.
    bool readoutOn() const { return xScale != 0; }
    // Position of a pixel position (unrounded picture coordinates).
    double longitudeAt(double column) const { return column * xScale + xOrigin; }
    double latitudeAt(double row) const { return row * yScale + yOrigin; }
};

// The georeference from two points on a width x height picture. Two points in
// the same pixel column or row give no scales, two at the same longitude or
// latitude a map without extent: nothing, and error says why.
std::optional<Georeference> georeferenceFromTwoPoints(const FixedPoint& p1, const FixedPoint& p2,
                                                      int width, int height,
                                                      QString* error = nullptr);

// The position readout: the latitude text, two blanks, the longitude text
// (Windows-1252), in the decimal-minutes form when asked.
std::string positionText(const Georeference& g, double column, double row, bool decimalMinutes);

} // namespace mapmaker

namespace mapmaker {

// What the point dialog holds for one axis: the direction box's item (-1
// none, 0 "N"/"E", 1 "S"/"W"), whole degrees, minutes and seconds.
struct AngleEntry {
    int direction = -1;
    int degrees = 0;
    double minutes = 0;
    double seconds = 0;
};

// The dialog's values as a position. In the seconds layout the minutes are
// truncated and the seconds taken as they are; in the minutes layout the
// (decimal) minutes are split into whole minutes and seconds, and the
// position is marked for the decimal-minutes form. An unselected direction
// counts as north or east.
geo::TLocation locationFromEntry(const AngleEntry& latitude, const AngleEntry& longitude,
                                 bool minutesLayout);

} // namespace mapmaker
