// Playback files as outside input: any bytes are opened as a playback file and replayed
// forwards, fast, backwards, record by record and through the track bar. Anything but a clean
// refusal or a replay that ends is a fault; every loop is bounded here, so a replay that
// would not end shows as a time-out.
#include "records/playfile.h"
#include "records/replay.h"

#include "platform/prompts.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

class Silent : public platform::PromptService {
public:
    platform::Answer ask(const platform::Prompt& p) override {
        return platform::safeDefault(p.buttons);
    }
};

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silent silent;
    static platform::ScopedPromptService scope(silent);

    // The pure pieces on the bytes themselves.
    const std::span<const std::uint8_t> bytes(data, size);
    if (auto start = records::FindRecordStart(bytes)) {
        Check(*start >= records::kMarkerSize && *start <= size);
        const std::string_view header(reinterpret_cast<const char*>(data),
                                      *start - records::kMarkerSize);
        if (auto h = records::ParseHeader(header)) {
            Check(h->sites.size() <= records::kMaxHeaderSites);
            const std::string again = records::HeaderBytes(*h);
            const auto back = records::ParseHeader(
                std::string_view(again).substr(0, again.size() - records::kMarkerSize));
            Check(back.has_value() && back->sites.size() == h->sites.size());
        }
    }

    // The whole replay on a file holding the bytes.
    const int fd = memfd_create("playback", 0);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    records::TReplay replay;
    std::size_t applied = 0;
    replay.OnBearing = [&](const records::ReplayBearing& b) {
        Check(b.site >= 0 && static_cast<std::size_t>(b.site) < replay.Header().sites.size());
        Check(b.bearing >= 0 && b.bearing <= 359);
        ++applied;
    };
    const QString path = QStringLiteral("/proc/self/fd/") + QString::number(fd);
    if (replay.OpenPlayback(path) == records::TReplay::OpenResult::Opened) {
        const std::int64_t records = replay.Stream()->Size() / 24;
        Check(replay.TrackBarMax() > 0 && replay.BytesPerStep() > 0);
        replay.FastForward();
        for (std::int64_t i = 0; i < records + 2 && replay.PlaybackTimerOn(); ++i)
            replay.PlaybackTimerTimer();
        replay.Reverse();
        for (std::int64_t i = 0; i < records + 2 && replay.RewindTimerOn(); ++i)
            replay.RewindTimerTimer();
        Check(replay.StopButtonDown());
        replay.FilePositionBarChange(replay.TrackBarMax() / 2);
        replay.FilePositionBarChange(replay.TrackBarMax());
        replay.AdvanceOne();
        replay.GoBackOne();
        Check(replay.TrackBarPosition() >= 0 && replay.TrackBarPosition() <= replay.TrackBarMax());
    }
    close(fd);
    return 0;
}
