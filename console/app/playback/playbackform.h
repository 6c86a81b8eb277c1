#pragma once
// TPlaybackForm: the replay window ("Playback"). A small window that stays on top of the
// console; it owns the replay of one playback file (records::TReplay), the replay site
// collection built from the file's header, and one toggle button per recorded site.
//
// The bearings it replays go into its own site collection, which the main window paints on
// the map and shows in its status bar while the console is in playback mode; the collection
// estimates the position from them exactly as the live collection does.
#include "records/replay.h"
#include "sites/sites.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QSlider;
class QToolButton;

namespace azimark {

class TPlaybackForm : public QDialog {
    Q_OBJECT
public:
    explicit TPlaybackForm(QWidget* parent = nullptr);
    ~TPlaybackForm() override;

    // Opens the file and builds the replay collection from its header, copying the ageing
    // and estimate settings of `live`. False (after the replay's message, if any) when the
    // file cannot be replayed.
    bool OpenPlayback(const QString& path, const sites::TSites& live);

    sites::TSites& Sites() { return *sites_; }
    records::TReplay& Replay() { return replay_; }

    // ---- what the main window does ------------------------------------------------------------
    std::function<void(double replayTime)> OnReplayTime;
    std::function<void(const std::optional<std::string>& channel)> OnChannel;
    // The main window's CheckTimer follows the replay (on while playing forward in real time).
    std::function<void(bool on)> OnCheckTimer;
    // A site toggle went down (true) or up.
    std::function<void(int index, bool down)> OnSiteToggled;
    // After each bearing shown (its site set and the estimate made).
    std::function<void(const records::ReplayBearing& bearing)> OnBearingShown;
    // The window closed: the console leaves playback mode.
    std::function<void()> OnClosed;

    // ---- controls ---------------------------------------------------------------------------
    QSlider* FilePositionBar = nullptr;
    QToolButton* RewindButton = nullptr;
    QToolButton* StopButton = nullptr;
    QToolButton* ForwardButton = nullptr;
    QToolButton* FastForwardButton = nullptr;
    QToolButton* GoBackOne = nullptr;
    QToolButton* AdvanceOne = nullptr;
    QTimer PlaybackTimer;
    QTimer RewindTimer;
    std::vector<QToolButton*> SiteButtons;

public slots:
    void FilePositionBarChange(int position);
    void RewindButtonClick();
    void StopButtonClick();
    void ForwardButtonClick();
    void FastForwardButtonClick();
    void GoBackOneClick();
    void AdvanceOneClick();
    void PlaybackTimerTimer();
    void RewindTimerTimer();
    void SiteButtonClick(int index, bool down);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyBearing(const records::ReplayBearing& b);
    void MirrorState();
    void BuildSiteButtons();

    records::TReplay replay_;
    std::unique_ptr<sites::TSites> sites_;
    QButtonGroup* transport_ = nullptr;
    bool movingBar_ = false;
    bool closed_ = false;
};

} // namespace azimark
