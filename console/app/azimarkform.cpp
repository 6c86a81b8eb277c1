#include "azimarkform.h"

#include "aboutbox.h"
#include "scandialog.h"

#include "platform/cp1252.h"
#include "platform/guide.h"
#include "platform/portmap.h"
#include "platform/programhome.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSoundEffect>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace azimark {

namespace {

QString fromBytes(const std::string& s) {
    return platform::fromCp1252(s);
}

QLabel* sunkenText(QWidget* parent, const char* name, const QString& hint) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(60);
    if (!hint.isEmpty())
        label->setToolTip(hint);
    return label;
}

QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption,
                         const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The Sampling Delay item of a delay: Auto for any value the menu does not offer.
int SamplingItemOf(std::uint32_t ms) {
    return pollcom::TAzimarkEngine::SamplingDelayItem(ms);
}

} // namespace

TAzimarkForm::TAzimarkForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("AzimarkForm"));
    setWindowTitle(QStringLiteral("Azimark"));
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    RunPageSetupDialog = [this](QPrinter& p) {
        QPageSetupDialog dialog(&p, this);
        return dialog.exec() == QDialog::Accepted;
    };
    RunPrintDialog = [this](QPrinter& p) {
        QPrintDialog dialog(&p, this);
        return dialog.exec() == QDialog::Accepted;
    };
    OpenHelpPage = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    PlaySound = [this](const QString& path) {
        // Played asynchronously: the reply handling and the display go on while it sounds.
        // A missing file or sound device leaves the effect silent; nothing is reported.
        if (!sound_)
            sound_ = new QSoundEffect(this);
        sound_->setSource(QUrl::fromLocalFile(path));
        sound_->play();
    };
    StartLogViewer = [] { return platform::startSibling(QStringLiteral("Ledgerly")); };
    RunScanDialog = [](TScanDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    FormCreate();
}

TAzimarkForm::~TAzimarkForm() {
    if (!closed_)
        FormClose();
    // The members go in reverse order of declaration, the child windows after them: nothing
    // may report to a part already gone. The engine has ended in FormClose.
    ReleaseCommLog();
}

void TAzimarkForm::CreateControls() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    addToolBar(bar);

    RunBtn =
        speedButton(bar, "RunBtn", QStringLiteral("Run"), QStringLiteral("Switch to Run Mode"));
    HoldBtn =
        speedButton(bar, "HoldBtn", QStringLiteral("Hold"), QStringLiteral("Switch to Hold Mode"));
    OffBtn =
        speedButton(bar, "OffBtn", QStringLiteral("Off"), QStringLiteral("Switch to Off Mode"));
    ModeGroup = new QButtonGroup(this);
    ModeGroup->setExclusive(true);
    for (QToolButton* b : {RunBtn, HoldBtn, OffBtn}) {
        ModeGroup->addButton(b);
        bar->addWidget(b);
    }
    OffBtn->setChecked(true);
    connect(RunBtn, &QToolButton::clicked, this, &TAzimarkForm::RunExecute);
    connect(HoldBtn, &QToolButton::clicked, this, &TAzimarkForm::HoldBtnClick);
    connect(OffBtn, &QToolButton::clicked, this, &TAzimarkForm::OffBtnClick);
    bar->addSeparator();

    ChanName = sunkenText(bar, "ChanName", QStringLiteral("Channel"));
    QFont bold = ChanName->font();
    bold.setBold(true);
    ChanName->setFont(bold);
    ChanName->setAlignment(Qt::AlignCenter);
    ChanName->setMinimumWidth(120);
    MapNameDisp = sunkenText(bar, "MapNameDisp", QStringLiteral("Map Name"));
    MapNameDisp->setMinimumWidth(120);
    DateTimeDisp = sunkenText(bar, "DateTimeDisp", {});
    DateTimeDisp->setMinimumWidth(160);
    LatLongDisp = sunkenText(bar, "LatLongDisp", {});
    LatLongDisp->setMinimumWidth(220);
    for (QLabel* l : {ChanName, MapNameDisp, DateTimeDisp, LatLongDisp})
        bar->addWidget(l);

    LogOnBtn =
        speedButton(bar, "LogOnBtn", QStringLiteral("Log"), QStringLiteral("Log Bearing Data"));
    bar->addWidget(LogOnBtn);
    ModemButton =
        speedButton(bar, "ModemButton", QStringLiteral("Modem"), QStringLiteral("Connect"));
    connect(ModemButton, &QToolButton::clicked, this, &TAzimarkForm::ModemButtonClick);
    QAction* modemAction = bar->addWidget(ModemButton);
    modemAction->setProperty("modemButton", true);
    modemAction->setVisible(false); // shown when an enabled dial-up site exists

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    setCentralWidget(ScrollBox1);
    mapView_ = new geo::TMapView(ScrollBox1, this);
    ScrollBox1->viewport()->installEventFilter(this);
    // The operator's own scrolling keeps the view where it is put.
    for (QScrollBar* scroll : {ScrollBox1->horizontalScrollBar(), ScrollBox1->verticalScrollBar()})
        connect(scroll, &QAbstractSlider::actionTriggered, this, [this] { fitPending_ = false; });
    mapView_->Map()->setMouseTracking(true);
    connect(mapView_, &geo::TMapView::mapNameChanged, MapNameDisp, &QLabel::setText);
    connect(mapView_->Map(), &geo::TMap::mouseMovedOnMap, this, &TAzimarkForm::MapImageMouseMove);
    mapView_->Map()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mapView_->Map(), &QWidget::customContextMenuRequested, this,
            &TAzimarkForm::MapPopupPopup);

    statusBar_ = new TStatusPanels(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar"));
    statusBar_->OnDrawPanel = [this](QPainter& c, int i, const QRect& r) {
        StatusBarDrawPanel(c, i, r);
    };
    setStatusBar(statusBar_);
}

QAction* TAzimarkForm::AddItem(QMenu* menu, const char* objectName, const QString& caption,
                               void (TAzimarkForm::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(objectName));
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    if (menu)
        menu->addAction(action);
    return action;
}

void TAzimarkForm::CreateMenus() {
    // ---- the action list: New, Open, Save, Save As do nothing; the standard edit actions ----
    for (auto [name, caption] : {std::pair{"New", "&New"}, std::pair{"Open", "&Open"},
                                 std::pair{"Save", "&Save"}, std::pair{"SaveAs", "Save &As..."}})
        AddItem(nullptr, name, QString::fromLatin1(caption));
    AddItem(nullptr, "EditCut1", QStringLiteral("Cu&t"))->setShortcut(QKeySequence::Cut);
    AddItem(nullptr, "EditCopy1", QStringLiteral("&Copy"))->setShortcut(QKeySequence::Copy);
    AddItem(nullptr, "EditPaste1", QStringLiteral("&Paste"))->setShortcut(QKeySequence::Paste);
    Run = AddItem(nullptr, "Run", QStringLiteral("Run"), &TAzimarkForm::RunExecute);

    QMenuBar* bar = menuBar();

    // ---- File --------------------------------------------------------------------------------
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    Logging =
        AddItem(file, "Logging", QStringLiteral("Log Bearing Data"), &TAzimarkForm::LoggingExecute);
    Logging->setCheckable(true);
    // The day's bearing log is kept open while lines come; switched off, it is let go.
    connect(Logging, &QAction::toggled, this, [this](bool on) {
        if (!on)
            bearingLog_.Close();
    });
    Log1 = AddItem(file, "Log1", QStringLiteral("Log Events"), &TAzimarkForm::Log1Click);
    Log1->setCheckable(true);
    connect(Log1, &QAction::toggled, this, [this](bool on) { eventLog_.LogEvents = on; });
    ViewLogFile1 = AddItem(file, "ViewLogFile1", QStringLiteral("View Log File"),
                           &TAzimarkForm::ViewLogFile1Click);
    Play1 = AddItem(file, "Play1", QStringLiteral("Playback..."), &TAzimarkForm::Play1Click);
    ExportFix1 = AddItem(file, "ExportFix1", QStringLiteral("Export Bearings and Fix..."),
                         &TAzimarkForm::ExportFix1Click);
    ExportPlayback1 = AddItem(file, "ExportPlayback1", QStringLiteral("Export Playback File..."),
                              &TAzimarkForm::ExportPlayback1Click);
    // Both exports then carry the transmitter's tracks too; off, their files are as before.
    IncludeTracks1 = AddItem(file, "IncludeTracks1", QStringLiteral("Include Tracks"));
    IncludeTracks1->setCheckable(true);
    connect(IncludeTracks1, &QAction::triggered, this, [this] { SaveSettings(); });
    F1 = AddItem(file, "F1", QStringLiteral("File Manager..."), &TAzimarkForm::F1Click);
    file->addSeparator();
    PageSetup1 =
        AddItem(file, "PageSetup1", QStringLiteral("Page Setup"), &TAzimarkForm::PageSetup1Click);
    Print1 = AddItem(file, "Print1", QStringLiteral("Print"), &TAzimarkForm::Print1Click);
    Print1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    file->addSeparator();
    FileExit1 =
        AddItem(file, "FileExit1", QStringLiteral("E&xit"), &TAzimarkForm::FileExit1Execute);
    Logging->setIconText(QStringLiteral("Log"));
    LogOnBtn->setDefaultAction(Logging);
    LogOnBtn->setToolTip(QStringLiteral("Log Bearing Data"));

    // ---- View --------------------------------------------------------------------------------
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("View1"));
    BearingLines1 = AddItem(view, "BearingLines1", QStringLiteral("Bearing Lines"),
                            &TAzimarkForm::BearingLines1Click);
    EstimatedPosition1 = AddItem(view, "EstimatedPosition1", QStringLiteral("Estimated Position"),
                                 &TAzimarkForm::EstimatedPosition1Click);
    N95ConfidenceEllipse1 =
        AddItem(view, "N95ConfidenceEllipse1", QStringLiteral("95% Confidence Ellipse"),
                &TAzimarkForm::N95ConfidenceEllipse1Click);
    SiteNames1 =
        AddItem(view, "SiteNames1", QStringLiteral("Site Names"), &TAzimarkForm::SiteNames1Click);
    for (QAction* a : {BearingLines1, EstimatedPosition1, N95ConfidenceEllipse1, SiteNames1})
        a->setCheckable(true);
    BearingLines1->setChecked(true);
    CreateTrackMenu(view);
    view->addSeparator();
    DisplayCommunicationsData1 = AddItem(view, "DisplayCommunicationsData1",
                                         QStringLiteral("Display Communications Data..."),
                                         &TAzimarkForm::DisplayCommunicationsData1Click);
    DisplayCommunicationsData1->setCheckable(true);
    view->addSeparator();
    ZoomIn = AddItem(view, "ZoomIn", QStringLiteral("Zoom In"), &TAzimarkForm::ZoomInExecute);
    ZoomOut = AddItem(view, "ZoomOut", QStringLiteral("Zoom Out"), &TAzimarkForm::ZoomOutExecute);
    ShowAllSites1 = AddItem(view, "ShowAllSites1", QStringLiteral("Show All Sites"),
                            &TAzimarkForm::ShowAllSites1Click);
    ZoomIn->setEnabled(false);
    ZoomOut->setEnabled(false);
    ShowAllSites1->setEnabled(false);

    // ---- Channel and Map: filled from the settings -------------------------------------------
    ChannelMenu = bar->addMenu(QStringLiteral("Channel"));
    ChannelMenu->setObjectName(QStringLiteral("Channel1"));
    MapMenu = bar->addMenu(QStringLiteral("Map"));
    MapMenu->setObjectName(QStringLiteral("Map1"));
    MapGroup = new QActionGroup(this);
    MapGroup->setExclusive(true);
    MoreMap = AddItem(nullptr, "MoreMap", QStringLiteral("More Maps..."),
                      &TAzimarkForm::MoreMapAcExecute);

    // ---- Setup -------------------------------------------------------------------------------
    QMenu* setup = bar->addMenu(QStringLiteral("Setup"));
    setup->setObjectName(QStringLiteral("Setup1"));
    SiteEditor = AddItem(setup, "SiteEditor", QStringLiteral("Site Editor..."));
    Channels1 = AddItem(setup, "Channels1", QStringLiteral("Channels..."));
    DFSettings1 = AddItem(setup, "DFSettings1", QStringLiteral("DF Settings..."));
    SerialPortMenu = setup->addMenu(QStringLiteral("Serial Port"));
    SerialPortMenu->setObjectName(QStringLiteral("SerialPort1"));
    auto* comGroup = new QActionGroup(this);
    static constexpr const char* comNames[8] = {"COM1",  "COM21", "COM31", "COM41",
                                                "COM51", "COM61", "COM71", "COM81"};
    static constexpr void (TAzimarkForm::*comHandlers[8])() = {
        &TAzimarkForm::COM1Click,  &TAzimarkForm::COM21Click, &TAzimarkForm::COM31Click,
        &TAzimarkForm::COM41Click, &TAzimarkForm::COM51Click, &TAzimarkForm::COM61Click,
        &TAzimarkForm::COM71Click, &TAzimarkForm::COM81Click};
    const platform::PortMap ports = platform::PortMap::load();
    for (int i = 0; i < 8; ++i) {
        const QString caption = QStringLiteral("COM%1").arg(i + 1);
        QAction* item = AddItem(SerialPortMenu, comNames[i], caption, comHandlers[i]);
        item->setCheckable(true);
        comGroup->addAction(item);
        // Where the port map sends this name.
        const QString device = QString::fromStdString(ports.resolve(caption.toStdString()));
        item->setToolTip(device);
        item->setStatusTip(caption + QStringLiteral(": ") + device);
        COMItems[static_cast<std::size_t>(i)] = item;
    }
    SamplingDelayMenu = setup->addMenu(QStringLiteral("Sampling Delay"));
    SamplingDelayMenu->setObjectName(QStringLiteral("SamplingDelay1"));
    auto* delayGroup = new QActionGroup(this);
    static constexpr std::pair<const char*, const char*> delayNames[5] = {{"Auto1", "Auto"},
                                                                          {"N25ms1", "25 ms"},
                                                                          {"N50ms1", "50 ms"},
                                                                          {"N100ms1", "100 ms"},
                                                                          {"N150ms1", "150 ms"}};
    static constexpr void (TAzimarkForm::*delayHandlers[5])() = {
        &TAzimarkForm::Auto1Click, &TAzimarkForm::N25ms1Click, &TAzimarkForm::N50ms1Click,
        &TAzimarkForm::N100ms1Click, &TAzimarkForm::N150ms1Click};
    for (int i = 0; i < 5; ++i) {
        QAction* item = AddItem(SamplingDelayMenu, delayNames[i].first,
                                QString::fromLatin1(delayNames[i].second), delayHandlers[i]);
        item->setCheckable(true);
        delayGroup->addAction(item);
        SamplingItems[static_cast<std::size_t>(i)] = item;
    }
    SamplingItems[0]->setChecked(true);
    ScanChannels1 = AddItem(setup, "ScanChannels1", QStringLiteral("Scan Channels..."),
                            &TAzimarkForm::ScanChannels1Click);
    Tune1 = AddItem(setup, "Tune1", QStringLiteral("Tune Receiver..."));
    Options1 =
        AddItem(setup, "Options1", QStringLiteral("Options..."), &TAzimarkForm::Options1Click);

    // ---- Help --------------------------------------------------------------------------------
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    AddItem(help, "Help2", QStringLiteral("Help..."), &TAzimarkForm::Help2Click);
    AddItem(help, "UsingHelp1", QStringLiteral("Using Help..."), &TAzimarkForm::UsingHelp1Click);
    AddItem(help, "HelpAbout1", QStringLiteral("&About..."), &TAzimarkForm::HelpAbout1Execute);

    // ---- the map's pop-up menu ---------------------------------------------------------------
    MapPopup = new QMenu(this);
    MapPopup->setObjectName(QStringLiteral("MapPopup"));
    Calibrate1 = AddItem(MapPopup, "Calibrate1", QStringLiteral("Calibrate"));
    // Its own item for the site editor: hiding it over nothing must not hide the Setup menu's.
    SiteEditor2 = AddItem(MapPopup, "SiteEditor2", QStringLiteral("Site Editor..."));
    connect(SiteEditor, &QAction::changed, SiteEditor2,
            [this] { SiteEditor2->setEnabled(SiteEditor->isEnabled()); });
    SiteEditor2->setEnabled(SiteEditor->isEnabled());
    Disable1 =
        AddItem(MapPopup, "Disable1", QStringLiteral("Disable"), &TAzimarkForm::Disable1Click);
    AddVirtualSite1 = AddItem(MapPopup, "AddVirtualSite1", QStringLiteral("Add Virtual Site"));
    EditBearing1 = AddItem(MapPopup, "EditBearing1", QStringLiteral("Set Bearing"));
    MapPopup->addSeparator();
    MapPopup->addAction(ZoomIn);
    MapPopup->addAction(ZoomOut);
    Calibrate1->setEnabled(false);

    // Every action is reachable by its shortcut while the window has the focus.
    addActions(findChildren<QAction*>());
}

void TAzimarkForm::CreateTimers() {
    const std::pair<QTimer*, const char*> timers[] = {
        {&CheckTimer, "CheckTimer"},       {&DwellTimer, "DwellTimer"},
        {&DelayTimer, "DelayTimer"},       {&SoundTimer, "SoundTimer"},
        {&PriorityTimer, "PriorityTimer"}, {&Time, "Time"},
        {&SplashTimer, "SplashTimer"},     {&NoBearingDelayTimer, "NoBearingDelayTimer"}};
    for (auto [timer, name] : timers) {
        timer->setParent(this);
        timer->setObjectName(QString::fromLatin1(name));
    }
    CheckTimer.setInterval(1000);
    SoundTimer.setInterval(1000);
    Time.setInterval(1000);
    SplashTimer.setInterval(150);
    SplashTimer.setSingleShot(true);
    connect(&CheckTimer, &QTimer::timeout, this, &TAzimarkForm::CheckTimerTimer);
    connect(&SoundTimer, &QTimer::timeout, this, &TAzimarkForm::SoundTimerTimer);
    connect(&Time, &QTimer::timeout, this, &TAzimarkForm::TimeTimer);
    connect(&SplashTimer, &QTimer::timeout, this, &TAzimarkForm::SplashTimerTimer);
    // The scan timers are set from the channel core's timers, one shot to each firing.
    for (QTimer* t : {&DwellTimer, &DelayTimer, &NoBearingDelayTimer, &PriorityTimer})
        t->setSingleShot(true);
    connect(&DwellTimer, &QTimer::timeout, this, &TAzimarkForm::DwellTimerTimer);
    connect(&DelayTimer, &QTimer::timeout, this, &TAzimarkForm::DelayTimerTimer);
    connect(&NoBearingDelayTimer, &QTimer::timeout, this, &TAzimarkForm::NoBearingDelayTimerTimer);
    connect(&PriorityTimer, &QTimer::timeout, this, &TAzimarkForm::PriorityTimerTimer);
    scanClock_.start();
}

// ---- start-up -------------------------------------------------------------------------------

void TAzimarkForm::FormCreate() {
    CreateControls();
    CreateMenus();
    CreateTimers();
    CreateSitesAndEngine();
    CreateDialogs();
    CreateOptionDialogs();

    // The settings file: an older installation's fixed name is taken over when it is alone.
    const QDir home = platform::programHome();
    azconfig::AdoptOlderConfig(home);
    config_ = std::make_unique<azconfig::TConfigStore>(azconfig::ConfigPath(home));

    ReadSettings();

    QDir(home).mkpath(QStringLiteral("log"));
    QDir::setCurrent(home.absolutePath());
    // A password read in the reversible form of an earlier installation leaves the file at
    // once, replaced by its hash.
    if (passwordMigrated_)
        SaveSettings();

    Time.start();
    TimeTimer();
    SplashTimer.start();
    SetMode(cycle::Mode::Off);
}

void TAzimarkForm::ReadSettings() {
    const platform::IniFile& ini = config_->Ini();
    // The sites, then the channels, then the Map menu with the selected map loaded.
    sites_->ReadSiteIni(ini);
    sites_->ReadVSiteIni(ini);
    // Sites that move follow gpsd from the start; while recording, each position is kept.
    sites_->OnSiteMoved = [this](sites::TSite& site) { WritePositionRecord(site); };
    sites_->StartGps();
    channelControl_.ReadSettings(ini, ini.readString("OPTIONS", "PRCHANNAME", ""));
    BuildChannelMenu();
    mapList_.Build(ini, platform::programHome().absolutePath());
    BuildMapMenu();
    LoadCheckedMap();
    COMItems[0]->setChecked(true);
    SetSinglePanel();

    // COM through the menu handlers, then VIEW, SCAN and last OPTIONS: the administrator
    // lock is not yet in force while the stored choices are applied, so start-up never asks.
    com_ = azconfig::ReadCom(ini);
    if (com_.COMPORT >= 0)
        ChoosePort(com_.COMPORT);
    else
        com_.COMPORT = 0; // COM1 stays checked; Port stays unset until an item is chosen
    ChooseSamplingDelay(SamplingItemOf(com_.DELAY));

    view_ = azconfig::ReadView(ini);
    BearingLines1->setChecked(view_.BEARING);
    EstimatedPosition1->setChecked(view_.ESTPOS);
    N95ConfidenceEllipse1->setChecked(view_.ELLIPSE);
    SiteNames1->setChecked(view_.NAMES);
    sites_->SetShowBearing(view_.BEARING);
    sites_->SetShowNames(view_.NAMES);
    sites_->SetShowPosition(view_.ESTPOS);
    sites_->SetShowEllipse(view_.ELLIPSE);
    ApplyTrackView(view_);
    Logging->setChecked(view_.LOGGING);
    Log1->setChecked(view_.EVTLOG);
    eventLog_.LogEvents = view_.EVTLOG;
    ReportCorrectedCounts();
    // A home that never kept a view (a new one, the demo's) opens on its sites once the window
    // has its size.
    fitPending_ = !ini.valueExists("VIEW", "ZOOM");
    if (mapView_->Map()->HasPicture() && !fitPending_) {
        mapView_->ApplyZoomLevel(view_.ZOOM);
        mapView_->SetScrollPosition(QPoint(view_.HSCROLL, view_.VSCROLL));
    }

    channelControl_.ReadScanSettings(ini);

    std::vector<azconfig::TCorrection> corrected;
    options_ = azconfig::ReadOptions(ini, &corrected);
    for (const azconfig::TCorrection& c : corrected)
        ReportCorrection(c);
    TakeStoredPassword();
    channelControl_.PriorityTimer.interval =
        static_cast<std::uint32_t>(std::max(0, options_.PRINTERVAL));
    recorder_.RECORD = options_.RECORD ? 1 : 0;
    SyncScanTimers();
    soundAlert_.SOUNDALERT = options_.SOUNDALERT;
    soundAlert_.ONESOUNDINTERVAL = options_.ONESOUNDINTERVAL;
    soundAlert_.TWOSOUNDINTERVAL = options_.TWOSOUNDINTERVAL;
    soundAlert_.ONEDOWNSOUND = options_.ONEDOWNSOUND;
    soundAlert_.TWODOWNSOUND = options_.TWODOWNSOUND;
    ApplyOptions();
    LoadFieldView(ini);
}

void TAzimarkForm::ReportCorrectedCounts() {
    for (const auto& c : {sites_->SiteCountCorrected, sites_->VSiteCountCorrected})
        if (c)
            ReportCorrection({c->section, "NUMSITE", std::to_string(c->stated),
                              std::to_string(c->read), "the entries the file holds"});
}

void TAzimarkForm::ReportCorrection(const azconfig::TCorrection& c) {
    const std::string line = "Settings: " + c.Key + "=" + c.Stored + " in section " + c.Section +
                             " corrected to " + c.Read + " (" + c.Why + ")";
    std::fprintf(stderr, "Azimark: %s\n", platform::cp1252ToLocale(line).c_str());
    WriteEvent(line + "\r\n");
}

void TAzimarkForm::BuildChannelMenu() {
    for (QAction* a : ChannelMenu->actions()) {
        ChannelMenu->removeAction(a);
        a->deleteLater();
    }
    for (channels::TChannel* channel : channelControl_.MenuItems()) {
        const int i = channelControl_.IndexOf(channel);
        auto* item = new QAction(fromBytes(channel->Name), this);
        item->setCheckable(true);
        item->setData(i);
        // A radio item, as a choice of one channel is; but every item of a reported
        // frequency is checked, so each stands in a group of its own and the channel core
        // says which are checked.
        auto* group = new QActionGroup(item);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        group->addAction(item);
        ChannelMenu->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { ChannelItemClick(i); });
    }
    SyncChannelMenu();
}

void TAzimarkForm::BuildMapMenu() {
    for (QAction* a : MapMenu->actions())
        MapMenu->removeAction(a);
    for (QAction* a : MapGroup->actions()) {
        MapGroup->removeAction(a);
        a->deleteLater();
    }
    const auto& items = mapList_.Items();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        auto* item = new QAction(items[static_cast<std::size_t>(i)].caption, this);
        item->setCheckable(true);
        item->setChecked(i == mapList_.Checked());
        item->setToolTip(items[static_cast<std::size_t>(i)].path);
        MapGroup->addAction(item);
        MapMenu->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { MapItemClick(i); });
    }
    if (!items.empty() || mapList_.HasSeparator())
        MapMenu->addSeparator();
    MapMenu->addAction(MoreMap);
}

void TAzimarkForm::LoadCheckedMap() {
    const auto path = mapList_.CheckedPath();
    if (!path)
        return;
    QString error;
    if (!mapView_->LoadMap(*path, &error)) {
        platform::ask("Map", error.toStdString(), platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    MapShown();
}

void TAzimarkForm::MapShown() {
    // With a map the site editor and the DF settings have something to work on; in the other
    // modes they stay as the mode left them.
    if (mode_ == cycle::Mode::Off) {
        items_.SiteEditor = true;
        items_.DFSettings = true;
        ApplyItemStates();
    }
    ZoomIn->setEnabled(true);
    ZoomOut->setEnabled(true);
    ShowAllSites1->setEnabled(true);
}

// ---- shut-down ------------------------------------------------------------------------------

void TAzimarkForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TAzimarkForm::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    for (QTimer* t : {&CheckTimer, &DwellTimer, &DelayTimer, &SoundTimer, &PriorityTimer, &Time,
                      &SplashTimer, &NoBearingDelayTimer, &engine_->PollTimer})
        t->stop();
    engine_->RunButtonDown = false;
    if (engine_->PollCom.Connected()) {
        engine_->ClosePort();
        // Lets the line settle before anything else uses the port.
        QThread::msleep(200);
    }
    HangUpModemsAtClose();
    sites_->CloseIPSites();
    // Before anything the engine reports to goes: the port stays closed from here on, and
    // the replies and frames it posted are handled now, into the logs and the recording.
    engine_->Shutdown();
    recorder_.StopRecording();
    SaveSettings();
}

bool TAzimarkForm::SaveSettings() {
    platform::IniFile& ini = config_->Ini();
    mapList_.Save(ini);
    // During a replay the live sites are disabled only for the picture: their section keeps
    // what was last written.
    if (!playback_) {
        sites_->WriteSiteIni(ini);
        sites_->WriteVSiteIni(ini);
    }
    channelControl_.WriteSettings(ini);
    azconfig::WriteCom(ini, com_);
    view_.BEARING = BearingLines1->isChecked();
    view_.ESTPOS = EstimatedPosition1->isChecked();
    view_.ELLIPSE = N95ConfidenceEllipse1->isChecked();
    view_.NAMES = SiteNames1->isChecked();
    StoreTrackView(view_);
    // A replay switches both logs off for its duration; the choices stay as they were.
    view_.LOGGING = playback_ ? loggingBeforePlayback_ : Logging->isChecked();
    view_.EVTLOG = playback_ ? eventsBeforePlayback_ : Log1->isChecked();
    if (mapView_->Map()->HasPicture()) {
        const QPoint scroll = mapView_->ScrollPosition();
        view_.HSCROLL = scroll.x();
        view_.VSCROLL = scroll.y();
        view_.ZOOM = mapView_->ZoomLevel();
    }
    azconfig::WriteView(ini, view_);
    channelControl_.WriteScanSettings(ini);
    azconfig::WriteOptions(ini, options_);
    webview::WriteFieldView(ini, fieldViewSettings_);
    if (config_->Save())
        return true;
    std::fprintf(stderr, "Azimark: the settings file %s could not be written: %s\n",
                 qPrintable(config_->Path()), std::strerror(errno));
    return false;
}

void TAzimarkForm::FileExit1Execute() {
    close();
}

// ---- modes ------------------------------------------------------------------------------------

// ---- timers ---------------------------------------------------------------------------------

void TAzimarkForm::TimeTimer() {
    DateTimeDisp->setText(cycle::ClockText(QDateTime::currentDateTime()));
}

// ---- File -----------------------------------------------------------------------------------

void TAzimarkForm::PageSetup1Click() {
    RunPageSetupDialog(*printer_);
}

void TAzimarkForm::Print1Click() {
    if (RunPrintDialog(*printer_))
        PrintWindow(*printer_);
}

bool TAzimarkForm::PrintWindow(QPrinter& printer) {
    const QPixmap picture = grab();
    QPainter canvas;
    if (!canvas.begin(&printer)) {
        platform::ask("Print", "The printer could not be started.", platform::Buttons::Ok,
                      platform::Icon::Error);
        return false;
    }
    // The window's picture, as large as the page allows, keeping its proportions.
    const QRect page = canvas.viewport();
    QSize size = picture.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    canvas.setViewport(page.x(), page.y(), size.width(), size.height());
    canvas.setWindow(picture.rect());
    canvas.drawPixmap(0, 0, picture);
    return canvas.end();
}

// ---- View -----------------------------------------------------------------------------------

void TAzimarkForm::BearingLines1Click() {
    sites_->SetShowBearing(BearingLines1->isChecked());
    SaveSettings();
}

void TAzimarkForm::EstimatedPosition1Click() {
    sites_->SetShowPosition(EstimatedPosition1->isChecked());
    SaveSettings();
}

void TAzimarkForm::N95ConfidenceEllipse1Click() {
    sites_->SetShowEllipse(N95ConfidenceEllipse1->isChecked());
    SaveSettings();
}

void TAzimarkForm::ZoomInExecute() {
    fitPending_ = false;
    if (mapView_->ZoomIn())
        SaveSettings();
}

void TAzimarkForm::ZoomOutExecute() {
    fitPending_ = false;
    if (mapView_->ZoomOut())
        SaveSettings();
}

// ---- Map ------------------------------------------------------------------------------------

void TAzimarkForm::MapItemClick(int index) {
    const auto& items = mapList_.Items();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    QString error;
    if (!mapView_->LoadMap(items[static_cast<std::size_t>(index)].path, &error)) {
        platform::ask("Map", error.toStdString(), platform::Buttons::Ok, platform::Icon::Error);
        BuildMapMenu(); // the check goes back to the map still shown
        return;
    }
    mapList_.Check(index);
    fitPending_ = false;
    MapShown();
    BuildMapMenu();
    SaveSettings();
}

void TAzimarkForm::MoreMapAcExecute() {
    const auto path = platform::chooseOpenFile(QStringLiteral("Open"),
                                               platform::besideProgram(QStringLiteral("Map")),
                                               QStringLiteral("Maps (*.map)|*.map"));
    if (!path)
        return;
    QString error;
    if (!mapView_->LoadMap(*path, &error)) {
        platform::ask("Map", error.toStdString(), platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    mapList_.AddOpened(*path);
    fitPending_ = false;
    MapShown();
    BuildMapMenu();
    SaveSettings();
}

// ---- Channel --------------------------------------------------------------------------------

void TAzimarkForm::ChannelItemClick(int channelIndex) {
    if (channelIndex < 0 || channelIndex >= static_cast<int>(channelControl_.Count()))
        return;
    channelControl_.ChooseFromMenu(&channelControl_.At(static_cast<std::size_t>(channelIndex)),
                                   ScanNow());
    SyncChannelMenu();
    SyncScanTimers();
    SaveSettings();
}

// ---- Setup ----------------------------------------------------------------------------------

void TAzimarkForm::ChoosePort(int index) {
    if (index < 0 || index > 7)
        return;
    COMItems[static_cast<std::size_t>(index)]->setChecked(true);
    port_ = QStringLiteral("Com%1").arg(index + 1);
    com_.COMPORT = index;
    engine_->PollCom.Port = port_.toStdString();
}

void TAzimarkForm::ChooseSamplingDelay(int item) {
    if (item < 0 || item > 4)
        return;
    SamplingItems[static_cast<std::size_t>(item)]->setChecked(true);
    com_.DELAY = pollcom::TAzimarkEngine::SamplingDelayOfItem(item);
    engine_->SamplingDelay = com_.DELAY;
}

#define DF_COM_HANDLER(name, index)                                                                \
    void TAzimarkForm::name() {                                                                    \
        if (!AdminCheck(options_.SERCHECK)) {                                                      \
            COMItems[static_cast<std::size_t>(com_.COMPORT < 0 ? 0 : com_.COMPORT)]->setChecked(   \
                true);                                                                             \
            return;                                                                                \
        }                                                                                          \
        ChoosePort(index);                                                                         \
        SaveSettings();                                                                            \
    }
DF_COM_HANDLER(COM1Click, 0)
DF_COM_HANDLER(COM21Click, 1)
DF_COM_HANDLER(COM31Click, 2)
DF_COM_HANDLER(COM41Click, 3)
DF_COM_HANDLER(COM51Click, 4)
DF_COM_HANDLER(COM61Click, 5)
DF_COM_HANDLER(COM71Click, 6)
DF_COM_HANDLER(COM81Click, 7)
#undef DF_COM_HANDLER

#define DF_DELAY_HANDLER(name, item)                                                               \
    void TAzimarkForm::name() {                                                                    \
        if (!AdminCheck(options_.SAMPCHECK)) {                                                     \
            ChooseSamplingDelay(SamplingItemOf(com_.DELAY));                                       \
            return;                                                                                \
        }                                                                                          \
        ChooseSamplingDelay(item);                                                                 \
        SaveSettings();                                                                            \
    }
DF_DELAY_HANDLER(Auto1Click, 0)
DF_DELAY_HANDLER(N25ms1Click, 1)
DF_DELAY_HANDLER(N50ms1Click, 2)
DF_DELAY_HANDLER(N100ms1Click, 3)
DF_DELAY_HANDLER(N150ms1Click, 4)
#undef DF_DELAY_HANDLER

// ---- Help -----------------------------------------------------------------------------------

QString TAzimarkForm::HelpFile() {
    return platform::guidePagePath(QStringLiteral("azimark.html"));
}

void TAzimarkForm::GuideNotOpened() {
    const QString where = platform::guidePageLocation(QStringLiteral("azimark.html"));
    platform::ask("Help", "The operator's guide (" + where.toStdString() + ") could not be opened.",
                  platform::Buttons::Ok, platform::Icon::Warning);
}

void TAzimarkForm::Help2Click() {
    const QString file = HelpFile();
    if (file.isEmpty() || !OpenHelpPage(QUrl::fromLocalFile(file)))
        GuideNotOpened();
}

void TAzimarkForm::UsingHelp1Click() {
    const QString file = HelpFile();
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(QStringLiteral("using-help"));
    if (file.isEmpty() || !OpenHelpPage(url))
        GuideNotOpened();
}

void TAzimarkForm::HelpAbout1Execute() {
    TAboutBox about(this);
    about.exec();
}

// ---- map ------------------------------------------------------------------------------------

// ---- keyboard -------------------------------------------------------------------------------

void TAzimarkForm::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event);
    if (!event->isAccepted())
        QMainWindow::keyPressEvent(event);
}

void TAzimarkForm::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        // The Delete key removes the selected virtual site.
        if (sites::TVirtualSite* v = CurrentSites().SelectedVirtualSite()) {
            if (bearingEntrySite_ == v)
                HideBearingEntry();
            if (DraggingVirtualSite == v)
                DraggingVirtualSite = nullptr;
            CurrentSites().RemoveVirtualSite(v);
            SaveSettings();
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_T && event->modifiers() == Qt::ControlModifier) {
        Tune1Click();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        PrintWindow(*printer_);
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace azimark
