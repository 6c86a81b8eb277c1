// Log viewer benchmark on a large bearing log (1 GB by default).
//
//   open     time from "open this log" until the newest 100 rows are drawn in
//            the window (working copy taken, newest lines read, table
//            painted), against `cp` of the same file to the same folder; the
//            two take turns run by run (the log in the page cache, as it is on
//            a station that has just written it): median and range of each
//   scroll   the table read step by step down to the oldest line, the view
//            scrolled to the bottom every 1000 steps: the time per step of
//            100 lines and the peak resident memory above the level with the
//            log open, against the log's size
//
//   ledgerly_bench [--help] [--mb N] [--folder DIR] [--runs N]
//
// The log is written into DIR (default: a temporary folder under /var/tmp, so
// that the copy stays on a disk filesystem) and removed afterwards.
#include "benchutil.h"
#include "ledgerlyform.h"
#include "platform/commandline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using benchutil::resetPeak;
using benchutil::statusKb;
double best(int runs, const std::function<void()>& f) {
    return benchutil::bestMs(runs, f);
}

// A day of bearings as the console writes them, repeated to the size wanted.
void writeLog(const QString& path, int64_t bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "Time\t\tDate\tSite\t\tChannel\tFrequency\tBrg\tS\r\n";
    std::string chunk;
    int64_t written = 0;
    char line[160];
    for (int64_t n = 0; written < bytes; ++n) {
        const int s = int(n % 86400);
        const int len = std::snprintf(
            line, sizeof line,
            "%d:%02d:%02d PM\t12/24/2026\tHill Site %d\tMarine %d\t156.%d\t%d\t%d\r\n",
            s / 3600 % 12 + 1, s / 60 % 60, s % 60, int(n % 9), int(n % 88), int(n % 1000),
            int(n * 7 % 360), int(n % 16));
        chunk.append(line, size_t(len));
        written += len;
        if (chunk.size() > (1 << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
}

// Median and spread of a set of timings.
struct Spread {
    double median, low, high;
};
Spread spreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd(
        "ledgerly_bench",
        "Opens and scrolls a large bearing log in the log viewer, against cp of the same file.");
    cmd.addValueOption({"mb"}, "N", "Size of the log in MiB.", "1024");
    cmd.addValueOption({"runs"}, "N", "Timed runs of each side, alternated.", "5");
    cmd.addValueOption({"folder"}, "DIR", "Where the log is written.", "/var/tmp");
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto mb = cmd.intValue("mb", 1, 1 << 20);
    const auto runs = cmd.intValue("runs", 1, 1000);
    if (!mb || !runs)
        return 2;
    QApplication app(argc, argv);
    const QString folder = cmd.value("folder");
    QTemporaryDir dir(folder + QStringLiteral("/ledgerly-bench-XXXXXX"));
    const QString log = dir.filePath(QStringLiteral("2026126.log"));
    writeLog(log, *mb << 20);
    const double sizeMb = double(QFileInfo(log).size()) / (1 << 20);
    std::printf("log: %.0f MiB, %s\n", sizeMb, qPrintable(log));

    // The table alone, read to the oldest line without a view: what the
    // table itself keeps per row.
    {
        viewer::LogTable table;
        table.openLog(log);
        const long tableBefore = statusKb("VmRSS");
        resetPeak();
        while (table.readMore() > 0) {
        }
        std::printf("table alone: %d rows, peak %.1f MiB above the open log\n", table.filledRows(),
                    (statusKb("VmHWM") - tableBefore) / 1024.0);
    }

    viewer::TLedgerlyForm form;
    form.FileTimer().stop();
    form.show();
    QApplication::processEvents();
    viewer::TLogGrid* grid = form.LogDataGrid();
    // cp of the same file into the same folder is the peer of taking the working copy. The two
    // sides take turns, run by run, so that a change of the machine's state (page cache,
    // write-back, another process) falls on both alike; one warm-up run of each is not timed.
    const QString cpTarget = dir.filePath(QStringLiteral("cp-target"));
    auto runCp = [&] {
        QFile::remove(cpTarget);
        QProcess::execute(QStringLiteral("cp"), {log, cpTarget});
    };
    auto runOpen = [&] {
        form.OpenLog(log);
        grid->viewport()->repaint();
    };
    std::vector<double> cpMs, openMs;
    for (int i = 0; i <= *runs; ++i) {
        const double c = best(1, runCp);
        const double o = best(1, runOpen);
        if (i > 0) {
            cpMs.push_back(c);
            openMs.push_back(o);
        }
    }
    QFile::remove(cpTarget);
    const Spread ours = spreadOf(openMs);
    const Spread peer = spreadOf(cpMs);
    std::printf("open: newest 100 rows drawn, median %.1f ms (%.1f .. %.1f)\n", ours.median,
                ours.low, ours.high);
    std::printf("      cp of the log,          median %.1f ms (%.1f .. %.1f), %lld runs each, "
                "alternated\n",
                peer.median, peer.low, peer.high, *runs);
    // A ratio is only stated as a difference when the two ranges do not overlap.
    const bool apart = ours.high < peer.low || peer.high < ours.low;
    std::printf("      ratio of the medians %.2f: %s\n", ours.median / peer.median,
                apart ? (ours.median < peer.median ? "faster than cp" : "slower than cp")
                      : "about the same as cp (the ranges overlap)");
    std::printf("      (plain read of the log at %.0f MiB/s sets the floor of any copy)\n",
                sizeMb / (best(1,
                               [&] {
                                   QFile f(log);
                                   f.open(QIODevice::ReadOnly);
                                   std::vector<char> b(1 << 20);
                                   while (f.read(b.data(), qint64(b.size())) > 0) {
                                   }
                               }) /
                          1000));

    // Scroll to the oldest line: first as a user does (the view sent to its
    // last row, which draws it and so reads the next 100 lines), then the
    // rest read directly with the window's events handled every 100 steps.
    QApplication::processEvents();
    const long before = statusKb("VmRSS");
    resetPeak();
    const int userSteps = 3000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < userSteps && !form.Table().atStart(); ++i) {
        grid->scrollToBottom();
        QApplication::processEvents();
    }
    const double userMs = t.nsecsElapsed() / 1e6;
    const int userRows = form.Table().filledRows();
    t.restart();
    int steps = 0;
    while (form.Table().readMore() > 0) {
        if (++steps % 100 == 0) {
            grid->scrollToBottom();
            QApplication::processEvents();
        }
    }
    grid->scrollToBottom();
    QApplication::processEvents();
    const double restMs = t.nsecsElapsed() / 1e6;
    const long peak = statusKb("VmHWM");
    std::printf("scroll: as a user, %d rows in %.0f ms, %.2f ms per step of 100 lines (a redraw "
                "each)\n",
                userRows, userMs, userMs / std::max(1, userRows / 100));
    std::printf("        the rest, %d steps read directly, %.1f us per step\n", steps,
                restMs * 1000 / std::max(steps, 1));
    std::printf("        memory above the open log with all %d rows filled: peak %.1f MiB (log "
                "%.0f MiB, %.2f%%), %.2f bytes per row\n",
                form.Table().filledRows(), (peak - before) / 1024.0, sizeMb,
                100.0 * (peak - before) / 1024.0 / sizeMb,
                (peak - before) * 1024.0 / std::max(form.Table().filledRows(), 1));
    form.close();
    return 0;
}
