// The bearing log and the playback recorder under SIGKILL: a writer process writes numbered
// entries as fast as it can and is killed at random moments, many times over, into the same
// file. Afterwards the file must hold only whole entries (the bearing log: its header once,
// then whole lines; the playback file: its header once, then whole records), and per run the
// numbers 0..m-1 each once, where m is what the writer reported (or one more: the entry was
// written, the report not yet).
#include "records/bearinglog.h"
#include "records/recorder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// Runs the writer `runs` times, each killed after a varying number of entries; the number of
// entries each run reported.
std::vector<int> RunAndKill(const QString& folder, bool playback, int runs) {
    std::vector<int> reported;
    auto* rng = QRandomGenerator::global();
    for (int run = 0; run < runs; ++run) {
        QProcess p;
        QStringList args{folder, QString::number(run)};
        if (playback)
            args << "playback";
        p.start(RECORDS_LOGWRITER, args);
        EXPECT_TRUE(p.waitForStarted(5000));
        const int wantLines = 20 + static_cast<int>(rng->bounded(200));
        QByteArray out;
        while (out.count('\n') < wantLines && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
        }
        EXPECT_EQ(p.state(), QProcess::Running) << "the writer stopped by itself";
        QThread::usleep(rng->bounded(300));
        p.kill(); // SIGKILL
        EXPECT_TRUE(p.waitForFinished(5000));
        out += p.readAllStandardOutput();
        reported.push_back(static_cast<int>(out.count('\n')));
    }
    return reported;
}

void ExpectContiguous(const std::vector<int>& next, const std::vector<int>& reported) {
    for (std::size_t run = 0; run < reported.size(); ++run) {
        EXPECT_GE(next[run], reported[run]) << "run " << run << ": a reported entry is missing";
        EXPECT_LE(next[run], reported[run] + 1) << "run " << run;
    }
}

constexpr int kRuns = 25;

} // namespace

TEST(KilledWriter, BearingLogKeepsEveryReportedLineOnceAndWhole) {
    QTemporaryDir dir;
    const auto reported = RunAndKill(dir.path(), false, kRuns);

    QFile f(dir.filePath("200565.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    ASSERT_EQ(text.rfind(std::string(records::kBearingLogHeader), 0), 0u);
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "the file ends inside a line";
    std::istringstream in(text.substr(records::kBearingLogHeader.size()));
    std::vector<int> next(kRuns, 0);
    std::string line;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << line;
        line.pop_back();
        const auto fields = Split(line, '\t');
        ASSERT_EQ(fields.size(), 7u) << "torn line: " << line;
        const int run = std::stoi(fields[2].substr(1));
        const int n = std::stoi(fields[6]);
        ASSERT_EQ(std::stoi(fields[5]), n % 360);
        ASSERT_EQ(n, next[static_cast<std::size_t>(run)]) << "lost or doubled line, run " << run;
        next[static_cast<std::size_t>(run)] = n + 1;
    }
    ExpectContiguous(next, reported);
}

TEST(KilledWriter, PlaybackFileKeepsEveryReportedRecordOnceAndWhole) {
    QTemporaryDir dir;
    const auto reported = RunAndKill(dir.path(), true, kRuns);

    const QString path = QDir(dir.path()).filePath("200565.bpb");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "one daily file";
    const auto header = records::ReadFileHeader(path);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text.find("[SITES]", 1), std::string::npos) << "a second header";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    const std::int64_t area = all.size() - header->recordStart;
    ASSERT_EQ(area % 24, 0) << "a partial record";
    std::vector<int> next(kRuns, 0);
    for (std::int64_t off = header->recordStart; off < all.size(); off += 24) {
        const auto r = records::DecodeRecord(std::span<const std::uint8_t, 24>(
            reinterpret_cast<const std::uint8_t*>(all.constData() + off), 24));
        ASSERT_GE(r.channel, 0);
        ASSERT_LT(r.channel, kRuns);
        ASSERT_EQ(r.bearing, r.strength % 360);
        ASSERT_EQ(r.strength, next[static_cast<std::size_t>(r.channel)])
            << "lost or doubled record, run " << r.channel;
        next[static_cast<std::size_t>(r.channel)] = r.strength + 1;
    }
    ExpectContiguous(next, reported);
}
