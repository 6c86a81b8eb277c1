// records_logwriter FOLDER RUN: writes bearing-log lines for site "R<RUN>" with bearings
// 0, 1, 2, ... (taken modulo 360, the strength field holds the full number) until killed,
// printing each number on standard output once its line has been written.
#include "records/bearinglog.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    records::TBearingLog log(QString::fromLocal8Bit(argv[1]));
    const std::string site = std::string("R") + argv[2];
    const QDateTime when(QDate(2005, 6, 5), QTime(12, 0, 0));
    for (int n = 0;; ++n) {
        if (!log.WriteBearing({site, records::LoggedChannel{"Ch", 146.52}, n % 360, n}, when))
            return 1;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
}
