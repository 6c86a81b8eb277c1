// What the administrator lock and the file manager cost the operator, each against a
// physical limit measured in the same run.
//
// Lock: a protected command hashes the typed text once (Argon2id, 2 passes over 64 MiB) on
// the user-interface thread, so the window stalls for that long after "Ok". Measured: the
// check of a right and of a wrong password, and setting a new password, each the median of
// R rounds, against writing and reading back 2 x 64 MiB with memset/memcmp (the memory
// traffic Argon2id cannot avoid).
// File manager: deleting N generated log files (default 10^4) of which half are covered by
// the range, against a plain loop of unlink() over the same number of files.
//
// What the figures do not cover: a machine under memory pressure (the 64 MiB may have to be
// found first), slow disks or network file systems for the deletion.
//
// Usage: lock_bench [--help] [rounds (9)] [files (10000)]
#include "filemanager/filemanager.h"
#include "options/adminlock.h"

#include "benchutil.h"
#include "platform/commandline.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

template <class F> double MedianMs(int rounds, F f) {
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        const auto a = Clock::now();
        f();
        t.push_back(Ms(Clock::now() - a));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void MakeFiles(const QString& folder, int n, const QDateTime& oldTime, const QDateTime& newTime) {
    for (int i = 0; i < n; ++i) {
        QFile f(folder + QStringLiteral("/%1.log").arg(i));
        if (!f.open(QIODevice::WriteOnly))
            std::exit(1);
        f.write("x\r\n");
        f.flush();
        f.setFileTime(i % 2 ? oldTime : newTime, QFileDevice::FileModificationTime);
    }
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("lock_bench",
                              "The administrator lock checking and setting a password, and the "
                              "file manager deleting generated logs.");
    cmd.addPositional("rounds", "Rounds of the password check (default 9).",
                      platform::Arity::Optional);
    cmd.addPositional("files", "Logs the file manager deletes (default 10000).",
                      platform::Arity::Optional);
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    QCoreApplication app(argc, argv);
    const auto roundsGiven = benchutil::positionalInt(cmd, "rounds", 9, 1, 1000000);
    const auto filesGiven = benchutil::positionalInt(cmd, "files", 10000, 2, 100000000);
    if (!roundsGiven || !filesGiven)
        return 2;
    const int rounds = static_cast<int>(*roundsGiven);
    const int files = static_cast<int>(*filesGiven);

    // ---- lock ----------------------------------------------------------------------------
    const std::string stored = options::HashPassword("bench password");
    volatile bool sink = false;
    const double right =
        MedianMs(rounds, [&] { sink = options::VerifyPassword(stored, "bench password"); });
    const double wrong =
        MedianMs(rounds, [&] { sink = options::VerifyPassword(stored, "bench passwort"); });
    const double set = MedianMs(rounds, [&] { sink = !options::HashPassword("new one").empty(); });
    std::vector<unsigned char> a(64u << 20), b(64u << 20);
    const double memory = MedianMs(rounds, [&] {
        std::memset(a.data(), 0x5A, a.size());
        std::memset(b.data(), 0x5A, b.size());
        sink = std::memcmp(a.data(), b.data(), a.size()) == 0;
    });
    (void)sink;
    std::printf("lock: check right %.1f ms, wrong %.1f ms, set %.1f ms; 2 x 64 MiB memset+memcmp "
                "%.1f ms (ratio %.1f)\n",
                right, wrong, set, memory, right / memory);

    // ---- file manager --------------------------------------------------------------------
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("log"));
    const QString log = home.filePath(QStringLiteral("log"));
    const QDateTime now = QDateTime::currentDateTime();
    MakeFiles(log, files, now.addDays(-30), now);
    std::array<filemanager::TDateRange, filemanager::kKindCount> ranges{};
    ranges[filemanager::fkLog] = {filemanager::TRangeChoice::ModifiedBefore, now.addDays(-7), {}};
    auto t0 = Clock::now();
    const filemanager::TDeleteReport r = filemanager::DeleteFiles(QDir(home.path()), ranges);
    const double managed = Ms(Clock::now() - t0);

    QDir(log).removeRecursively();
    QDir(home.path()).mkpath(QStringLiteral("log"));
    MakeFiles(log, files / 2, now, now);
    t0 = Clock::now();
    for (int i = 0; i < files / 2; ++i)
        ::unlink(QFile::encodeName(log + QStringLiteral("/%1.log").arg(i)).constData());
    const double plain = Ms(Clock::now() - t0);
    std::printf("file manager: %d of %d files deleted in %.1f ms; plain unlink of %d: %.1f ms "
                "(ratio %.2f)\n",
                r.Deleted, files, managed, files / 2, plain, managed / plain);
    return 0;
}
