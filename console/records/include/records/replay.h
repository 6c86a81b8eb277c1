#pragma once
// The replay of a playback file without its window: the replay clock, the transport controls
// (forward, fast forward, stop, reverse, a record back or ahead), the track bar's scale, the
// site toggles, and ApplyRecord, which hands each record's bearing to the replay's sites.
//
// The playback window owns one TReplay, mirrors its timer and button state after each call
// (OnStateChanged), and calls PlaybackTick / RewindTick from its 100 ms timers. The bearings
// reach the replay site collection through OnBearing; the recorded channel's name through
// OnChannel; the replay clock through OnReplayTime.
//
// Damaged files: a file that is no playback file (no marker, or a header without a site
// list) is refused with a message; a partial record at the end is not replayed; a record
// whose site index lies outside the header's list, whose bearing is outside 0..359 or whose
// time is unusable (not finite, or outside the span of the file's good records) is passed
// over without being shown. Every loop over records is bounded by the file's end.
//
// Position records of sites that move are replayed in their place among the bearings
// (OnPosition), forwards and backwards alike, so the replayed site moves as it moved.
#include "records/playfile.h"
#include "records/playstream.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace records {

// What ApplyRecord shows of one record.
struct ReplayBearing {
    int site = 0; // index in the header's site list
    int bearing = 0;
    int strength = 0;
    double time = 0;
    std::int64_t record = 0; // its index among the file's records
};

class TReplay {
public:
    enum class OpenResult {
        Opened,
        CannotOpen,  // silent: the file cannot be read or another program holds it
        NotPlayback, // "The file you selected is not a playback file." / "File Error"
        Empty,       // "There is no bearing data in the file you selected." / "File Empty"
    };

    static constexpr int kTimerInterval = 100; // ms, PlaybackTimer and RewindTimer

    // Opens the file: stops both timers, reads the header and the site and channel lists,
    // finds the records, scales the track bar and sets the replay clock to the first record's
    // time. Shows the messages above through the prompt service.
    OpenResult OpenPlayback(const QString& path);
    bool IsOpen() const { return stream_ != nullptr; }
    // The file opened last.
    const QString& Path() const { return path_; }

    const PlaybackHeader& Header() const { return header_; }
    // Down state of each site's toggle button (initially the header's ENABLED flags).
    const std::vector<bool>& SiteToggles() const { return toggles_; }
    void ToggleSite(int index, bool down);

    // ---- transport controls ---------------------------------------------------------------
    void Forward();
    void FastForward();
    void Stop();
    void Reverse();
    void PlaybackTimerTimer();
    void RewindTimerTimer();
    void GoBackOne() { RewindTimerTimer(); }
    void AdvanceOne();
    // The user moved the track bar (the window ignores its own moves).
    void FilePositionBarChange(int position);

    // ---- state the window mirrors -----------------------------------------------------------
    bool PlaybackTimerOn() const { return playbackTimer_; }
    bool RewindTimerOn() const { return rewindTimer_; }
    // The main window's CheckTimer (bearings age while playing forward in real time).
    bool CheckTimerOn() const { return checkTimer_; }
    bool StopButtonDown() const { return !playbackTimer_ && !rewindTimer_; }
    int ClockStep() const { return clockStep_; } // ms of replay time per tick
    double ReplayTime() const { return replayTime_; }
    int TrackBarMax() const { return barMax_; }
    int TrackBarPosition() const { return barPos_; }
    std::int64_t BytesPerStep() const { return bytesPerStep_; }
    double FirstTime() const { return firstTime_; }
    double LastTime() const { return lastTime_; }
    // The last record shown per site of the header (nothing until one was shown).
    const std::vector<std::optional<ReplayBearing>>& Shown() const { return shown_; }
    const std::string& ChannelText() const { return channelText_; }
    TPlayStream* Stream() { return stream_.get(); }

    // ---- outputs ------------------------------------------------------------------------------
    std::function<void(const ReplayBearing&)> OnBearing;
    // A site's recorded position (its site index is within the header's list).
    std::function<void(const PositionRecord&)> OnPosition;
    // The recorded channel's name, or nothing (the display is cleared).
    std::function<void(const std::optional<std::string>&)> OnChannel;
    std::function<void(double replayTime)> OnReplayTime;
    std::function<void(int position)> OnTrackBar;
    std::function<void()> OnStateChanged;

private:
    bool Usable(const PlayRecord& r) const;
    bool UsableTime(double time) const;
    void ApplyRecord(const std::optional<PlayRecord>& r);
    void SetReplayTime(double t);
    void MoveBar();
    void Changed();
    bool AtEnd() const;

    std::unique_ptr<TPlayStream> stream_;
    QString path_;
    PlaybackHeader header_;
    std::vector<bool> toggles_;
    std::vector<std::optional<ReplayBearing>> shown_;
    std::string channelText_;
    std::optional<PlayRecord> last_; // the last record read
    double replayTime_ = 0;
    double firstTime_ = 0;
    double lastTime_ = 0;
    int clockStep_ = kTimerInterval;
    int barMax_ = 0;
    int barPos_ = 0;
    std::int64_t bytesPerStep_ = 1;
    bool playbackTimer_ = false;
    bool rewindTimer_ = false;
    bool checkTimer_ = false;
};

} // namespace records
