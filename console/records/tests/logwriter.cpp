// records_logwriter FOLDER RUN [playback]: writes numbered entries as fast as it can until
// killed, printing each number on standard output once it has been written.
//   bearing log: lines for site "R<RUN>" with bearing n % 360 and strength n
//   playback:    records in the day's playback file with channel RUN, bearing n % 360 and
//                strength n
#include "records/bearinglog.h"
#include "records/recorder.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int run = std::atoi(argv[2]);
    const QDateTime when(QDate(2005, 6, 5), QTime(12, 0, 0));
    if (argc > 3 && std::strcmp(argv[3], "playback") == 0) {
        records::TPlaybackRecorder rec(folder);
        rec.Clock = [&] { return when; };
        rec.CurrentHeader = [] {
            records::PlaybackHeader h;
            h.sites.push_back({"North", true, "", "", 255, 10, 2});
            return h;
        };
        if (!rec.StartRecording())
            return 1;
        for (int n = 0;; ++n) {
            if (!rec.WriteRecord(run, 0, n % 360, n))
                return 1;
            std::printf("%d\n", n);
            std::fflush(stdout);
        }
    }
    records::TBearingLog log(folder);
    const std::string site = "R" + std::to_string(run);
    for (int n = 0;; ++n) {
        if (!log.WriteBearing({site, records::LoggedChannel{"Ch", 146.52}, n % 360, n}, when))
            return 1;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}
