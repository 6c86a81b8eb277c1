#include "records/replay.h"

#include "records/recorder.h"

#include "platform/prompts.h"

#include <cmath>

namespace records {
namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr std::int64_t kRec = static_cast<std::int64_t>(kRecordSize);

// The first (or last) record with a usable time, read in blocks; 0 when there is none.
double ScanUsableTime(const TPlayStream& s, bool fromEnd) {
    const std::int64_t count = s.Size() / kRec;
    constexpr std::int64_t kBlock = 2048;
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(kBlock * kRec));
    for (std::int64_t done = 0; done < count; done += kBlock) {
        const std::int64_t n = std::min(kBlock, count - done);
        const std::int64_t first = fromEnd ? count - done - n : done;
        if (s.ReadRaw(s.RecordStart() + first * kRec, buf.data(), n * kRec) != n * kRec)
            return 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t k = fromEnd ? n - 1 - i : i;
            const PlayRecord r = DecodeRecord(
                std::span<const std::uint8_t, kRecordSize>(buf.data() + k * kRec, kRecordSize));
            if (IsUsableTime(r.time))
                return r.time;
        }
    }
    return 0;
}

} // namespace

TReplay::OpenResult TReplay::OpenPlayback(const QString& path) {
    playbackTimer_ = rewindTimer_ = checkTimer_ = false;
    stream_.reset();
    header_ = {};
    toggles_.clear();
    shown_.clear();
    channelText_.clear();
    last_.reset();
    replayTime_ = firstTime_ = lastTime_ = 0;
    barMax_ = barPos_ = 0;
    clockStep_ = kTimerInterval;

    auto stream = TPlayStream::OpenForReading(path);
    if (!stream) {
        Changed();
        return OpenResult::CannotOpen;
    }
    const auto fileHeader = ReadFileHeader(path);
    if (!fileHeader) {
        // No run of five zero bytes: everything is header, nothing is a record.
        platform::ask("File Empty", "There is no bearing data in the file you selected.",
                      platform::Buttons::Ok, platform::Icon::Information);
        Changed();
        return OpenResult::Empty;
    }
    auto header = ParseHeader(fileHeader->text);
    if (!header) {
        platform::ask("File Error", "The file you selected is not a playback file.",
                      platform::Buttons::Ok, platform::Icon::Error);
        Changed();
        return OpenResult::NotPlayback;
    }
    stream->SetRecordStart(fileHeader->recordStart);
    const double first = ScanUsableTime(*stream, false);
    if (stream->Size() == 0 || first == 0) {
        platform::ask("File Empty", "There is no bearing data in the file you selected.",
                      platform::Buttons::Ok, platform::Icon::Information);
        Changed();
        return OpenResult::Empty;
    }
    header_ = std::move(*header);
    for (const HeaderSite& s : header_.sites)
        toggles_.push_back(s.enabled);
    shown_.assign(header_.sites.size(), std::nullopt);
    stream_ = std::move(stream);
    path_ = path;
    firstTime_ = first;
    lastTime_ = ScanUsableTime(*stream_, true);

    const std::int64_t size = stream_->Size();
    barMax_ = size < 24000 ? static_cast<int>(size) : 1000;
    bytesPerStep_ = size / barMax_;
    barPos_ = 0;
    if (OnTrackBar)
        OnTrackBar(0);
    const double t = stream_->SeekRecord(0);
    SetReplayTime(IsUsableTime(t) ? t : firstTime_);
    Changed();
    return OpenResult::Opened;
}

bool TReplay::UsableTime(double time) const {
    return IsUsableTime(time) && time >= firstTime_ && time <= lastTime_;
}

bool TReplay::Usable(const PlayRecord& r) const {
    if (!UsableTime(r.time))
        return false;
    if (const auto p = AsPosition(r))
        return static_cast<std::size_t>(p->site) < header_.sites.size();
    return r.site >= 0 && static_cast<std::size_t>(r.site) < header_.sites.size() &&
           r.bearing >= 0 && r.bearing <= 359;
}

void TReplay::ToggleSite(int index, bool down) {
    if (index < 0 || static_cast<std::size_t>(index) >= toggles_.size())
        return;
    toggles_[static_cast<std::size_t>(index)] = down;
    Changed();
}

bool TReplay::AtEnd() const {
    return !stream_ || stream_->Position() >= stream_->Size();
}

void TReplay::Changed() {
    if (OnStateChanged)
        OnStateChanged();
}

void TReplay::SetReplayTime(double t) {
    replayTime_ = t;
    if (t > 0 && OnReplayTime)
        OnReplayTime(t);
}

void TReplay::MoveBar() {
    if (!stream_ || stream_->Size() == 0)
        return;
    const double frac = static_cast<double>(stream_->Position()) / stream_->Size();
    barPos_ = static_cast<int>(std::lround(frac * barMax_));
    if (OnTrackBar)
        OnTrackBar(barPos_);
}

void TReplay::ApplyRecord(const std::optional<PlayRecord>& r) {
    if (!r || !Usable(*r))
        return;
    if (const auto p = AsPosition(*r)) {
        if (OnPosition)
            OnPosition(*p);
        return;
    }
    // Every caller has just read the record: the stream stands right after it.
    const ReplayBearing b{r->site, r->bearing, r->strength, r->time,
                          stream_->Position() / static_cast<std::int64_t>(kRecordSize) - 1};
    shown_[static_cast<std::size_t>(r->site)] = b;
    if (OnBearing)
        OnBearing(b);
    std::optional<std::string> channel;
    if (r->channel >= 0 && static_cast<std::size_t>(r->channel) < header_.channels.size())
        channel = header_.channels[static_cast<std::size_t>(r->channel)];
    channelText_ = channel.value_or(std::string());
    if (OnChannel)
        OnChannel(channel);
}

void TReplay::Forward() {
    if (!stream_)
        return;
    rewindTimer_ = false;
    if (!playbackTimer_) {
        firstTime_ = ScanUsableTime(*stream_, false);
        lastTime_ = ScanUsableTime(*stream_, true);
        last_ = stream_->ReadRecord();
    }
    clockStep_ = kTimerInterval;
    playbackTimer_ = true;
    checkTimer_ = true;
    Changed();
}

void TReplay::FastForward() {
    if (!stream_)
        return;
    if (!playbackTimer_)
        Forward();
    clockStep_ = 10 * kTimerInterval;
    playbackTimer_ = true;
    checkTimer_ = false;
    Changed();
}

void TReplay::Stop() {
    playbackTimer_ = rewindTimer_ = checkTimer_ = false;
    Changed();
}

void TReplay::Reverse() {
    if (!stream_)
        return;
    playbackTimer_ = false;
    rewindTimer_ = true;
    checkTimer_ = false;
    Changed();
}

void TReplay::PlaybackTimerTimer() {
    if (!stream_)
        return;
    if (!AtEnd()) {
        SetReplayTime(replayTime_ + clockStep_ / kMsPerDay);
        // An unusable record is passed over at once; the loop ends at the file's end.
        while (!AtEnd() && last_ && (!Usable(*last_) || last_->time < replayTime_)) {
            ApplyRecord(last_);
            MoveBar();
            last_ = stream_->ReadRecord();
        }
        if (!last_) // a read error: treat as the end
            Stop();
        return;
    }
    ApplyRecord(last_);
    MoveBar();
    if (last_ && Usable(*last_))
        SetReplayTime(last_->time);
    Stop();
}

void TReplay::RewindTimerTimer() {
    if (!stream_)
        return;
    const auto r = stream_->ReadPreviousRecord();
    if (r) {
        last_ = r;
        if (Usable(*r))
            SetReplayTime(r->time);
        ApplyRecord(r);
        MoveBar();
        return;
    }
    last_ = stream_->ReadRecord();
    if (last_ && Usable(*last_))
        SetReplayTime(last_->time);
    barPos_ = 0;
    if (OnTrackBar)
        OnTrackBar(0);
    Stop();
}

void TReplay::AdvanceOne() {
    if (!stream_)
        return;
    if (!AtEnd()) {
        last_ = stream_->ReadRecord();
        if (last_ && Usable(*last_))
            SetReplayTime(last_->time);
    }
    ApplyRecord(last_);
    MoveBar();
}

void TReplay::FilePositionBarChange(int position) {
    if (!stream_)
        return;
    barPos_ = position;
    const double t = stream_->SeekRecord(static_cast<std::int64_t>(position) * bytesPerStep_);
    if (IsUsableTime(t))
        SetReplayTime(t);
    last_ = stream_->ReadRecord();
    ApplyRecord(last_);
}

} // namespace records
