#include "playbackform.h"

#include "platform/cp1252.h"
#include "platform/inifile.h"
#include "platform/tickcount.h"
#include "records/recorder.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QToolButton>

namespace azimark {

namespace {

QToolButton* transportButton(QWidget* parent, const char* name, const QString& caption,
                             const char* hint, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(QString::fromLatin1(hint));
    b->setCheckable(checkable);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// A 12 x 12 glyph with an 11 x 11 square in the site's colour.
QPixmap siteGlyph(const QColor& colour) {
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter c(&p);
    c.fillRect(QRect(0, 0, 11, 11), colour);
    return p;
}

} // namespace

TPlaybackForm::TPlaybackForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PlaybackForm"));
    setWindowTitle(QStringLiteral("Playback"));
    // A tool window of the console: above the console, never above the boxes and dialogs
    // raised over it.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    FilePositionBar = new QSlider(Qt::Horizontal, this);
    FilePositionBar->setObjectName(QStringLiteral("FilePositionBar"));
    FilePositionBar->setToolTip(QStringLiteral("Position in file"));
    FilePositionBar->setTickPosition(QSlider::NoTicks);
    FilePositionBar->setRange(0, 0);
    FilePositionBar->setGeometry(8, 8, 240, 24);
    connect(FilePositionBar, &QSlider::valueChanged, this, &TPlaybackForm::FilePositionBarChange);

    RewindButton = transportButton(this, "RewindButton", QStringLiteral("<<"), "Reverse", true);
    StopButton = transportButton(this, "StopButton", QStringLiteral("[]"), "Stop", true);
    ForwardButton = transportButton(this, "ForwardButton", QStringLiteral(">"), "Forward", true);
    FastForwardButton =
        transportButton(this, "FastForwardButton", QStringLiteral(">>"), "Fast Forward", true);
    GoBackOne =
        transportButton(this, "GoBackOne", QStringLiteral("|<"), "Go back one record", false);
    AdvanceOne =
        transportButton(this, "AdvanceOne", QStringLiteral(">|"), "Advance one record", false);
    transport_ = new QButtonGroup(this);
    transport_->setExclusive(true);
    int x = 8;
    for (QToolButton* b : {RewindButton, StopButton, ForwardButton, FastForwardButton}) {
        transport_->addButton(b);
        b->setGeometry(x, 36, 30, 24);
        x += 32;
    }
    for (QToolButton* b : {GoBackOne, AdvanceOne}) {
        b->setGeometry(x, 36, 30, 24);
        x += 32;
    }
    StopButton->setChecked(true);
    connect(RewindButton, &QToolButton::clicked, this, &TPlaybackForm::RewindButtonClick);
    connect(StopButton, &QToolButton::clicked, this, &TPlaybackForm::StopButtonClick);
    connect(ForwardButton, &QToolButton::clicked, this, &TPlaybackForm::ForwardButtonClick);
    connect(FastForwardButton, &QToolButton::clicked, this, &TPlaybackForm::FastForwardButtonClick);
    connect(GoBackOne, &QToolButton::clicked, this, &TPlaybackForm::GoBackOneClick);
    connect(AdvanceOne, &QToolButton::clicked, this, &TPlaybackForm::AdvanceOneClick);

    PlaybackTimer.setParent(this);
    PlaybackTimer.setObjectName(QStringLiteral("PlaybackTimer"));
    PlaybackTimer.setInterval(records::TReplay::kTimerInterval);
    RewindTimer.setParent(this);
    RewindTimer.setObjectName(QStringLiteral("RewindTimer"));
    RewindTimer.setInterval(records::TReplay::kTimerInterval);
    connect(&PlaybackTimer, &QTimer::timeout, this, &TPlaybackForm::PlaybackTimerTimer);
    connect(&RewindTimer, &QTimer::timeout, this, &TPlaybackForm::RewindTimerTimer);

    replay_.OnBearing = [this](const records::ReplayBearing& b) { ApplyBearing(b); };
    replay_.OnPosition = [this](const records::PositionRecord& p) {
        if (!sites_ || p.site < 0 || p.site >= static_cast<int>(sites_->Sites().size()))
            return;
        sites_->Sites()[static_cast<std::size_t>(p.site)]->MoveTo(
            platform::tickCount(), geo::TLocation::fromDegrees(p.latitude, p.longitude));
    };
    replay_.OnChannel = [this](const std::optional<std::string>& c) {
        if (OnChannel)
            OnChannel(c);
    };
    replay_.OnReplayTime = [this](double t) {
        if (OnReplayTime)
            OnReplayTime(t);
    };
    replay_.OnTrackBar = [this](int position) {
        movingBar_ = true;
        FilePositionBar->setValue(position);
        movingBar_ = false;
    };
    replay_.OnStateChanged = [this] { MirrorState(); };

    setFixedSize(260, 90);
}

TPlaybackForm::~TPlaybackForm() {
    PlaybackTimer.stop();
    RewindTimer.stop();
}

bool TPlaybackForm::OpenPlayback(const QString& path, const sites::TSites& live) {
    PlaybackTimer.stop();
    RewindTimer.stop();
    for (QToolButton* b : SiteButtons)
        delete b;
    SiteButtons.clear();
    sites_.reset();
    // The replay reads the records; the collection is built from the same header text.
    movingBar_ = true;
    const records::TReplay::OpenResult result = replay_.OpenPlayback(path);
    movingBar_ = false;
    if (result != records::TReplay::OpenResult::Opened)
        return false;
    const auto header = records::ReadFileHeader(path);
    if (!header)
        return false;
    sites_ = std::make_unique<sites::TSites>();
    sites_->ReadSiteIni(platform::IniFile::fromBytes(header->text));
    sites_->DimTime = live.DimTime;
    sites_->HoldTime = live.HoldTime;
    sites_->PosEst().StdDev = live.PosEst().StdDev;
    sites_->DecimalMinutes = live.DecimalMinutes;
    sites_->SetShowBearing(live.ShowBearing());
    sites_->SetShowPosition(live.ShowPosition());
    sites_->SetShowEllipse(live.ShowEllipse());
    sites_->SetShowNames(live.ShowNames());
    sites_->GeoEstimator().StdDev = live.GeoEstimator().StdDev;
    sites_->SetGeodesic(live.Geodesic());
    sites_->SetRejectBadBearings(live.RejectBadBearings());
    FilePositionBar->blockSignals(true);
    FilePositionBar->setRange(0, replay_.TrackBarMax());
    FilePositionBar->setValue(0);
    FilePositionBar->blockSignals(false);
    BuildSiteButtons();
    MirrorState();
    return true;
}

void TPlaybackForm::BuildSiteButtons() {
    const auto& toggles = replay_.SiteToggles();
    const int count =
        std::min<int>(static_cast<int>(toggles.size()), static_cast<int>(sites_->Sites().size()));
    for (int i = 0; i < count; ++i) {
        sites::TSite& site = *sites_->Sites()[static_cast<std::size_t>(i)];
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("SiteButton%1").arg(i));
        b->setCheckable(true);
        b->setChecked(toggles[static_cast<std::size_t>(i)]);
        b->setIcon(QIcon(siteGlyph(sites::ToQColor(site.Colour()))));
        b->setToolTip(platform::fromCp1252(site.Name()));
        b->setGeometry(11 + 16 * i, 65, 16, 16);
        b->show();
        connect(b, &QToolButton::toggled, this, [this, i](bool down) { SiteButtonClick(i, down); });
        SiteButtons.push_back(b);
    }
    setFixedSize(std::max(260, 11 + 16 * count + 11), 90);
}

void TPlaybackForm::ApplyBearing(const records::ReplayBearing& b) {
    if (!sites_ || b.site < 0 || b.site >= static_cast<int>(sites_->Sites().size()))
        return;
    sites_->SetBearing(*sites_->Sites()[static_cast<std::size_t>(b.site)], b.bearing, b.strength);
    sites_->EstimatePosition();
    if (OnBearingShown)
        OnBearingShown(b);
}

void TPlaybackForm::MirrorState() {
    if (replay_.PlaybackTimerOn() != PlaybackTimer.isActive())
        replay_.PlaybackTimerOn() ? PlaybackTimer.start() : PlaybackTimer.stop();
    if (replay_.RewindTimerOn() != RewindTimer.isActive())
        replay_.RewindTimerOn() ? RewindTimer.start() : RewindTimer.stop();
    QToolButton* down = replay_.RewindTimerOn()                                  ? RewindButton
                        : !replay_.PlaybackTimerOn()                             ? StopButton
                        : replay_.ClockStep() > records::TReplay::kTimerInterval ? FastForwardButton
                                                                                 : ForwardButton;
    down->setChecked(true);
    if (OnCheckTimer)
        OnCheckTimer(replay_.CheckTimerOn());
}

void TPlaybackForm::FilePositionBarChange(int position) {
    if (movingBar_)
        return;
    replay_.FilePositionBarChange(position);
}

void TPlaybackForm::RewindButtonClick() {
    replay_.Reverse();
}
void TPlaybackForm::StopButtonClick() {
    replay_.Stop();
}
void TPlaybackForm::ForwardButtonClick() {
    replay_.Forward();
}
void TPlaybackForm::FastForwardButtonClick() {
    replay_.FastForward();
}
void TPlaybackForm::GoBackOneClick() {
    replay_.GoBackOne();
}
void TPlaybackForm::AdvanceOneClick() {
    replay_.AdvanceOne();
}
void TPlaybackForm::PlaybackTimerTimer() {
    replay_.PlaybackTimerTimer();
}
void TPlaybackForm::RewindTimerTimer() {
    replay_.RewindTimerTimer();
}

void TPlaybackForm::SiteButtonClick(int index, bool down) {
    if (!sites_ || index < 0 || index >= static_cast<int>(sites_->Sites().size()))
        return;
    replay_.ToggleSite(index, down);
    sites::TSite& site = *sites_->Sites()[static_cast<std::size_t>(index)];
    if (down)
        sites_->EnableSite(site);
    else
        sites_->DisableSite(site);
    sites_->EstimatePosition();
    if (OnSiteToggled)
        OnSiteToggled(index, down);
}

void TPlaybackForm::closeEvent(QCloseEvent* event) {
    PlaybackTimer.stop();
    RewindTimer.stop();
    event->accept();
    if (!closed_) {
        closed_ = true;
        if (OnClosed)
            OnClosed();
    }
}

} // namespace azimark
