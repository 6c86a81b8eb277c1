// The bearing log under SIGKILL: a writer process logs numbered bearings as fast as it can
// and is killed at random moments, many times over, into the same file. Afterwards the file
// must be the header once, then only whole lines, and per run the numbers 0..m-1 each once,
// where m is what the writer reported (or one more: the line was written, the report not).
#include "records/bearinglog.h"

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

} // namespace

TEST(BearingLogKill, AKilledWriterLeavesEveryReportedLineOnceAndWhole) {
    QTemporaryDir dir;
    constexpr int kRuns = 25;
    std::map<std::string, int> reported; // site -> numbers reported
    auto* rng = QRandomGenerator::global();
    for (int run = 0; run < kRuns; ++run) {
        QProcess p;
        p.start(RECORDS_LOGWRITER, {dir.path(), QString::number(run)});
        ASSERT_TRUE(p.waitForStarted(5000));
        // Let it write a varying number of lines before the kill.
        const int wantLines = 20 + static_cast<int>(rng->bounded(200));
        QByteArray out;
        while (out.count('\n') < wantLines && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
        }
        QThread::usleep(rng->bounded(300));
        p.kill(); // SIGKILL
        ASSERT_TRUE(p.waitForFinished(5000));
        out += p.readAllStandardOutput();
        reported["R" + std::to_string(run)] = static_cast<int>(out.count('\n'));
    }

    QFile f(dir.filePath("200565.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string text = f.readAll().toStdString();
    ASSERT_EQ(text.rfind(std::string(records::kBearingLogHeader), 0), 0u);
    ASSERT_GE(text.size(), 2u);
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "the file ends inside a line";
    std::istringstream in(text.substr(records::kBearingLogHeader.size()));
    std::map<std::string, int> next; // site -> next expected number
    std::string line;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << line;
        line.pop_back();
        const auto fields = Split(line, '\t');
        ASSERT_EQ(fields.size(), 7u) << "torn line: " << line;
        const int n = std::stoi(fields[6]);
        ASSERT_EQ(std::stoi(fields[5]), n % 360);
        ASSERT_EQ(n, next[fields[2]]) << "lost or doubled line in " << fields[2];
        next[fields[2]] = n + 1;
    }
    for (const auto& [site, count] : reported) {
        EXPECT_GE(next[site], count) << site << ": a reported line is missing";
        EXPECT_LE(next[site], count + 1) << site;
    }
}
