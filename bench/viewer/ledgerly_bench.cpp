// Log viewer benchmark on a large bearing log (1 GB by default).
//
//   open     time from "open this log" until the newest 100 rows are drawn in
//            the window (working copy taken, newest lines read, table
//            painted), against `cp` of the same file to the same folder; best
//            of several warm runs (the log in the page cache, as it is on a
//            station that has just written it)
//   scroll   the table read step by step down to the oldest line, the view
//            scrolled to the bottom every 1000 steps: the time per step of
//            100 lines and the peak resident memory above the level with the
//            log open, against the log's size
//
//   ledgerly_bench [--mb N] [--folder DIR] [--runs N]
//
// The log is written into DIR (default: a temporary folder under /var/tmp, so
// that the copy stays on a disk filesystem) and removed afterwards.
#include "benchutil.h"
#include "ledgerlyform.h"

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

namespace {

using benchutil::statusKb;
using benchutil::resetPeak;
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int64_t mb = 1024;
    int runs = 3;
    QString folder = QStringLiteral("/var/tmp");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--mb")
            mb = std::stoll(argv[i + 1]);
        else if (a == "--runs")
            runs = std::stoi(argv[i + 1]);
        else if (a == "--folder")
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir dir(folder + QStringLiteral("/ledgerly-bench-XXXXXX"));
    const QString log = dir.filePath(QStringLiteral("2026126.log"));
    writeLog(log, mb << 20);
    const double sizeMb = double(QFileInfo(log).size()) / (1 << 20);
    std::printf("log: %.0f MiB, %s\n", sizeMb, qPrintable(log));

    // cp of the same file into the same folder, as the peer of taking the copy.
    const QString cpTarget = dir.filePath(QStringLiteral("cp-target"));
    const double cpMs = best(runs, [&] {
        QFile::remove(cpTarget);
        QProcess::execute(QStringLiteral("cp"), {log, cpTarget});
    });
    QFile::remove(cpTarget);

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
    const double openMs = best(runs, [&] {
        form.OpenLog(log);
        grid->viewport()->repaint();
    });
    std::printf("open: newest 100 rows drawn %.1f ms   cp %.1f ms   ratio %.2f\n", openMs, cpMs,
                openMs / cpMs);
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
