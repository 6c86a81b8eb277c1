#pragma once
// TSites: the console's set of sites and, at the same time, the drawing layer over the map
// picture. It looks sites up by name and address for the poll engine, turns decoded replies
// into changes of the site model, expires old bearings, triggers the position estimate, paints
// markers, bearing lines, the estimate and its ellipse over the map, and reads and writes the
// site list in the configuration file.
//
// Drawing: the layer has no window of its own. The map control calls Paint with its painter
// (in map-control pixels, the coordinates of the map transform); the layer asks for repaints
// through OnRepaint with regions in the same coordinates. Paint order: sites in list order,
// then virtual sites, then the ellipse, then the position marker and its text; later items
// are drawn over earlier ones.
//
// The list order is the configuration order and decides which site wins a tie in every
// search (the first match). All operations run on the user-interface thread.
//
// Wiring in the main window:
//   map->SetOverlayPainter([&](QPainter& p, const QRect&) { sites.Paint(p); });
//   sites.OnRepaint = [map](const QRegion& r) { map->update(r); };
//   connect(mapView, &TMapView::mapChanged, [&] { sites.SetMap(&map->Transform()); });
//   sites.SetMainWindow(engine.MainMessages.handle()); sites.Engine = &engine;
// The site messages (WM_NO_BEARING, WM_NEW_BEARING, WM_DF_PANEL, WM_DF_PARAMS,
// WM_RX_FREQUENCY, WM_FREQ_CONFIRMED) are posted with the site's Id() as the first parameter
// (0 for WM_FREQ_CONFIRMED); SiteFromMessage finds the site again, and the bytes that go with
// a message are the site's LastPanelFrame / LastParamFrame / LastFrequencyFrame.
#include "posest/geofix.h"
#include "posest/posest.h"
#include "sites/site.h"
#include "sites/virtualsite.h"

#include "pollcom/modconnect.h"
#include "pollcom/pollsites.h"
#include "pollcom/sinks.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRegion>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace platform {
class IniFile;
}
namespace pollcom {
class TAzimarkEngine;
}

namespace sites {

// The shortest time between two estimates made for new bearings (see EstimateSoon).
inline constexpr int kEstimateIntervalMs = 100;

// The DF settings dialog while it is open: it takes the panel and parameter replies.
class TDFDialogSink {
public:
    virtual ~TDFDialogSink() = default;
    virtual void PanelMessage(TSite& site, const dfproto::Bytes& frame) = 0;
    virtual void ParamMessage(TSite& site, const dfproto::Bytes& frame) = 0;
};

// What the dial-up sees of a site: its name, its telephone number and its modem-ready mark.
class TSiteModem : public pollcom::TModemSite {
public:
    explicit TSiteModem(TSite& site) : site_(site) {}
    const std::string& Name() const override { return site_.Name(); }
    const std::string& TelephoneNumber() const override { return site_.PhoneNumber(); }
    void SetModemReady(bool ready) override { site_.SetModemReady(ready); }

private:
    TSite& site_;
};

// Texts of the collection's message boxes.
namespace texts {
inline constexpr const char* kFirmwareCaption = "DF Error";
inline constexpr const char* kFirmwareOffText =
    "Your DF firmware does not support the AOR 5000 receiver.\rContact the factory for a "
    "firmware upgrade.\rEntering Off mode";
} // namespace texts

class TSites : public QObject, public pollcom::TPollSites {
public:
    explicit TSites(QObject* parent = nullptr);
    ~TSites() override;
    TSites(const TSites&) = delete;
    TSites& operator=(const TSites&) = delete;

    // ---- collaborators (set by the main window) --------------------------------------------
    // The main window's message window (the site messages, WM_APP + 400 ...).
    void SetMainWindow(platform::WindowHandle window);
    void SetCommView(pollcom::TCommViewSink* view);
    pollcom::TEventLogSink* EventLog = nullptr;
    // Sends the DF commands of the reply handlers ("Parameter Settings", "Automatic Data
    // Output", the receiver-type commands) through its configuration sequence.
    pollcom::TAzimarkEngine* Engine = nullptr;
    // The DF settings dialog while it is open, else null.
    TDFDialogSink* DFDialog = nullptr;
    // Regions of the map control to repaint.
    std::function<void(const QRegion&)> OnRepaint;
    // The status bar is to be repainted.
    std::function<void()> OnStatusBarChanged;
    // One site's panel is to be repainted (a bearing, the site down or up); when empty, the
    // status bar is repainted as a whole.
    std::function<void(const TSite&)> OnSitePanelChanged;
    // The console is to go to Off mode exactly as the "Off" button does. Called from the event
    // loop after the reply handler that decided it has returned.
    std::function<void()> OnEnterOffMode;
    // Position display choice (DISPMIN): the estimate's text in decimal minutes.
    bool DecimalMinutes = false;

    // The site of a message's first parameter, or null when it is no longer in the list.
    TSite* SiteFromMessage(platform::WParam w) const;

    // ---- settings and switches -----------------------------------------------------------------
    std::uint32_t DimTime = 30000;  // ms until a bearing line turns gray
    std::uint32_t HoldTime = 60000; // ms until a bearing is dropped
    bool ShowBearing() const { return showBearing_; }
    bool ShowPosition() const { return showPosition_; }
    bool ShowEllipse() const { return showEllipse_; }
    void SetShowBearing(bool on);
    void SetShowPosition(bool on);
    void SetShowEllipse(bool on);
    TColor VirtualColour = kLime;
    int VirtualLineWidth = 4;
    bool AllOnFrequency = false;
    posest::TPosEst& PosEst() { return posEst_; }
    const posest::TPosEst& PosEst() const { return posEst_; }

    // ---- the fix on the ellipsoid, bad bearings, names -------------------------------------
    // The fix on the ellipsoid (posest::TGeoEstimator) is made with every estimate, drawn or
    // not: the exports and the fix stream share it. With Geodesic it is also the fix drawn
    // (marker, text, ellipse) in place of the map-pixel estimate, which then stays reset.
    bool Geodesic() const { return geodesic_; }
    void SetGeodesic(bool on);
    // Bearings that disagree with the others beyond their threshold are left out of the fix
    // drawn, whichever it is; their lines are dashed and every change of the set left out
    // goes to the event log (posest::RejectionEventLines).
    bool RejectBadBearings() const { return rejectBad_; }
    void SetRejectBadBearings(bool on);
    // Site names beside the markers and at the far ends of the bearing lines.
    bool ShowNames() const { return services_.ShowNames; }
    void SetShowNames(bool on);
    // StdDev follows the options as TPosEst's does.
    posest::TGeoEstimator& GeoEstimator() { return geoEstimator_; }
    const posest::TGeoEstimator& GeoEstimator() const { return geoEstimator_; }
    const posest::TGeoFix& GeoFix() const { return geoFix_; }
    // After every estimate (both fixes made).
    std::function<void()> OnEstimate;

    // ---- membership and look-up ----------------------------------------------------------------
    // Appends (the collection owns it), then LocateOnMap.
    TSite& AddSite(std::unique_ptr<TSite> site);
    void LocateOnMap(TSite& site);
    // DisableSite, then out of the list; the caller gets it back.
    std::unique_ptr<TSite> RemoveSite(TSite* site);
    void DisableSite(TSite& site);
    void EnableSite(TSite& site);
    const std::vector<std::unique_ptr<TSite>>& Sites() const { return sites_; }

    using SitePredicate = std::function<bool(const TSite& site, const void* data)>;
    static TSite* FindSite(const std::vector<std::unique_ptr<TSite>>& list,
                           const SitePredicate& predicate, const void* data);
    TSite* FindDFSite(std::uint32_t address) override;
    TSite* FindDFSite(const std::string& name);
    TSite* FindRXSite(std::uint32_t address) override;
    TSite* GetFirstPolledSite() override;
    TSite* NextPolledSite(pollcom::TPollSite* site) override;
    TSite* GetFirstEnabledSite();
    TSite* NextEnabledSite(const TSite* site);
    int GetSiteCount() const { return static_cast<int>(sites_.size()); }
    int GetEnabledCount() const;
    // Position among the enabled sites, from 0 (-1 for a site not enabled or not listed).
    int SiteIndex(const TSite* site) const;
    TSite* SiteWithIndex(int i) const;
    // First site whose marker contains the point (disabled sites included).
    TSite* PtInSite(int x, int y) const;
    int GetSitesDown() override;
    // Some enabled site is not networked: the serial port is needed.
    bool GetNeedCom() const;
    // Some enabled site is reached by modem.
    bool ScanSitesForModem() const;

    // ---- map, drawing, site changes ------------------------------------------------------------
    // Follows a new map or zoom: every site located, its line recomputed, then the estimate.
    // Null: no map.
    void SetMap(const geo::TMapTransform* map);
    const geo::TMapTransform* Map() const { return map_; }
    void Paint(QPainter& canvas) const;
    void SetSiteLocation(TSite& site, const geo::TLocation& where);
    void SetSiteColor(TSite& site, TColor colour);
    void SetSiteDimension(TSite& site, int size);
    void SetSiteLineWidth(TSite& site, int width);
    // For an enabled site: Signal, the new line, repaints of the old and new line.
    void SetBearing(TSite& site, int bearing, int signal);
    // The estimates from the current bearings, now (a pending EstimateSoon is then done).
    void EstimatePosition();
    // The estimates after a new bearing: made at once when the last ones are at least
    // kEstimateIntervalMs old, else once that time has passed, from every bearing that came
    // meanwhile. A network of hundreds of sites sends hundreds of bearings a second; a fix over
    // every site for each of them would take the machine.
    void EstimateSoon();
    bool EstimatePending() const { return estimateTimer_.isActive(); }
    // How long the links' data gathers before it is read: a few characters at the units' line
    // speeds, well inside a reply's time-out.
    static constexpr int kLinkGatherMs = 20;
    // What the estimates are made from: every site in list order, then every virtual site
    // (disabled ones and ones without a bearing do not take part).
    std::vector<posest::TPosEntry> EstimateEntries() const;
    // Off mode: links closed, every bearing cleared, the estimate reset.
    void Halt();
    // Start of a run: every site's poll counters cleared.
    void Initialize();
    // Dimming and expiry of every site's bearing; the number of sites down.
    int CheckSites();

    // ---- virtual sites -------------------------------------------------------------------------
    // At the map position under pixel (x, y), with the collection's colour and width, added
    // and placed; then the bearing entry opens (OnBearingEntry). Needs a map.
    TVirtualSite& NewVirtualSite(int x, int y);
    // At the location, without a bearing; placed by the next SetMap (read from VSITES).
    TVirtualSite& NewVirtualSite(const geo::TLocation& where);
    // Placed (and its marker repainted) when a map is set.
    void AddVirtualSite(TVirtualSite& site);
    // Out of the list, repainted away, the estimate re-run; the caller gets it back.
    std::unique_ptr<TVirtualSite> RemoveVirtualSite(TVirtualSite* site);
    void SetVirtualSiteLocation(TVirtualSite& site, const geo::TLocation& where);
    void SetVirtualSiteColor(TColor colour);
    void SetVirtualSiteLineWidth(int width);
    // The entry box of the virtual site was confirmed with Enter: the bearing (signal 0), then
    // the estimate. A value outside 0..359 is no bearing and changes nothing.
    void VirtualBearingEntered(TVirtualSite& site, int bearing);
    // Asks the window to open the site's bearing entry with EntryValue().
    void SetBearingEntry(TVirtualSite& site);
    TVirtualSite* PtInVirtualSite(int x, int y) const;
    // The selected virtual site (at most one), or null; selecting clears the previous one.
    TVirtualSite* SelectedVirtualSite() const;
    void SelectVirtualSite(TVirtualSite* site);
    const std::vector<std::unique_ptr<TVirtualSite>>& VirtualSites() const { return vsites_; }
    // What the virtual site at this list index (from 0) is called in the event log and the
    // exports: "virtual site 1", "virtual site 2", ... (they have no names of their own).
    static std::string VirtualSiteName(std::size_t index) {
        return "virtual site " + std::to_string(index + 1);
    }
    // The window shows the entry box of this virtual site (at EditPosition, with EntryValue).
    std::function<void(TVirtualSite&)> OnBearingEntry;

    // ---- sites that move (sitesgps.cpp) ---------------------------------------------------------
    // Starts the gpsd feed of every site that has one (sites without Gpsd are left alone).
    void StartGps();
    void StopGps();
    // After a site's marker followed its new position (the recorder keeps it).
    std::function<void(TSite&)> OnSiteMoved;

    // ---- network -------------------------------------------------------------------------------
    // ConnectLink for every enabled networked site; true when there was at least one.
    bool ConnectIPSites();
    void CloseIPSites();

    // ---- dial-up ---------------------------------------------------------------------------
    // The enabled sites reached by modem, in list order: the sites the dial-up calls.
    std::vector<TSite*> ModemSites() const;
    // Calls the modem sites one after another on the console's port (the modem connection
    // dialog runs through `showModal`), then closes the port. False when there was something
    // to call but the port could not be opened, so that no dialog was shown.
    bool ConnectModems(pollcom::TPollCom& com,
                       const std::function<void(pollcom::TModemConnect&)>& showModal,
                       pollcom::TDialClock clock = {});
    // The modem links are down (hung up): no modem site gets commands any more.
    void ClearModemReady();

    // ---- reply handlers (the poll engine binds its commands to these) -----------------------
    void BrgRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                 bool& gotIt) override;
    void FBRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                bool& gotIt) override;
    void HWRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                bool& gotIt) override;
    void SWRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                bool& gotIt) override;
    void DFParamRcv(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                    bool& gotIt) override;
    void RXFBToFreqRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                        bool& gotIt) override;
    void RXAORToFreqRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                         bool& gotIt) override;
    // A DF front-panel message (WM_DF_PANEL): to the DF settings dialog when open.
    void PanelMessage(TSite& site, const dfproto::Bytes& frame);
    // A parameter reply (WM_DF_PARAMS): to the dialog when open, else the receiver-type check
    // for a site with firmware 4.23 or later.
    void ParamMessage(TSite& site, const dfproto::Bytes& frame);
    // Sets AllOnFrequency when every enabled site with a receiver has confirmed the frequency
    // (and then tells the main window, WM_FREQ_CONFIRMED); returns it.
    bool AllSitesOnFrequency();

    // ---- persistence -------------------------------------------------------------------------
    // Section SITES: every site, then VIRTCOLOR and VIRTWIDTH.
    void WriteSiteIni(platform::IniFile& ini) const;
    // Section VSITES: the positions of the virtual sites (nothing else of them is kept).
    void WriteVSiteIni(platform::IniFile& ini) const;
    // Section VSITES: a virtual site, without bearing, for every entry (a position that does not
    // read is taken as the default position).
    void ReadVSiteIni(const platform::IniFile& ini);
    // Reads section SITES with its defaults and adds every site. A bad entry is read with the
    // defaults of its bad keys; it never stops the other sites from being read.
    void ReadSiteIni(const platform::IniFile& ini);
    // Both readers take NUMSITE only as far as the last entry that has a key of its own: a
    // larger count is damage, which would otherwise fill the list with sites made of
    // defaults (and the next save would keep them). The last read's correction, if any:
    struct CountCorrection {
        std::string section;
        int stated; // NUMSITE as the file has it
        int read;   // the entries read
    };
    std::optional<CountCorrection> SiteCountCorrected;
    std::optional<CountCorrection> VSiteCountCorrected;

private:
    void Repaint(const QRegion& region) const;
    void RepaintEstimate();
    QRegion EstimateArea() const;
    QRegion OverlayArea() const;
    // Marks the bearings the fix on the ellipsoid left out, in list order (sites, then
    // virtual sites), and logs a change of the set.
    // The site's entry in the fix: its bearing from where it was when the bearing came. A
    // site that moves without a current position, or without a position near the bearing's
    // time, gives no bearing to the fix.
    posest::TPosEntry SiteEntry(const TSite& site) const;
    // The marker moves (old and new areas repainted); the fix is made again.
    void SiteMoved(TSite& site);
    void MarkRejected(const std::vector<posest::TGeoEntry>& entries);
    void CheckReceiverType(TSite& site, const dfproto::Bytes& frame);
    void SendDFCommand(TSite& site, TSerialCommand& command);
    void WriteEvent(const std::string& text);
    void SiteIsUp(TSite& site);
    void PostMain(unsigned msg, const TSite* site) const;

    void PlaceVirtualSite(TVirtualSite& site);

    std::vector<std::unique_ptr<TSite>> sites_;
    std::vector<std::unique_ptr<TVirtualSite>> vsites_;
    const geo::TMapTransform* map_ = nullptr;
    bool showBearing_ = true;
    bool showPosition_ = false;
    bool showEllipse_ = false;
    posest::TPosEst posEst_;
    posest::TGeoEstimator geoEstimator_;
    posest::TGeoFix geoFix_;
    bool geodesic_ = false;
    bool rejectBad_ = false;
    // The bearings left out at the last estimate (sites by Id), to log only a change.
    std::vector<std::uint32_t> rejectedIds_;
    TSiteServices services_;
    QTimer estimateTimer_;
    // Reads the links with data waiting, all together.
    QTimer gatherTimer_;
    void ReadWaitingLinks();
    QElapsedTimer lastEstimate_;
};

} // namespace sites
