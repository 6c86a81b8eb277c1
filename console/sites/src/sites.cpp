// The site collection: membership and look-up, the drawing layer, bearings and their ageing,
// the reply handlers. Persistence is in sitesini.cpp.
#include "sites/sites.h"

#include "dfproto/aor.h"
#include "dfproto/bearing.h"
#include "dfproto/firmware.h"
#include "platform/prompts.h"
#include "platform/tickcount.h"
#include "platform/winmsg.h"
#include "pollcom/azimarkengine.h"

#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <string_view>

namespace sites {

namespace {

constexpr std::uint8_t kAck = 0xFB;

// Used while no map is set: bearings are still stored and aged, their lines go nowhere.
const geo::TMapTransform& NoMap() {
    static const geo::TMapTransform none;
    return none;
}

} // namespace

TSites::TSites(QObject* parent) : QObject(parent) {
    estimateTimer_.setSingleShot(true);
    connect(&estimateTimer_, &QTimer::timeout, this, [this] { EstimatePosition(); });
    services_.OnStatusBarChanged = [this] {
        if (OnStatusBarChanged)
            OnStatusBarChanged();
    };
    gatherTimer_.setSingleShot(true);
    gatherTimer_.setInterval(kLinkGatherMs);
    connect(&gatherTimer_, &QTimer::timeout, this, [this] { ReadWaitingLinks(); });
    services_.OnDataWaiting = [this](TSite&) {
        if (!gatherTimer_.isActive())
            gatherTimer_.start();
    };
    services_.OnSitePanelChanged = [this](const TSite& site) {
        if (OnSitePanelChanged)
            OnSitePanelChanged(site);
        else if (OnStatusBarChanged)
            OnStatusBarChanged();
    };
    services_.OnRequestParameters = [this](TSite& site) {
        if (Engine)
            SendDFCommand(site, Engine->ParameterSettingsCmd);
    };
    services_.WriteEvent = [this](const std::string& text) { WriteEvent(text); };
    services_.OnMoved = [this](TSite& site, const geo::TLocation&) { SiteMoved(site); };
    services_.OnGpsState = [this](TSite&) { EstimatePosition(); };
}

TSites::~TSites() {
    // Sites end their links (and link threads) as they go.
    sites_.clear();
    vsites_.clear();
}

void TSites::SetMainWindow(platform::WindowHandle window) {
    services_.MainWindow = std::move(window);
}

void TSites::SetCommView(pollcom::TCommViewSink* view) {
    services_.CommView = view;
}

void TSites::ReadWaitingLinks() {
    // A handler may ask the user, and the sites may change meanwhile: the list is looked at
    // afresh for each site, and one left waiting (passed over as the list shifted) makes
    // another round.
    for (std::size_t i = 0; i < sites_.size(); ++i)
        sites_[i]->ReadWaiting();
    if (std::any_of(sites_.begin(), sites_.end(), [](const auto& s) { return s->DataWaiting(); }))
        gatherTimer_.start();
}

TSite* TSites::SiteFromMessage(platform::WParam w) const {
    for (const auto& s : sites_)
        if (s->Id() == w)
            return s.get();
    return nullptr;
}

void TSites::Repaint(const QRegion& region) const {
    if (OnRepaint && !region.isEmpty())
        OnRepaint(region);
}

void TSites::PostMain(unsigned msg, const TSite* site) const {
    if (services_.MainWindow)
        services_.MainWindow.post(msg, site ? site->Id() : 0);
}

void TSites::WriteEvent(const std::string& text) {
    if (EventLog && EventLog->LogEventsOn())
        EventLog->WriteEvent(text);
}

// ---- switches ----------------------------------------------------------------------------------

void TSites::SetShowBearing(bool on) {
    showBearing_ = on;
    QRegion r;
    for (const auto& s : sites_)
        r += s->LineArea();
    for (const auto& v : vsites_)
        r += v->LineAndLabelArea();
    Repaint(r);
}

void TSites::SetShowPosition(bool on) {
    showPosition_ = on;
    Repaint(EstimateArea());
}

void TSites::SetShowEllipse(bool on) {
    showEllipse_ = on;
    Repaint(EstimateArea());
}

void TSites::SetGeodesic(bool on) {
    if (on == geodesic_)
        return;
    RepaintEstimate();
    geodesic_ = on;
    posEst_.Reset();
    EstimatePosition();
}

void TSites::SetRejectBadBearings(bool on) {
    if (on == rejectBad_)
        return;
    rejectBad_ = on;
    EstimatePosition();
}

QRegion TSites::OverlayArea() const {
    QRegion r;
    for (const auto& s : sites_)
        r += QRegion(s->MarkerArea()) + s->LineArea();
    return r;
}

void TSites::SetShowNames(bool on) {
    const QRegion before = OverlayArea();
    services_.ShowNames = on;
    Repaint(before + OverlayArea());
}

// ---- membership and look-up
// ----------------------------------------------------------------------

TSite& TSites::AddSite(std::unique_ptr<TSite> site) {
    site->SetServices(&services_);
    sites_.push_back(std::move(site));
    TSite& added = *sites_.back();
    LocateOnMap(added);
    return added;
}

void TSites::LocateOnMap(TSite& site) {
    if (!map_)
        return;
    site.LocateSite(*map_);
    Repaint(site.MarkerArea());
}

std::unique_ptr<TSite> TSites::RemoveSite(TSite* site) {
    const auto it = std::find_if(sites_.begin(), sites_.end(),
                                 [site](const auto& s) { return s.get() == site; });
    if (it == sites_.end())
        return nullptr;
    DisableSite(*site);
    std::unique_ptr<TSite> out = std::move(*it);
    sites_.erase(it);
    out->SetServices(nullptr);
    return out;
}

void TSites::DisableSite(TSite& site) {
    Repaint(QRegion(site.MarkerArea()) + site.LineArea());
    site.MarkUp();
    site.SetEnabled(false);
    site.SetNetworkEnabled(false);
}

void TSites::EnableSite(TSite& site) {
    site.SetEnabled(true);
    Repaint(site.MarkerArea());
}

TSite* TSites::FindSite(const std::vector<std::unique_ptr<TSite>>& list,
                        const SitePredicate& predicate, const void* data) {
    for (const auto& s : list)
        if (predicate(*s, data))
            return s.get();
    return nullptr;
}

TSite* TSites::FindDFSite(std::uint32_t address) {
    for (const auto& s : sites_)
        if (s->DFAddress() == address)
            return s.get();
    return nullptr;
}

TSite* TSites::FindDFSite(const std::string& name) {
    for (const auto& s : sites_)
        if (s->Name() == name)
            return s.get();
    return nullptr;
}

TSite* TSites::FindRXSite(std::uint32_t address) {
    for (const auto& s : sites_)
        if (s->RXAddress() == address)
            return s.get();
    return nullptr;
}

namespace {

template <class Pred>
TSite* NextAfter(const std::vector<std::unique_ptr<TSite>>& list, const pollcom::TPollSite* after,
                 Pred pred) {
    auto it = list.begin();
    if (after) {
        it = std::find_if(list.begin(), list.end(),
                          [after](const auto& s) { return s.get() == after; });
        if (it == list.end())
            return nullptr;
        ++it;
    }
    for (; it != list.end(); ++it)
        if (pred(**it))
            return it->get();
    return nullptr;
}

// A modem site is polled only while its call is up.
bool IsPolled(const TSite& s) {
    return s.Enabled() && !s.IPEnabled() && s.LinkUp();
}

} // namespace

TSite* TSites::GetFirstPolledSite() {
    return NextAfter(sites_, nullptr, IsPolled);
}

TSite* TSites::NextPolledSite(pollcom::TPollSite* site) {
    return site ? NextAfter(sites_, site, IsPolled) : nullptr;
}

TSite* TSites::GetFirstEnabledSite() {
    return NextAfter(sites_, nullptr, [](const TSite& s) { return s.Enabled(); });
}

TSite* TSites::NextEnabledSite(const TSite* site) {
    return site ? NextAfter(sites_, site, [](const TSite& s) { return s.Enabled(); }) : nullptr;
}

int TSites::GetEnabledCount() const {
    return static_cast<int>(
        std::count_if(sites_.begin(), sites_.end(), [](const auto& s) { return s->Enabled(); }));
}

int TSites::SiteIndex(const TSite* site) const {
    int enabled = 0;
    for (const auto& s : sites_) {
        if (s->Enabled())
            ++enabled;
        if (s.get() == site)
            return enabled - 1;
    }
    return -1;
}

TSite* TSites::SiteWithIndex(int i) const {
    if (i < 0)
        return nullptr;
    for (const auto& s : sites_)
        if (s->Enabled() && i-- == 0)
            return s.get();
    return nullptr;
}

TSite* TSites::PtInSite(int x, int y) const {
    for (const auto& s : sites_)
        if (s->MarkerRect().contains(x, y))
            return s.get();
    return nullptr;
}

int TSites::GetSitesDown() {
    return static_cast<int>(
        std::count_if(sites_.begin(), sites_.end(), [](const auto& s) { return s->IsDown(); }));
}

bool TSites::GetNeedCom() const {
    return std::any_of(sites_.begin(), sites_.end(),
                       [](const auto& s) { return s->Enabled() && !s->IPEnabled(); });
}

bool TSites::ScanSitesForModem() const {
    return std::any_of(sites_.begin(), sites_.end(),
                       [](const auto& s) { return s->Enabled() && s->ModemEnabled(); });
}

// ---- map, drawing, site changes ----------------------------------------------------------------

void TSites::SetMap(const geo::TMapTransform* map) {
    map_ = map;
    if (map_) {
        for (const auto& s : sites_) {
            s->LocateSite(*map_);
            // The line follows the new map; the bearing keeps its age and its dimming.
            s->RelocateBearingLine(*map_);
        }
        for (const auto& v : vsites_) {
            PlaceVirtualSite(*v);
            v->RelocateBearingLine(*map_);
        }
        if (OnRepaint)
            OnRepaint(QRegion(0, 0, map_->Width(), map_->Height()));
    }
    EstimatePosition();
}

void TSites::Paint(QPainter& canvas) const {
    for (const auto& s : sites_)
        s->PaintSite(canvas, showBearing_);
    for (const auto& v : vsites_)
        v->PaintVirtualSite(canvas, showBearing_);
    if (geodesic_) {
        if (map_)
            posest::PaintGeoFix(canvas, *map_, geoFix_, DecimalMinutes, showPosition_,
                                showEllipse_);
        return;
    }
    if (showEllipse_)
        posEst_.PaintEllipse(canvas);
    if (showPosition_ && map_)
        posEst_.PaintPosition(canvas, *map_, DecimalMinutes);
}

void TSites::SetSiteLocation(TSite& site, const geo::TLocation& where) {
    Repaint(site.MarkerArea());
    site.SetLocation(where);
    if (map_) {
        site.LocateSite(*map_);
        Repaint(site.MarkerArea());
    }
}

void TSites::SetSiteColor(TSite& site, TColor colour) {
    site.SetColour(colour);
    Repaint(site.MarkerArea());
}

void TSites::SetSiteDimension(TSite& site, int size) {
    Repaint(site.MarkerArea());
    site.SetMarkerSize(size);
    if (map_) {
        site.LocateSite(*map_);
        Repaint(site.MarkerArea());
    }
}

void TSites::SetSiteLineWidth(TSite& site, int width) {
    site.SetLineWidth(width);
}

void TSites::SetBearing(TSite& site, int bearing, int signal) {
    if (!site.Enabled())
        return;
    site.SetSignal(signal);
    if (showBearing_)
        Repaint(site.LineArea());
    site.SetBearingLine(bearing, map_ ? *map_ : NoMap());
    if (showBearing_)
        Repaint(site.LineArea());
}

QRegion TSites::EstimateArea() const {
    if (geodesic_)
        return map_ ? QRegion(posest::GeoFixArea(*map_, geoFix_, DecimalMinutes)) : QRegion();
    QRegion r = posEst_.MarkerArea();
    if (map_)
        r += posEst_.TextArea(*map_, DecimalMinutes);
    r += posEst_.EllipseBand();
    return r;
}

void TSites::RepaintEstimate() {
    Repaint(EstimateArea());
}

std::vector<posest::TPosEntry> TSites::EstimateEntries() const {
    std::vector<posest::TPosEntry> entries;
    entries.reserve(sites_.size() + vsites_.size());
    for (const auto& s : sites_)
        entries.push_back(SiteEntry(*s));
    for (const auto& v : vsites_)
        entries.push_back({v->Location(), v->Bearing(), v->Enabled()});
    return entries;
}

void TSites::EstimateSoon() {
    if (estimateTimer_.isActive())
        return; // the coming estimate takes this bearing too
    const qint64 since = lastEstimate_.isValid() ? lastEstimate_.elapsed() : kEstimateIntervalMs;
    if (since >= kEstimateIntervalMs) {
        EstimatePosition();
        return;
    }
    estimateTimer_.start(static_cast<int>(kEstimateIntervalMs - since));
}

void TSites::EstimatePosition() {
    estimateTimer_.stop();
    lastEstimate_.start();
    RepaintEstimate();
    std::vector<posest::TPosEntry> entries = EstimateEntries();
    const std::vector<posest::TGeoEntry> geoEntries = posest::GeoEntries(entries);
    geoEstimator_.RejectBadBearings = rejectBad_;
    geoFix_ = geoEstimator_.Estimate(geoEntries);
    MarkRejected(geoEntries);
    if (!geodesic_ && (showPosition_ || showEllipse_) && map_) {
        // The map-pixel estimate leaves out what the fix on the ellipsoid left out.
        for (const int i : geoFix_.RejectedIndices())
            entries[static_cast<std::size_t>(i)].Enabled = false;
        posEst_.Estimate(entries, *map_);
    }
    RepaintEstimate();
    if (OnEstimate)
        OnEstimate();
}

void TSites::MarkRejected(const std::vector<posest::TGeoEntry>& entries) {
    std::vector<std::uint32_t> ids;
    std::vector<std::string> names;
    names.reserve(entries.size());
    std::size_t i = 0;
    auto mark = [&](TSite& site, std::string name) {
        const bool rejected = i < geoFix_.Bearings.size() && geoFix_.Bearings[i].Rejected;
        if (rejected != site.Rejected()) {
            site.SetRejected(rejected);
            if (showBearing_)
                Repaint(site.LineArea());
        }
        if (rejected)
            ids.push_back(site.Id());
        names.push_back(std::move(name));
        ++i;
    };
    for (const auto& s : sites_)
        mark(*s, s->Name());
    for (std::size_t n = 0; n < vsites_.size(); ++n)
        mark(*vsites_[n], VirtualSiteName(n));
    if (ids == rejectedIds_)
        return;
    rejectedIds_ = std::move(ids);
    for (const std::string& line : posest::RejectionEventLines(geoFix_, names, entries))
        WriteEvent(line);
}

void TSites::Halt() {
    CloseIPSites();
    for (const auto& s : sites_) {
        Repaint(s->LineArea());
        s->ClearBearing();
    }
    for (const auto& v : vsites_) {
        Repaint(v->LineAndLabelArea());
        v->ClearBearing();
    }
    RepaintEstimate();
    posEst_.Reset();
    geoFix_ = {};
    rejectedIds_.clear();
}

void TSites::Initialize() {
    for (const auto& s : sites_) {
        s->SetMissedPolls(0);
        s->SetCheckCount(0);
    }
}

int TSites::CheckSites() {
    const std::uint32_t now = platform::tickCount();
    for (const auto& p : sites_) {
        TSite& s = *p;
        if (!s.Enabled() || s.DisplayState() == TDisplayState::None)
            continue;
        const std::uint32_t age = platform::ticksBetween(s.BearingTime(), now);
        if (age > HoldTime) {
            const bool down = s.IsDown();
            s.SetDisplayState(TDisplayState::None);
            // Dropping the line of a site declared down must not make it look up again.
            if (down)
                s.MarkDown();
            Repaint(s.LineArea());
            EstimatePosition();
            PostMain(platform::WM_NO_BEARING, &s);
        } else if (s.DisplayState() != TDisplayState::Dimmed && age > DimTime) {
            s.SetDisplayState(TDisplayState::Dimmed);
            Repaint(s.LineArea());
        }
    }
    return GetSitesDown();
}

// ---- network
// -------------------------------------------------------------------------------------

bool TSites::ConnectIPSites() {
    bool any = false;
    for (const auto& s : sites_) {
        if (s->Enabled() && s->IPEnabled()) {
            s->ConnectLink();
            any = true;
        }
    }
    return any;
}

void TSites::CloseIPSites() {
    for (const auto& s : sites_)
        if (s->Enabled() && s->IPEnabled())
            s->CloseLink();
}

// ---- reply handlers --------------------------------------------------------------------------

void TSites::SiteIsUp(TSite& site) {
    if (site.IsDown())
        WriteEvent(site.Name() + " is now up\r\n");
}

void TSites::BrgRcvd(TSerialCommand*, const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (len != 3)
        return;
    TSite* site = FindDFSite(msg[0]);
    if (!site)
        return;
    // A value past 359 degrees is no bearing either (units never send one).
    const auto b = dfproto::DecodeBearing(msg[1], msg[2]);
    if (!b) {
        if (site->IsDown()) {
            SiteIsUp(*site);
            site->MarkUp();
            site->SetDisplayState(TDisplayState::None);
        }
        PostMain(platform::WM_NO_BEARING, site);
    } else {
        SiteIsUp(*site);
        SetBearing(*site, b->degrees, b->signal);
        EstimatePosition();
        site->SetNoBearing(false);
        PostMain(platform::WM_NEW_BEARING, site);
    }
    site->SetMissedPolls(0);
    gotIt = true;
}

void TSites::FBRcvd(TSerialCommand*, const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (len != 2 || msg[1] != kAck)
        return;
    if (FindDFSite(msg[0]) || FindRXSite(msg[0]))
        gotIt = true;
}

void TSites::HWRcvd(TSerialCommand*, const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (len != 7 || msg[1] != 'H')
        return;
    TSite* site = FindDFSite(msg[0]);
    if (!site)
        return;
    site->SetHWVersion(std::string(reinterpret_cast<const char*>(msg + 1), 6));
    gotIt = true;
}

void TSites::SWRcvd(TSerialCommand*, const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (len != 6 || msg[1] != 'S')
        return;
    TSite* site = FindDFSite(msg[0]);
    if (!site)
        return;
    site->SetSWVersion(std::string(reinterpret_cast<const char*>(msg + 2), 4));
    gotIt = true;
    if (site->FirmwareSupportsReceiver()) {
        if (site->Enabled() && dfproto::ParseFirmwareVersion(site->SWVersion()) >= 423 && Engine)
            SendDFCommand(*site, Engine->ParameterSettingsCmd);
        return;
    }
    platform::ask(texts::kFirmwareCaption, texts::kFirmwareOffText, platform::Buttons::Ok,
                  platform::Icon::Error);
    // Off mode stops the poll engine, whose reply handling this is: it happens once the
    // handler has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnEnterOffMode)
                OnEnterOffMode();
        },
        Qt::QueuedConnection);
}

void TSites::SendDFCommand(TSite& site, TSerialCommand& command) {
    if (Engine)
        Engine->SendDFSetting(command, site);
}

void TSites::CheckReceiverType(TSite& site, const dfproto::Bytes& frame) {
    if (frame.size() != 7 || !Engine)
        return;
    const int mode = frame[6] >> 6;
    const int type = site.RXType();
    if (type == rxNone)
        return;
    const bool consistent =
        (type == rxICOM && mode == 0) || ((type == rxAOR5000 || type == rxAOR8600) && mode == 2);
    if (consistent)
        return;
    if (type == rxICOM)
        SendDFCommand(site, Engine->ICOMRXCmd);
    else if (type == rxAOR5000)
        SendDFCommand(site, Engine->AORRXCmd);
    else if (type == rxAOR8600)
        SendDFCommand(site, Engine->AOR8600RXCmd);
}

void TSites::DFParamRcv(TSerialCommand*, const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (len != 7 || msg[1] != 'R')
        return;
    TSite* site = FindDFSite(msg[0]);
    if (!site)
        return;
    gotIt = true;
    if ((msg[4] & 0x40) != 0 && !site->IPEnabled() && Engine)
        SendDFCommand(*site, Engine->AutoDataOutputCmd);
    CheckReceiverType(*site, dfproto::Bytes(msg, msg + len));
}

void TSites::RXFBToFreqRcvd(TSerialCommand*, const std::uint8_t* msg, std::int32_t len,
                            bool& gotIt) {
    if (len != 2 || msg[1] != kAck)
        return;
    TSite* site = FindRXSite(msg[0]);
    if (!site)
        return;
    gotIt = true;
    site->SetFrequencyConfirmed(true);
    AllSitesOnFrequency();
}

void TSites::RXAORToFreqRcvd(TSerialCommand*, const std::uint8_t* msg, std::int32_t len,
                             bool& gotIt) {
    TSite* site = len > 0 ? FindRXSite(msg[0]) : nullptr;
    if (site) {
        const std::string_view text(reinterpret_cast<const char*>(msg + 1),
                                    static_cast<std::size_t>(len - 1));
        const bool markers = text.find("RF") != std::string_view::npos &&
                             text.find("AU") != std::string_view::npos &&
                             text.find("ST") != std::string_view::npos;
        if (markers) {
            gotIt = true;
            const auto hz = dfproto::aor::ParseStateAnswer(text);
            if (!hz)
                return; // a frequency that is not ten digits changes nothing
            site->SetLastFrequency(dfproto::Bytes(msg, msg + len), *hz);
            site->SetFrequencyConfirmed(true);
            PostMain(platform::WM_RX_FREQUENCY, site);
        }
    }
    AllSitesOnFrequency();
}

void TSites::PanelMessage(TSite& site, const dfproto::Bytes& frame) {
    if (DFDialog)
        DFDialog->PanelMessage(site, frame);
}

void TSites::ParamMessage(TSite& site, const dfproto::Bytes& frame) {
    if (DFDialog) {
        DFDialog->ParamMessage(site, frame);
        return;
    }
    if (dfproto::ParseFirmwareVersion(site.SWVersion()) >= 423)
        CheckReceiverType(site, frame);
}

bool TSites::AllSitesOnFrequency() {
    // A site without a receiver has nothing to confirm and takes no part.
    AllOnFrequency = std::all_of(sites_.begin(), sites_.end(), [](const auto& s) {
        return !s->Enabled() || !s->HasReceiver() || s->FrequencyConfirmed();
    });
    if (AllOnFrequency)
        PostMain(platform::WM_FREQ_CONFIRMED, nullptr);
    return AllOnFrequency;
}

} // namespace sites

// ---- virtual sites
// -------------------------------------------------------------------------------

namespace sites {

void TSites::PlaceVirtualSite(TVirtualSite& site) {
    if (map_)
        site.LocateSite(*map_);
}

TVirtualSite& TSites::NewVirtualSite(const geo::TLocation& where) {
    auto v = std::make_unique<TVirtualSite>(where);
    v->SetColour(VirtualColour);
    v->SetLineWidth(VirtualLineWidth);
    vsites_.push_back(std::move(v));
    return *vsites_.back();
}

TVirtualSite& TSites::NewVirtualSite(int x, int y) {
    const geo::TLocation where = map_ ? map_->ScreenToMap(QPoint(x, y)) : geo::TLocation();
    TVirtualSite& v = NewVirtualSite(where);
    AddVirtualSite(v);
    SetBearingEntry(v);
    return v;
}

void TSites::AddVirtualSite(TVirtualSite& site) {
    if (!map_)
        return;
    PlaceVirtualSite(site);
    Repaint(site.MarkerArea());
}

std::unique_ptr<TVirtualSite> TSites::RemoveVirtualSite(TVirtualSite* site) {
    const auto it = std::find_if(vsites_.begin(), vsites_.end(),
                                 [site](const auto& v) { return v.get() == site; });
    if (it == vsites_.end())
        return nullptr;
    Repaint(site->MarkerArea());
    Repaint(site->LineAndLabelArea());
    std::unique_ptr<TVirtualSite> out = std::move(*it);
    vsites_.erase(it);
    EstimatePosition();
    return out;
}

void TSites::SetVirtualSiteLocation(TVirtualSite& site, const geo::TLocation& where) {
    Repaint(site.MarkerArea());
    if (showBearing_ && site.Bearing() >= 0)
        Repaint(site.LineAndLabelArea());
    site.SetLocation(where);
    PlaceVirtualSite(site);
    Repaint(site.MarkerArea());
    if (showBearing_ && site.Bearing() >= 0)
        SetBearing(site, site.Bearing(), 0);
    EstimatePosition();
}

void TSites::SetVirtualSiteColor(TColor colour) {
    VirtualColour = colour;
    for (const auto& v : vsites_) {
        v->SetColour(colour);
        Repaint(v->MarkerArea());
        Repaint(v->LineAndLabelArea());
    }
}

void TSites::SetVirtualSiteLineWidth(int width) {
    VirtualLineWidth = width;
    for (const auto& v : vsites_) {
        v->SetLineWidth(width);
        Repaint(v->MarkerArea());
        Repaint(v->LineAndLabelArea());
    }
}

void TSites::VirtualBearingEntered(TVirtualSite& site, int bearing) {
    if (bearing < 0 || bearing > 359)
        return;
    Repaint(site.LineAndLabelArea());
    SetBearing(site, bearing, 0);
    Repaint(site.LineAndLabelArea());
    EstimatePosition();
}

void TSites::SetBearingEntry(TVirtualSite& site) {
    if (OnBearingEntry)
        OnBearingEntry(site);
}

TVirtualSite* TSites::PtInVirtualSite(int x, int y) const {
    for (const auto& v : vsites_)
        if (v->MarkerRect().contains(x, y))
            return v.get();
    return nullptr;
}

TVirtualSite* TSites::SelectedVirtualSite() const {
    for (const auto& v : vsites_)
        if (v->Selected())
            return v.get();
    return nullptr;
}

void TSites::SelectVirtualSite(TVirtualSite* site) {
    for (const auto& v : vsites_) {
        const bool on = v.get() == site;
        if (v->Selected() != on) {
            v->SetSelected(on);
            Repaint(v->MarkerArea());
        }
    }
}

} // namespace sites
