#pragma once
// TSite: one direction-finding site of the tracking console. A DF unit at a fixed position
// with an optional receiver beside it, reached over the console's serial line, through a
// dial-up modem, or over TCP through a site server. The object holds the site's
// configuration, its last bearing and the state of its bearing line on the map, draws its
// marker and line, and owns the site's network link while the site is networked.
//
// Bearing doubles as the up/down state: 0..359 a bearing, -1 up without a bearing,
// kSiteDownBearing (-10) declared down.
//
// Network link (while IPEnabled): a TZSocket bound to the site, a locked queue of command
// copies fed to the socket one command at a time, and a private message window through which
// the link asks the site to send the next command. The link waits for the answer or the
// command's time-out with a timer, so every networked site shares the window's thread and
// event loop: a console with hundreds of sites has no thread per site. Replies are cut from the
// byte stream by the site's own frame assembler (E0 starts, FD ends, 1023 bytes at most), so
// chunks from different servers never mix.
//
// Everything here runs on the user-interface thread; commands may be queued from any thread.
#include "geo/latlong.h"
#include "geo/maptransform.h"
#include "pollcom/pollsites.h"
#include "pollcom/sinks.h"
#include "sites/sitegps.h"
#include "transport/comcommand.h"

#include "dfproto/frame.h"
#include "platform/messagewindow.h"

#include <QColor>
#include <QRect>
#include <QRegion>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPainter;
class QTimer;

namespace transport {
class TZSocket;
}

namespace sites {

using pollcom::TSerialCommand;

// ---- colours ---------------------------------------------------------------------------------

// A colour in the 0x00BBGGRR encoding of the configuration file.
using TColor = std::uint32_t;

struct TColourName {
    const char* Name;
    TColor Value;
};
// The twelve site colours, in the order of the colour boxes of the site editor and the
// Options dialog.
inline constexpr std::array<TColourName, 12> kSiteColours{{
    {"Black", 0x000000},
    {"Red", 0x0000FF},
    {"Blue", 0xFF0000},
    {"Green", 0x008000},
    {"Maroon", 0x000080},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Purple", 0x800080},
    {"Navy", 0x800000},
    {"Gray", 0x808080},
    {"Aqua", 0xFFFF00},
    {"Teal", 0x808000},
}};
inline constexpr TColor kBlack = 0x000000;
inline constexpr TColor kGray = 0x808080;
inline constexpr TColor kLime = 0x00FF00;

// The colour of one of the twelve names, spelt exactly as in the table ("navy" is no colour),
// or nothing.
std::optional<TColor> ColourFromName(std::string_view name);
// Index of the colour in kSiteColours, or -1.
int ColourIndex(TColor colour);
QColor ToQColor(TColor colour);

// ---- the site ----------------------------------------------------------------------------------

enum class TDisplayState : int { None = 0, Dimmed = 1, Fresh = 2 };

// Receiver kinds (the item order of the site editor's "Receiver" group).
enum TRXType : int { rxNone = 0, rxICOM = 1, rxAOR5000 = 2, rxAOR8600 = 3 };

inline constexpr int kNoBearing = -1;
inline constexpr int kDownBearing = pollcom::kSiteDownBearing;

// Socket time-out of a network site's link, seconds (the name look-up and the connect).
inline constexpr int kLinkTimeoutSeconds = 30;
// Largest read per data notification of the link.
inline constexpr int kLinkReadSize = 100;

class TSite;

// What every site reaches outside itself; the site collection fills one for all its sites.
// Every member may be empty: a site on its own (tests) then tells nobody.
struct TSiteServices {
    // The main window's message window: WM_NO_BEARING, WM_NEW_BEARING, WM_DF_PANEL,
    // WM_DF_PARAMS, WM_RX_FREQUENCY go there with the site's Id() as the first parameter.
    platform::WindowHandle MainWindow;
    // The communications view (frames sent and received over the link).
    pollcom::TCommViewSink* CommView = nullptr;
    // The status bar is to be repainted.
    std::function<void()> OnStatusBarChanged;
    // What the site's own panel of the status bar shows has changed (its bearing, down, up, its
    // GPS state); when empty, the status bar is repainted as a whole.
    std::function<void(const TSite&)> OnSitePanelChanged;
    // Data is waiting on the site's link: the collection reads it a moment later together with
    // every other link's (TSite::ReadWaiting), so that one wake-up serves them all; a site
    // server passes a unit's answer on as it comes over the serial line, a byte every few
    // milliseconds. When empty, the site reads at once.
    std::function<void(TSite&)> OnDataWaiting;
    // A networked site reported firmware 4.23 or later: the console requests its parameters.
    std::function<void(TSite&)> OnRequestParameters;
    // Site names are drawn beside the markers and at the far ends of the bearing lines (the
    // repaint areas then hold them too).
    bool ShowNames = false;
    // An event-log line (the text carries its own CR LF).
    std::function<void(const std::string& text)> WriteEvent;
    // A site that moves reported a new position (the site's Location is the new one; `from`
    // the old one), or its GPS state changed.
    std::function<void(TSite&, const geo::TLocation& from)> OnMoved;
    std::function<void(TSite&)> OnGpsState;
};

// Nobody to answer the reconnect question (no display): a dropped link is tried again by
// itself, first this long after the drop, then after twice the last wait, at most kRetryMaxMs.
inline constexpr int kRetryFirstMs = 2000;
inline constexpr int kRetryMaxMs = 60000;

class TSite : public pollcom::TPollSite {
public:
    // Defaults of the site model; the location as given. BearingTime is stamped now.
    explicit TSite(const geo::TLocation& where = geo::TLocation());
    ~TSite() override;
    TSite(const TSite&) = delete;
    TSite& operator=(const TSite&) = delete;

    // A number no other site of this run has: the first parameter of the site's messages.
    std::uint32_t Id() const { return id_; }
    void SetServices(const TSiteServices* services) { services_ = services; }

    // ---- configuration ----------------------------------------------------------------------
    const std::string& Name() const override { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    std::uint8_t DFAddress() const override { return dfAddress_; }
    void SetDFAddress(std::uint8_t a) { dfAddress_ = a; }
    // 0: no receiver to command.
    std::uint8_t RXAddress() const override { return rxAddress_; }
    void SetRXAddress(std::uint8_t a) { rxAddress_ = a; }
    int RXType() const { return rxType_; }
    void SetRXType(int type) { rxType_ = type; }
    const geo::TLocation& Location() const { return location_; }
    void SetLocation(const geo::TLocation& where) { location_ = where; }
    std::int32_t Calibration() const { return calibration_; }
    void SetCalibration(std::int32_t c) { calibration_ = c; }
    TColor Colour() const { return colour_; }
    // The colour of marker and line (brush and pen).
    void SetColour(TColor colour);
    int LineWidth() const { return lineWidth_; }
    void SetLineWidth(int width);
    int MarkerSize() const { return markerSize_; }
    void SetMarkerSize(int size) { markerSize_ = size; }
    bool IPEnabled() const override { return ipEnabled_; }
    // Reading prefers the socket's value, then the stored text. Setting also sets the
    // socket's remote address / port when the socket exists.
    std::string IPAddress() const;
    void SetIPAddress(std::string address);
    std::string IPPort() const;
    void SetIPPort(std::string port);
    const std::string& URL() const { return url_; }
    void SetURL(std::string url) { url_ = std::move(url); }
    bool URLEnabled() const { return urlEnabled_; }
    void SetURLEnabled(bool on) { urlEnabled_ = on; }
    bool ModemEnabled() const override { return modemEnabled_; }
    void SetModemEnabled(bool on) { modemEnabled_ = on; }
    // Set by the modem connection while the site's modem link is up.
    bool ModemReady() const override { return modemReady_; }
    void SetModemReady(bool on) { modemReady_ = on; }
    const std::string& PhoneNumber() const { return phoneNumber_; }
    void SetPhoneNumber(std::string number) { phoneNumber_ = std::move(number); }

    // ---- a site that moves (sitegps.cpp) --------------------------------------------------------
    // "host:port" of the gpsd that reports the site's position; empty: the site stays where
    // Location says. Changing it while the feed runs starts the feed again at the new address.
    const std::string& Gpsd() const { return gpsd_; }
    void SetGpsd(std::string address);
    // Starts the feed when Gpsd is set (nothing when it runs already); StopGps ends it.
    void StartGps();
    void StopGps();
    // Off for a site with a fixed position, and for a site whose feed is not started.
    TGpsState GpsState() const;
    // The site's position can be used for its bearings now: always for a fixed site; for one
    // with Gpsd, while gpsd reports a current fix.
    bool PositionCurrent() const;
    // Where the site was at `tick` (platform::tickCount): a fixed site's Location; for a site
    // that moved, the position from its track (see TPositionTrack::At), or nothing when no
    // reported position is near enough in time. The tracker and the fix place bearings with it.
    std::optional<geo::TLocation> PositionAt(std::uint32_t tick) const;
    // The site was at `where` at `tick` (from gpsd, or a replayed recording): kept in the
    // track; Location becomes it and the services hear of the move.
    void MoveTo(std::uint32_t tick, const geo::TLocation& where);
    const TPositionTrack& Track() const { return track_; }
    // Where the last bearing was measured from (the line starts there), when the site moved.
    const std::optional<geo::TLocation>& BearingOrigin() const { return bearingOrigin_; }

    // ---- run-time state -----------------------------------------------------------------------
    int Bearing() const override { return bearing_; }
    int Signal() const { return signal_; }
    void SetSignal(int s) { signal_ = s; }
    std::uint32_t BearingTime() const { return bearingTime_; }
    void SetBearingTime(std::uint32_t tick) { bearingTime_ = tick; }
    TDisplayState DisplayState() const { return displayState_; }
    // Stores it; None also drops the bearing (-1).
    void SetDisplayState(TDisplayState state);
    bool NoBearing() const { return noBearing_; }
    void SetNoBearing(bool on) { noBearing_ = on; }
    int MissedPolls() const override { return missedPolls_; }
    void SetMissedPolls(int count) override { missedPolls_ = count; }
    const std::string& HWVersion() const { return hwVersion_; }
    void SetHWVersion(std::string v) { hwVersion_ = std::move(v); }
    const std::string& SWVersion() const override { return swVersion_; }
    void SetSWVersion(std::string v) { swVersion_ = std::move(v); }
    // A receiver that can confirm a frequency: a receiver type other than "None" and an
    // address to reach it at.
    bool HasReceiver() const { return rxType_ != rxNone && rxAddress_ != 0; }
    bool FrequencyConfirmed() const { return frequencyConfirmed_; }
    // Clearing also clears CheckCount.
    void SetFrequencyConfirmed(bool on);
    // Left out of the fix as a bad bearing: its line is drawn dashed.
    bool Rejected() const { return rejected_; }
    void SetRejected(bool on) { rejected_ = on; }
    // Frequency checks sent since the frequency was last confirmed (network sites).
    int CheckCount() const { return checkCount_; }
    void SetCheckCount(int n) { checkCount_ = n; }
    // The site was tuned to a new frequency while the poll engine had started `pollCycles`
    // cycles. Until the change has taken effect, the bearings it reports are still the old
    // channel's: a site with a receiver is on the new channel once the receiver has confirmed
    // the frequency, one without once the poll cycle under way at the change has passed (its
    // replies may have been measured before the change; the next cycle's polls go out after
    // it).
    // Tuning again to the same frequency is no change.
    void ChannelChanged(std::uint64_t pollCycles) {
        channelChangedAt_ = pollCycles;
        confirmedSinceChange_ = false;
    }
    bool OnNewChannel(std::uint64_t pollCycles) const {
        if (!channelChangedAt_)
            return true; // never tuned: nothing to wait for
        if (HasReceiver())
            return confirmedSinceChange_;
        return pollCycles > *channelChangedAt_;
    }

    int ScreenX() const { return screenX_; }
    int ScreenY() const { return screenY_; }
    // Right and bottom exclusive.
    const QRect& MarkerRect() const { return markerRect_; }
    int LineEndX() const { return lineEndX_; }
    int LineEndY() const { return lineEndY_; }

    // The last reply bytes that went to the main window with a message (sender's address
    // first): panel settings (WM_DF_PANEL), parameter settings (WM_DF_PARAMS), and the
    // receiver's frequency report (WM_RX_FREQUENCY) with its frequency in hertz.
    const dfproto::Bytes& LastPanelFrame() const { return lastPanel_; }
    const dfproto::Bytes& LastParamFrame() const { return lastParams_; }
    const dfproto::Bytes& LastFrequencyFrame() const { return lastFrequency_; }
    std::uint64_t LastFrequencyHz() const { return lastFrequencyHz_; }
    void SetLastFrequency(dfproto::Bytes frame, std::uint64_t hz) {
        lastFrequency_ = std::move(frame);
        lastFrequencyHz_ = hz;
    }

    // ---- map and drawing ----------------------------------------------------------------------
    // Screen position and marker from the site's location.
    void LocateSite(const geo::TMapTransform& map);
    // Marker, and the bearing line when showBearing and a line is shown (dashed while
    // Rejected); with ShowNames the name beside the marker and at the line's far end.
    void PaintSite(QPainter& canvas, bool showBearing) const;
    // Stores the bearing; for a bearing of 0 or more: BearingTime = now, Fresh, and the line
    // end at the edge of the map picture.
    void SetBearingLine(int bearing, const geo::TMapTransform& map);
    // The line end for the current bearing on a new map or zoom; the bearing's age and display
    // state stay as they are. A negative bearing has no line on the new map.
    void RelocateBearingLine(const geo::TMapTransform& map);
    // Bearing -1, no line end.
    void ClearBearing();
    void MarkDown() override;
    void MarkUp();
    // True unless the site has an AOR 5000 receiver and a DF firmware older than 4.23.
    bool FirmwareSupportsReceiver() const;

    // Repaint areas, in map-control pixels: the marker rectangle enlarged by 2 pixels on every
    // side; the band around the line from the site to its end, widened by the line width plus
    // 4 pixels on each side (empty when there is no line end). With ShowNames the name's box
    // beside the marker, and the one at the line's end, are part of them.
    QRect MarkerArea() const;
    QRegion LineArea() const;
    // The boxes the name is drawn in: right of the marker, and inside the line's far end
    // (towards the site); empty rectangles for an empty name or no line end.
    QRect MarkerNameBox() const;
    QRect LineNameBox() const;

    // The line end for a bearing, in degrees (latitude, longitude), from the site's position
    // and the map's edges; nothing for a bearing outside 0..359.
    struct LineEnd {
        double Latitude;
        double Longitude;
    };
    static std::optional<LineEnd> BearingLineEnd(int bearing, double lat0, double lon0, double x1,
                                                 double y1, double x2, double y2);

    // ---- network link -------------------------------------------------------------------------
    // On: queue and socket (remote address and port from IPAddress / IPPort when not empty).
    // Off: stops the link, frees socket and queue. Either sets IPEnabled.
    void SetNetworkEnabled(bool on);
    // Starts the link when the socket exists and is closed (resolving URL first when
    // URLEnabled).
    void ConnectLink();
    // Closes the socket, stops the link, drops every queued command.
    void CloseLink();
    // A copy at the end of the link's queue when the socket is connected.
    bool QueueNetworkCommand(const TSerialCommand& command) override;

    // The socket, or null while not networked.
    transport::TZSocket* Socket() const;
    // Commands waiting in the link's queue (the one on its way included).
    std::size_t QueuedCount() const;
    // The link serves its queue (started and not suspended).
    bool LinkRunning() const;

    // One complete frame received over the link (sender's address first), as the link's frame
    // assembler hands it on.
    void HandleNetworkFrame(const dfproto::Bytes& frame);
    // Reads what waits on the link and hands its frames on, when a data notification went to
    // OnDataWaiting (and the link still has the socket that told). True when one had.
    bool ReadWaiting();
    bool DataWaiting() const { return waitingSocket_ != nullptr; }

private:
    class Link;

    void BindSocket();
    void StartLink();
    void SendNextCommand();
    void LinkFailed();
    void OnConnect();
    void OnClose();
    void OnError(int error, const std::string& text);
    void OnTimeout();
    void OnNameResolved();
    void OnDataAvailable();
    void ReadLink();
    void Reconnect(bool freshSocket);
    // The link failed while nobody can answer: marked down, and tried again after the next
    // wait of the back-off (one attempt pending at a time). Each change of the link's state is
    // told on standard error and in the event log.
    void RetryLater(bool freshSocket);
    void TellLinkState(const std::string& text) const;
    QPoint LineStart() const;
    void PostMain(unsigned msg) const;
    void StatusBarChanged() const;

    std::uint32_t id_;
    const TSiteServices* services_ = nullptr;
    std::unique_ptr<QTimer> retryTimer_;
    int retryDelayMs_ = 0; // the last wait of the back-off; 0 while the link is fine
    bool retryFresh_ = false;

    std::string name_;
    bool enabled_ = true;
    std::uint8_t dfAddress_ = 1;
    std::uint8_t rxAddress_ = 0;
    int rxType_ = rxICOM;
    geo::TLocation location_;
    std::int32_t calibration_ = 0;
    TColor colour_ = kBlack;
    int lineWidth_ = 4;
    int markerSize_ = 10;
    bool ipEnabled_ = false;
    std::string ipAddress_;
    std::string ipPort_;
    std::string url_;
    bool urlEnabled_ = false;
    bool modemEnabled_ = false;
    bool modemReady_ = false;
    std::string phoneNumber_;
    std::string gpsd_;
    std::unique_ptr<TGpsdFeed> gps_;
    TPositionTrack track_;
    std::optional<geo::TLocation> bearingOrigin_;
    int lineStartX_ = -1;
    int lineStartY_ = -1;

    int bearing_ = kNoBearing;
    int signal_ = -1;
    std::uint32_t bearingTime_ = 0;
    TDisplayState displayState_ = TDisplayState::None;
    bool noBearing_ = true;
    int missedPolls_ = 0;
    std::string hwVersion_;
    std::string swVersion_;
    bool frequencyConfirmed_ = false;
    int checkCount_ = 0;
    std::optional<std::uint64_t> channelChangedAt_;
    bool confirmedSinceChange_ = false;
    bool rejected_ = false;
    int screenX_ = 0;
    int screenY_ = 0;
    QRect markerRect_;
    int lineEndX_ = -1;
    int lineEndY_ = -1;
    dfproto::Bytes lastPanel_, lastParams_, lastFrequency_;
    std::uint64_t lastFrequencyHz_ = 0;

    std::unique_ptr<Link> link_;
    const void* waitingSocket_ = nullptr; // told of data, to be read by ReadWaiting
    bool lastReadFull_ = false;           // the last read filled its buffer
    platform::MessageWindow window_;
};

} // namespace sites
