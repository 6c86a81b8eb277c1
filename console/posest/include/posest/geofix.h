#pragma once
// TGeoEstimator: the transmitter position as the maximum-likelihood fix of the bearings on the
// WGS84 ellipsoid, with its 95% confidence ellipse from the Fisher information, held in
// geographic coordinates. It works beside TPosEst (which works in map pixels and stays the
// console's default) and does not depend on the map: a stretched map picture changes only how
// the result is drawn, never the result.
//
// Model: each bearing b_i (degrees clockwise from true north at the site) is the forward
// azimuth of the geodesic from the site to the transmitter plus a Gaussian error of standard
// deviation sigma. The fix maximises the likelihood, i.e. minimises sum (b_i - azi_i(P))^2,
// solved by Gauss-Newton on the tangent plane at the current point: the derivative of a
// geodesic's forward azimuth with respect to a move of its far end is 1 / m12 (m12 the reduced
// length) across the geodesic there, so each bearing contributes g = (cos azi2, -sin azi2) /
// m12 (east, north; per metre). The start is the least-squares crossing of the bearings in a
// gnomonic projection about the sites' middle (geodesics are nearly straight there).
//
// Ellipse: covariance C = sigma^2 (sum g g^T)^-1 in metres (east, north) at the fix; sigma^2 is
// the StdDev setting squared plus 1/12 deg^2 for the whole-degree reports of the DF units;
// semi-axes sqrt(5.991 lambda) for the eigenvalues lambda (95% point of chi-square, two
// degrees of freedom).
//
// Bad-bearing rejection (RejectBadBearings): while at least four bearings take part, each is
// tested against the fix of the others. Its residual e = b_i - azi_i(P_-i) is compared with
// kRejectSigmas * sqrt(sigma^2 + g_i^T C_-i g_i): the bearing's own deviation plus the
// uncertainty with which the others predict it. The worst bearing beyond its threshold is left
// out and the test repeats on the rest; the result lists every bearing with its residual,
// threshold and whether it was rejected. Candidates are ordered by the linearised deleted
// residual of the full fit (e_i / (sigma sqrt(1 - h_ii))) and the first kRejectCandidates of
// them are tested with a fix of their own, so a round costs a few fixes, not one per bearing.
// When a second bearing beyond its threshold explains the disagreement almost as well (sites
// looking along nearly one line), the worst is still left out but the fix is marked Ambiguous
// and both are named Suspect: the bearings alone cannot tell which one is bad.
#include "geo/latlong.h"
#include "geo/maptransform.h"
#include "posest/posest.h"

#include <QPolygon>
#include <QRect>

#include <span>
#include <string>
#include <vector>

class QPainter;

namespace posest {

// One bearing as the geodesic estimate sees it.
struct TGeoEntry {
    double Latitude = 0;  // of the site, signed decimal degrees
    double Longitude = 0; // of the site
    double Bearing = -1;  // degrees clockwise from true north; below 0: no bearing
    bool Enabled = true;
};

// The entries of TPosEst's list (sites, then virtual sites) for the geodesic estimate.
std::vector<TGeoEntry> GeoEntries(std::span<const TPosEntry> entries);

// What the estimate made of one entry (same index as the input).
struct TBearingFit {
    bool TakesPart = false; // enabled with a bearing
    bool Rejected = false;  // left out as a bad bearing
    bool Suspect = false;   // one of two bearings either of which may be the bad one
                            // (the rejected one and the runner-up; see Ambiguous)
    double Residual = 0;    // degrees: bearing minus the azimuth to the fix (of the others,
                            // when it was tested), wrapped to -180..180
    double Threshold = 0;   // degrees beyond which it would be (was) left out; 0: not tested
};

enum class TGeoFailure {
    None,
    TooFew,        // fewer than two bearings
    Parallel,      // no crossing (singular normal equations)
    NoConvergence, // no settled point within kMaxPasses
    AtSite,        // the fix fell on a site
    Behind,        // a bearing points away from the fix (residual of 90 degrees or more)
    OutOfRange,    // the fix lies farther than MaxRange from a site (lines that meet only on
                   // the far side of the earth, or nearly parallel ones)
};

struct TGeoFix {
    bool Valid = false;
    TGeoFailure Failure = TGeoFailure::TooFew;
    double Latitude = 0; // signed decimal degrees
    double Longitude = 0;
    // 95% ellipse: semi-axes in metres and the azimuth of the major axis in degrees clockwise
    // from north, 0 <= MajorAzimuth < 180.
    double SemiMajor = 0;
    double SemiMinor = 0;
    double MajorAzimuth = 0;
    // Covariance of the fix in square metres, east and north at the fix.
    double CovEE = 0, CovEN = 0, CovNN = 0;
    int Iterations = 0; // Gauss-Newton passes of the final fix
    int Used = 0;       // bearings in the final fix
    // A rejection whose choice was uncertain: another bearing beyond its threshold would
    // have explained the disagreement almost as well (both are marked Suspect).
    bool Ambiguous = false;
    std::vector<TBearingFit> Bearings;

    // Indices (into the input) of the rejected bearings.
    std::vector<int> RejectedIndices() const;
    geo::TLocation Location() const { return geo::TLocation::fromDegrees(Latitude, Longitude); }
};

// The event-log lines (Windows-1252, each with its CR LF) for the bearings the fix left out,
// `names` giving the entries' names in input order, e.g.
//   "Bearing 123\xB0 of North left out of the fix (off by 25.0\xB0, limit 9.6\xB0)"
// followed, for an uncertain choice, by
//   "Bad bearing uncertain: North or South"
std::vector<std::string> RejectionEventLines(const TGeoFix& fix, std::span<const std::string> names,
                                             std::span<const TGeoEntry> entries);

// A point of the ellipse outline.
struct TGeoPoint {
    double Latitude = 0;
    double Longitude = 0;
};

class TGeoEstimator {
public:
    static constexpr int kMaxPasses = 30;
    // A pass that moves the point by less than this (metres) ends the iteration.
    static constexpr double kSettled = 0.01;
    static constexpr double kChi2_95 = 5.991464547107979;
    // Variance added for bearings reported in whole degrees (deg^2).
    static constexpr double kWholeDegreeVariance = 1.0 / 12.0;
    // A bearing is left out beyond this many standard deviations of its predicted residual.
    static constexpr double kRejectSigmas = 3.0;
    static constexpr int kRejectCandidates = 4;

    double StdDev = 2.0; // assumed standard deviation of one bearing, degrees (STDDEV)
    bool WholeDegrees = true;
    bool RejectBadBearings = false;
    // A fix farther than this from any site taking part is no fix (metres). Geodesics that
    // diverge from their sites still meet, some 10 000 km away; no DF bearing reaches there.
    double MaxRange = 1000e3;
    // A rejection is reported Ambiguous when the runner-up is beyond its threshold too and
    // their squared standardised residuals differ by less than this (a likelihood ratio
    // below exp(margin / 2), about 7 : 1).
    double AmbiguityMargin = 4.0;

    // The standard deviation the ellipse and the rejection work with, degrees.
    double EffectiveSigma() const;

    TGeoFix Estimate(std::span<const TGeoEntry> entries) const;
};

// The outline of the 95% ellipse as `points` geographic points (the first repeated at the
// end), each at its distance and azimuth from the fix along a geodesic. Empty when not Valid.
std::vector<TGeoPoint> EllipseOutline(const TGeoFix& fix, int points = 73);

// The 95% ellipse of a position's covariance (east, north; m^2): the semi-axes in metres and
// the azimuth of the major axis in degrees clockwise from north, from 0 up to 180.
struct TEllipse95 {
    double SemiMajor = 0, SemiMinor = 0, MajorAzimuth = 0;
};
TEllipse95 Ellipse95(double covEE, double covEN, double covNN);
// The same outline through the map transform, in map-control pixels.
QPolygon EllipsePixels(const TGeoFix& fix, const geo::TMapTransform& map, int points = 73);

// Drawing on the site overlay, as TPosEst draws its own: a black 16 x 16 square at the fix
// with its latitude and longitude below it (decimal minutes when chosen), and the ellipse
// outline with a black pen of width 3 when both of its axes on the map exceed 5 pixels.
void PaintGeoFix(QPainter& canvas, const geo::TMapTransform& map, const TGeoFix& fix,
                 bool decimalMinutes, bool showPosition = true, bool showEllipse = true);
// What PaintGeoFix covers (marker, text, ellipse with its pen), for repaint requests.
QRect GeoFixArea(const geo::TMapTransform& map, const TGeoFix& fix, bool decimalMinutes);

} // namespace posest
