#pragma once
// Logs written as the tracking console writes them, in a temporary folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace viewertest {

inline const std::string kHeading = "Time\t\tDate\tSite\t\tChannel\tFrequency\tBrg\tS\r\n";

// Data line n: "10:00:<n>" ... with the bearing n % 360, so a row tells which
// line it came from.
inline std::string dataLine(int n) {
    return "L" + std::to_string(n) + "\t24/12/2026\tHill " + std::to_string(n % 7) +
           "\tMarine 16\t156.8\t" + std::to_string(n % 360) + "\t" + std::to_string(n % 10) +
           "\r\n";
}

inline std::string logOf(int lines) {
    std::string s = kHeading;
    for (int i = 1; i <= lines; ++i)
        s += dataLine(i);
    return s;
}

class LogFolder : public ::testing::Test {
protected:
    QString write(const QString& name, const std::string& bytes) {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

} // namespace viewertest
