#pragma once
// The real Azimark program started from a test as an unattended station starts it: no
// display (it picks the offscreen platform itself), a home of the test's, Run mode.
#include "qtwait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>

namespace consoletest {

// Starts the program with `env` less its display variables; true once it has said it is
// ready. What it wrote to standard error so far is in `err`.
inline bool startHeadless(QProcess& p, const QString& home, QByteArray& err,
                          QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    // Ports the test did not map lead nowhere: the machine's own serial devices are never
    // opened.
    if (!env.contains("DFSUITE_PORTS")) {
        QStringList none;
        for (int n = 1; n <= 8; ++n)
            none << QStringLiteral("COM%1=%2/no-such-line").arg(n).arg(home);
        env.insert("DFSUITE_PORTS", none.join(';'));
    }
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/Azimark", {"--home", home, "--run"});
    if (!p.waitForStarted(5000))
        return false;
    return testsupport::waitUntil(
        [&] {
            err += p.readAllStandardError();
            return err.contains("Azimark: ready");
        },
        20000);
}

} // namespace consoletest
