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
