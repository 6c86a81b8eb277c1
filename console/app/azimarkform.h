#pragma once
// TAzimarkForm: the tracking console's main window. It builds the window's controls, menus,
// actions and timers under their documented names, reads the settings file at start-up,
// switches between Off, Hold and Run, and writes the settings back: at close, and at once
// whenever a setting accepted in a menu changes (an abnormal end then loses nothing).
//
// The logic lives in screen-free cores: azconfig (the settings file), cycle (modes, status
// panels, sound alert, texts), geo (maps and the Map menu's list), sites (the site collection,
// its persistence, drawing and reply handlers) and pollcom (the poll engine with the command
// objects, the poll cycle and the time-out handlers). The window routes.
//
// The bearing and event logs, the playback recorder and the channels (tuning, the frequency
// check, scanning) come from the records and channels cores (formrecords.cpp joins them); the
// replay window and the scan parameters dialog are in playback/.
//
// The site editor, channel editor, DF settings and calibration dialogs and the virtual sites
// are in dialogs/ (formdialogs.cpp joins them); the options dialog, the password entry, the
// file manager and the communications view are in options/ (formoptions.cpp).
#include "channels/channelcontrol.h"
#include "commview/commlog.h"
#include "config/azimarkconfig.h"
#include "controls/floatintedit.h"
#include "cycle/operatingcycle.h"
#include "fixexport/cot.h"
#include "fixexport/exportdata.h"
#include "geo/maplist.h"
#include "geo/mapview.h"
#include "options/adminlock.h"
#include "platform/messagewindow.h"
#include "platform/programhome.h"
#include "pollcom/azimarkengine.h"
#include "records/bearinglog.h"
#include "records/eventlog.h"
#include "records/recorder.h"
#include "sites/sites.h"
#include "statuspanels.h"
#include "track/replaytrack.h"
#include "track/trackpaint.h"
#include "webview/fieldview.h"

#include <QActionGroup>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>

#include <optional>

#include <QPointer>
#include <QTimer>
#include <map>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QMouseEvent;
class QPrinter;
class QScrollArea;
class QSoundEffect;
class QToolButton;

namespace dialogs {
class TSiteEditor;
class TChannelForm;
class TDFDialog;
class TCalibrateDlg;
class TFreqSelectForm;
} // namespace dialogs
namespace azoptforms {
class TFileManagerDialog;
class TOptions;
class TViewCommForm;
} // namespace azoptforms

namespace azimark {

class TPlaybackForm;

class TAzimarkForm : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate: reads the settings file in the program's home.
    explicit TAzimarkForm(QWidget* parent = nullptr);
    ~TAzimarkForm() override;

    // ---- state the tests and the program read ----------------------------------------------
    cycle::Mode CurrentMode() const { return mode_; }
    int RunTag() const { return runTag_; }
    azconfig::TConfigStore& Config() { return *config_; }
    const azconfig::TOptions& Options() const { return options_; }
    const azconfig::TCom& Com() const { return com_; }
    const azconfig::TView& View() const { return view_; }
    // The serial port the poll engine opens ("Com1".."Com8"); empty until one is chosen.
    const QString& Port() const { return port_; }
    geo::TMapView& MapView() { return *mapView_; }
    const geo::TMapList& MapList() const { return mapList_; }
    TStatusPanels* StatusBar() const { return statusBar_; }
    QPrinter& Printer() { return *printer_; }
    platform::MessageWindow& MainMessages() { return engine_->MainMessages; }
    sites::TSites& Sites() { return *sites_; }
    pollcom::TAzimarkEngine& Engine() { return *engine_; }
    const cycle::TSoundAlert& SoundAlert() const { return soundAlert_; }
    records::TBearingLog& BearingLog() { return bearingLog_; }
    records::TEventLog& EventLog() { return eventLog_; }
    records::TPlaybackRecorder& Recorder() { return recorder_; }
    channels::TChannelControl& ChannelControl() { return channelControl_; }
    // The replay window while the console is in playback mode, else null.
    TPlaybackForm* PlaybackForm() const { return playback_; }
    bool PlaybackMode() const { return playback_ != nullptr; }
    // The collection on the map and in the status bar: the replay's in playback mode.
    sites::TSites& CurrentSites();
    const sites::TSites& CurrentSites() const;

    // The dialogs the window opens, replaceable so that tests need no screen: the printer
    // set-up dialog and the print dialog (true on OK), and the help browser (true when the
    // page could be opened).
    std::function<bool(QPrinter&)> RunPageSetupDialog;
    std::function<bool(QPrinter&)> RunPrintDialog;
    std::function<bool(const QUrl&)> OpenHelpPage;
    // Plays one wave file; a missing file or sound device plays nothing.
    std::function<void(const QString& path)> PlaySound;
    // Starts the log viewer beside the console (true when it started).
    std::function<bool()> StartLogViewer;
    // The scan parameters dialog: shows it and returns true on "Ok".
    std::function<bool(class TScanDialog&)> RunScanDialog;
    // The password entry of the administrator lock (TPassword2), the options dialog and the
    // file manager shown modally (the dialog's result).
    std::function<options::TPasswordEntry(const options::TPasswordRequest&)> AskPassword;
    std::function<int(azoptforms::TOptions&)> RunOptionsDialog;
    std::function<int(azoptforms::TFileManagerDialog&)> RunFileManagerDialog;

    // The dialogs created once at start-up, and the communications log behind the view.
    azoptforms::TFileManagerDialog& FileManager() { return *fileManager_; }
    azoptforms::TViewCommForm& ViewComm() { return *viewComm_; }
    commview::TCommLog& CommLog() { return commLog_; }
    const options::TPasswordCheck& PasswordCheck() const { return passwordCheck_; }

    // Enter Run mode once the first contact's commands have been answered (--run).
    bool RunAfterFirstContact = false;

    // Where the operator's guide's azimark.html is (see platform/guide.h); empty when it is
    // not there.
    static QString HelpFile();

public slots:
    // ---- start-up and shut-down --------------------------------------------------------------
    void FormCreate();
    void SplashTimerTimer();
    void FormClose();

    // ---- modes -------------------------------------------------------------------------------
    void RunExecute();
    void HoldBtnClick();
    void OffBtnClick();

    // ---- timers ------------------------------------------------------------------------------
    void CheckTimerTimer();
    void SoundTimerTimer();
    void TimeTimer();

    // ---- File --------------------------------------------------------------------------------
    void PageSetup1Click();
    void Print1Click();
    void FileExit1Execute();

    // ---- View --------------------------------------------------------------------------------
    void BearingLines1Click();
    void EstimatedPosition1Click();
    void N95ConfidenceEllipse1Click();
    void ZoomInExecute();
    void ZoomOutExecute();
    // Zooms and scrolls so that every enabled site and the fix are in view.
    void ShowAllSites1Click();

    // ---- Map ---------------------------------------------------------------------------------
    void MoreMapAcExecute();
    void MapItemClick(int index);

    // ---- Channel -----------------------------------------------------------------------------
    void ChannelItemClick(int channelIndex);
    void ScanChannels1Click();
    void DwellTimerTimer();
    void DelayTimerTimer();
    void NoBearingDelayTimerTimer();
    void PriorityTimerTimer();

    // ---- logs and playback -------------------------------------------------------------------
    void LoggingExecute();
    void Log1Click();
    void ViewLogFile1Click();
    void Play1Click();

    // ---- Setup -------------------------------------------------------------------------------
    void COM1Click();
    void COM21Click();
    void COM31Click();
    void COM41Click();
    void COM51Click();
    void COM61Click();
    void COM71Click();
    void COM81Click();
    void Auto1Click();
    void N25ms1Click();
    void N50ms1Click();
    void N100ms1Click();
    void N150ms1Click();
    void Options1Click();
    void F1Click();
    void DisplayCommunicationsData1Click();

    // ---- Help --------------------------------------------------------------------------------
    void Help2Click();
    void UsingHelp1Click();
    void HelpAbout1Execute();

    // ---- map ---------------------------------------------------------------------------------
    void MapImageMouseMove(QPoint pos);
    void MapImageMouseDown(QMouseEvent* event);
    void MapImageMouseUp(QMouseEvent* event);
    void MapPopupPopup(QPoint pos);
    void Disable1Click();

    // ---- dialogs and virtual sites (formdialogs.cpp) ----------------------------------------
    void ShowSiteEditorExecute();
    void Channels1Click();
    void DFSettings1Click();
    void Calibrate1Click();
    void AddVirtualSite1Click();
    void EditBearing1Click();
    // The frequency selector (Ctrl+T too), created once and shown.
    void Tune1Click();

    // ---- exports and the fix stream (formexport.cpp) -----------------------------------------
    // The bearings and the fix shown now, saved as KML, GeoJSON or CSV (by the name's
    // extension).
    void ExportFix1Click();
    // A playback file's bearings and the fixes made from them, saved the same way.
    void ExportPlayback1Click();
    // The tracks of the tracker shown (the replay's in playback mode), ended ones first.
    std::vector<fixexport::TExportTrack> ShownTracks() const;
    void SiteNames1Click();

    // ---- modem dial-up (formmodem.cpp) -------------------------------------------------------
    // The modem button: pressed, the modem sites are called; released, asks before hanging up.
    void ModemButtonClick();

public:
    // The fix stream (Cursor-on-Target over UDP), set from the options.
    fixexport::TCotSender& CotSender() { return *cot_; }
    // The field view (browsers' picture of the console); null until it was first switched on.
    webview::TFieldView* FieldView() { return fieldView_.get(); }
    const webview::TFieldViewSettings& FieldViewSettings() const { return fieldViewSettings_; }
    // The format of an export file from its name's extension: "kml", "geojson" (or "json"),
    // "csv"; empty for another.
    static QString ExportFormat(const QString& path);
    // Writes the set to the file in the format of its name. False (told in an "Export Error"
    // box) when the format is unknown or the file cannot be written.
    bool SaveExportSet(const fixexport::TExportSet& set, const QString& path);

    // The dial-up dialog's clock and the hang-up's guard times (tests shorten both).
    pollcom::TDialClock ModemClock;
    pollcom::THangUpTiming HangUpTiming;

private:
    // Says that the guide could not be shown, naming where it is or should be.
    static void GuideNotOpened();
    // The modem sites' queued commands dropped, the modems hung up (polling must be held),
    // their marks cleared. Tells whether the modems confirmed it.
    pollcom::HangUpResult HangUpModemLinks();
    // At close, when the modem button is down.
    void HangUpModemsAtClose();

public:
    // The site editor, created with the window.
    dialogs::TSiteEditor& SiteEditorForm();
    // The modal dialogs run through these when set (tests drive the real dialog there);
    // otherwise they run modally. True: the dialog was closed with OK.
    std::function<bool(dialogs::TChannelForm&)> RunChannelDialog;
    std::function<void(dialogs::TDFDialog&)> RunDFDialog;
    std::function<void(dialogs::TCalibrateDlg&)> RunCalibrateDialog;
    // The virtual sites' bearing entry box.
    controls::TIntEdit* VirtualBearingEdit = nullptr;
    // The site editor waits for a position to be picked on the map.
    bool PickMode = false;

    // The window's picture on the printer (Print after its dialog, and F1 without one).
    bool PrintWindow(QPrinter& printer);
    // Writes every section the window keeps and saves the file. False when it could not be
    // written (told on standard error; the file on disk then stays as it was).
    bool SaveSettings();
    // The administrator check of a command, given its protect flag: passes at once without a
    // password or for an unprotected command, otherwise asks for the password once (refusals
    // are shown by the check). True when the command may go ahead.
    bool AdminCheck(int protectFlag);
    // Whether the command of this flag is locked now (a password is set and the flag is on);
    // asks nothing.
    bool IsLocked(int protectFlag) const;

    // The site messages of the main window (WM_APP + 400 ...); 0 for the default handling.
    platform::LResult MainWindowMessage(unsigned msg, platform::WParam w, platform::LParam l);
    // The new-bearing and no-bearing messages.
    void NewBearing(sites::TSite& site);
    void NoBearing(sites::TSite& site);
    // One event-log line (the text carries its own CR LF) while "Log Events" is checked; true
    // when nothing needed writing or the line was written.
    bool WriteEvent(const std::string& text);
    // TuneToChannel's work at the sites: the port and the network links, the on-frequency
    // flags, and the receiver and antenna commands. False when nothing could be sent.
    bool TuneSites(channels::TChannel& channel);
    // The replay window: open a file (true when the console entered playback mode).
    bool OpenPlayback(const QString& path);
    void EnterPlaybackMode();
    void LeavePlaybackMode();
    // The site panels of the status bar: one per enabled site and the message panel.
    void BuildSitePanels();
    // The message panel's text (the site under the pointer).
    QString MessagePanelText() const;
    // What the status bar's panel of the enabled site at this index shows.
    cycle::TPanelLook SitePanelLook(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void FormKeyDown(QKeyEvent* event);

private:
    void CreateControls();
    void CreateMenus();
    void CreateTimers();
    QAction* AddItem(QMenu* menu, const char* objectName, const QString& caption,
                     void (TAzimarkForm::*handler)() = nullptr);
    void BuildMapMenu();
    void BuildChannelMenu();
    void LoadCheckedMap();
    // After a map was loaded: the items that need a map, and zooming.
    void MapShown();
    void ChoosePort(int index);
    void ChooseSamplingDelay(int item);
    void SetMode(cycle::Mode mode);
    void ApplyItemStates();
    void SetSinglePanel();
    void StatusBarDrawPanel(QPainter& canvas, int index, const QRect& rect);
    // Repaints the site's own panel of the status bar, not the others.
    void UpdateSitePanel(const sites::TSite& site);
    void ReadSettings();
    // A damaged site count the site readers cut: standard error and the event log say so.
    void ReportCorrectedCounts();
    // A damaged setting the readers replaced: standard error and the event log say so.
    void ReportCorrection(const azconfig::TCorrection& correction);
    void WriteEventLine(const std::string& text);
    void CreateSitesAndEngine();
    void ApplyOptions();
    void ApplyPort();
    void FirstContact();
    void SetMessagePanel(const QString& text);
    channels::Millis ScanNow() const;
    void SyncChannelMenu();
    void SyncScanTimers();
    void ScanTimerFired();
    void CheckFrequencies();
    void RxFrequencyReported(sites::TSite& site);
    void FrequencyConfirmed();
    records::PlaybackHeader CurrentPlaybackHeader() const;
    void WriteBearingRecords(sites::TSite& site);
    void WritePositionRecord(sites::TSite& site);
    void CreateDialogs();
    void SiteEditorClosed(const std::vector<sites::TSite*>& edited);
    bool VirtualEditKeyDown(QKeyEvent* event);
    // The bearing entry box of a virtual site (of the collection shown).
    void ShowBearingEntry(sites::TVirtualSite& site);
    void HideBearingEntry();
    void CreateOptionDialogs();
    // At the window's end, before the communications log goes.
    void ReleaseCommLog();
    void TakeStoredPassword();
    // The estimator's options on the live collection (and the replay's), and the fix stream.
    void ApplyFixOptions();
    void CreateFixStream();
    // The view of "Show All Sites"; false without a map or anything to show.
    bool FitSitesInView();
    // A home that kept no view opens on its sites: the view is fitted again when the window's
    // size changes or a fix appears outside it, until the operator sets a view.
    void FollowFirstView(QEvent::Type why);
    bool fitPending_ = false;
    bool fitQueued_ = false;
    void SendFix();
    std::unique_ptr<fixexport::TCotSender> cot_;
    // ---- field view (formwebview.cpp) ----
    void LoadFieldView(const platform::IniFile& ini);
    // Serves as fieldViewSettings_ say. A failure goes to the event log, and to a message box
    // when `tell` (the operator has just changed the settings), else to standard error.
    void ApplyFieldView(bool tell = false);
    // The console's picture changed: a snapshot for the field view once the handler is done.
    void FieldViewRepaint();
    void FieldViewMapChanged();
    void PublishFieldView();
    webview::TFieldViewSettings fieldViewSettings_;
    std::unique_ptr<webview::TFieldView> fieldView_;
    bool fieldViewDue_ = false;
    QString cotError_;

    // ---- controls ----------------------------------------------------------------------------
    QToolButton* RunBtn = nullptr;
    QToolButton* HoldBtn = nullptr;
    QToolButton* OffBtn = nullptr;
    QButtonGroup* ModeGroup = nullptr;
    QLabel* ChanName = nullptr;
    QLabel* MapNameDisp = nullptr;
    QLabel* DateTimeDisp = nullptr;
    QLabel* LatLongDisp = nullptr;
    QToolButton* LogOnBtn = nullptr;
    QToolButton* ModemButton = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    TStatusPanels* statusBar_ = nullptr;
    QMenu* MapPopup = nullptr;
    QMenu* MapMenu = nullptr;
    QMenu* ChannelMenu = nullptr;
    QMenu* SerialPortMenu = nullptr;
    QMenu* SamplingDelayMenu = nullptr;

    // ---- actions and items -------------------------------------------------------------------
    QAction* Run = nullptr;
    QAction* Logging = nullptr;
    QAction* Log1 = nullptr;
    QAction* ViewLogFile1 = nullptr;
    QAction* ExportFix1 = nullptr;
    QAction* ExportPlayback1 = nullptr;
    QAction* IncludeTracks1 = nullptr;
    QAction* Play1 = nullptr;
    QAction* F1 = nullptr;
    QAction* PageSetup1 = nullptr;
    QAction* Print1 = nullptr;
    QAction* FileExit1 = nullptr;
    QAction* BearingLines1 = nullptr;
    QAction* EstimatedPosition1 = nullptr;
    QAction* N95ConfidenceEllipse1 = nullptr;
    QAction* SiteNames1 = nullptr;
    QAction* DisplayCommunicationsData1 = nullptr;
    QAction* ZoomIn = nullptr;
    QAction* ZoomOut = nullptr;
    QAction* ShowAllSites1 = nullptr;
    QAction* MoreMap = nullptr;
    QAction* SiteEditor = nullptr;
    QAction* SiteEditor2 = nullptr; // the map pop-up's item
    QAction* Channels1 = nullptr;
    QAction* DFSettings1 = nullptr;
    QAction* ScanChannels1 = nullptr;
    QAction* Tune1 = nullptr;
    QAction* Options1 = nullptr;
    std::array<QAction*, 8> COMItems{};
    std::array<QAction*, 5> SamplingItems{};
    QAction* Calibrate1 = nullptr;
    QAction* Disable1 = nullptr;
    QAction* AddVirtualSite1 = nullptr;
    QAction* EditBearing1 = nullptr;
    QActionGroup* MapGroup = nullptr;

    // ---- timers ------------------------------------------------------------------------------
    QTimer CheckTimer;
    QTimer DwellTimer;
    QTimer DelayTimer;
    QTimer SoundTimer;
    QTimer PriorityTimer;
    QTimer Time;
    QTimer SplashTimer;
    QTimer NoBearingDelayTimer;

    // ---- working state -----------------------------------------------------------------------
    std::unique_ptr<azconfig::TConfigStore> config_;
    azconfig::TOptions options_;
    channels::TChannelControl channelControl_;
    QElapsedTimer scanClock_;
    azconfig::TView view_;
    azconfig::TCom com_;
    QString port_;
    geo::TMapList mapList_;
    geo::TMapView* mapView_ = nullptr;
    cycle::Mode mode_ = cycle::Mode::Off;
    int runTag_ = 0;
    cycle::TItemStates items_;
    cycle::TSoundAlert soundAlert_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<sites::TSites> sites_;
    std::unique_ptr<pollcom::TAzimarkEngine> engine_;
    sites::TSite* SelectedSite = nullptr;
    sites::TSite* DraggingSite = nullptr;
    sites::TVirtualSite* DraggingVirtualSite = nullptr;
    sites::TVirtualSite* bearingEntrySite_ = nullptr;
    dialogs::TSiteEditor* siteEditor_ = nullptr;
    dialogs::TFreqSelectForm* freqSelect_ = nullptr;
    // The tuned channel the frequency selector last showed (compared, never followed).
    const channels::TChannel* freqSelectShown_ = nullptr;
    QPoint popupPoint_;
    std::uint32_t lastClickTime_ = 0;
    QPointer<QSoundEffect> sound_;
    // In the "log" folder of the program's home.
    records::TBearingLog bearingLog_{
        platform::programHome().absoluteFilePath(QStringLiteral("log"))};
    records::TEventLog eventLog_{platform::programHome().absoluteFilePath(QStringLiteral("log"))};
    records::TPlaybackRecorder recorder_{
        platform::programHome().absoluteFilePath(QStringLiteral("log/Playback"))};
    TPlaybackForm* playback_ = nullptr;
    // Live state kept while a replay is shown: each live site's enabled state and network
    // flag (taking a site out of the picture turns its link off), and each virtual site's.
    struct LiveSiteState {
        bool enabled;
        bool networked;
    };
    std::vector<LiveSiteState> liveSites_;
    std::vector<bool> liveVirtualEnabled_;
    bool loggingBeforePlayback_ = false;
    bool eventsBeforePlayback_ = false;
    commview::TCommLog commLog_;
    options::TPasswordCheck passwordCheck_;
    bool passwordMigrated_ = false;
    azoptforms::TFileManagerDialog* fileManager_ = nullptr;
    azoptforms::TViewCommForm* viewComm_ = nullptr;
    bool closed_ = false;

public:
    // ---- the track (formtrack.cpp) -----------------------------------------------------------
    // The live collection's track: every bearing of an enabled site as it comes.
    const track::TTracker& Tracker() const { return tracker_; }
    const track::TTrackView& TrackView() const { return trackView_; }
    // The replay's track, made from the recording's bearings at their recorded times.
    const track::TTracker& ReplayTracker() const { return replayTrack_.Tracker(); }
    // The status line's text of the track, empty while there is none or none is shown.
    std::string TrackStatus() const;
    void NewTrack1Click();

private:
    void CreateTrackMenu(QMenu* view);
    void ApplyTrackView(const azconfig::TView& view);
    void StoreTrackView(azconfig::TView& view) const;
    void TrackView1Click();
    // Hands the tracker a bearing as it comes, logging it when left out, each new track and
    // a region that is no ellipse.
    void FeedTrack(const sites::TSite& site);
    // The track's map drawing and its status panel follow the bearings at most ten times a
    // second: a network of hundreds of sites brings hundreds of bearings a second.
    void RepaintTrackSoon();
    void RepaintTrack();
    QTimer trackRepaint_;
    void PaintTrack(QPainter& canvas) const;
    void StartReplayTrack(TPlaybackForm& form);
    // The replay told the channel of the record just shown: its bearing goes to the track.
    void ReplayTrackChannel(const std::string& channel);
    // The replay changed its course: a track left empty while it ran backwards is made again.
    void ReplayTrackSettle();
    static int TrackChannel(const std::string& name);
    track::TTracker tracker_;
    // The replay's track: remade from the recording when the replay goes back.
    track::TReplayTrack replayTrack_;
    // A record's bearing waiting for its channel, with the record's index.
    std::optional<std::pair<std::int64_t, track::TBearing>> replayTrackPending_;
    // The names of the channels the trackers' tracks were made on, by their key.
    std::map<int, std::string> trackChannelNames_;
    track::TTrackView trackView_;
    int trackRegionLogged_ = 0;
    QAction* TrackTrail1 = nullptr;
    QAction* TrackRegion1 = nullptr;
    QAction* CourseSpeed1 = nullptr;
    QAction* TrackPrediction1 = nullptr;
    QAction* NewTrack1 = nullptr;
};

} // namespace azimark
