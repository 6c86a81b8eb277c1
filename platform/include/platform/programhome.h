#pragma once
// Where a program keeps its files, how it ends on a signal, and how it starts
// a sibling program.
//
// Home: each program works in its home folder, where its files "beside the
// program" live (settings file, log/, Map/, sounds/). By default it is the
// folder of the executable; the command-line option "--home DIR" (or
// "--home=DIR") moves it, which tests and the demo use. initProgramHome()
// reads the option from the application's arguments once at start-up.
//
// Signals: TerminationSignals makes SIGTERM, SIGINT and SIGHUP call a function on
// the thread that created it (the user-interface thread), so a program closes
// exactly as if its window were closed. The signal handler only writes to a
// pipe (async-signal-safe); a socket notifier reads it on that thread.
//
// Siblings: startSibling() starts another program of the suite from the
// folder of the running executable, detached, with its arguments passed as a
// list (never through a shell) and the home as its working folder.
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace platform {

// The value of the last "--home DIR" / "--home=DIR" in the arguments (the
// first argument, the program itself, is skipped). A "--home" with no value
// after it gives an empty text.
std::optional<QString> homeOption(const QStringList& arguments);
// The arguments without the home option and its value.
QStringList withoutHomeOption(const QStringList& arguments);

// Installed programs: an executable in <prefix>/bin beside <prefix>/share/dfsuite
// is an installed one. Its home is the per-user data folder
// <XDG data home>/dfsuite (normally ~/.local/share/dfsuite), not the read-only
// bin folder; the first start there copies the suite's shared "Map" and
// "sounds" folders in, so a fresh install starts with a usable map. A program
// run from its build folder keeps the executable's folder as its home.
//
// The shared data folder of an installed executable, or empty when it runs
// from a build folder.
QString installedDataFolder(const QString& executableFolder);
// The home when no --home is given, for the executable in that folder.
QString defaultHome(const QString& executableFolder);
// Copies each of `folders` of `dataFolder` into `home` when `home` has no
// folder of that name yet (files already there are never overwritten). False
// when a copy fails.
bool seedHome(const QString& home, const QString& dataFolder,
              const QStringList& folders = {"Map", "sounds"});

// Sets the home from QCoreApplication's arguments: the --home folder (made
// absolute against the current folder, and created when missing) or the
// default home above. False when the option has no value or the folder
// cannot be created; the home is then the executable's folder.
bool initProgramHome();
bool initProgramHome(const QStringList& arguments);

// The home (the executable's folder until initProgramHome() or setProgramHome()).
QDir programHome();
// programHome().filePath(name): a file "beside the program".
QString besideProgram(const QString& name);
void setProgramHome(const QString& dir);

// Tests: a home for the lifetime of the object.
class ScopedProgramHome {
public:
    explicit ScopedProgramHome(const QString& dir);
    ~ScopedProgramHome();
    ScopedProgramHome(const ScopedProgramHome&) = delete;
    ScopedProgramHome& operator=(const ScopedProgramHome&) = delete;

private:
    QString previous_;
};

class TerminationSignals : public QObject {
public:
    // At most one at a time (signal dispositions are process-wide). The
    // previous dispositions of the three signals come back on destruction.
    // A signal arriving while the function runs (for example while a close
    // prompt is up) does not call it again.
    explicit TerminationSignals(std::function<void(int signal)> onSignal,
                                QObject* parent = nullptr);
    ~TerminationSignals() override;
    // False when the pipe or the handlers could not be set up.
    bool active() const { return active_; }

private:
    void drain();
    std::function<void(int)> onSignal_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    bool active_ = false;
    bool running_ = false;
};

// Starts `program` from `folder` detached, with `arguments` as they are and
// `workingFolder` (the home when empty) as its working folder. The program is
// a plain file name (no folder parts, a trailing ".exe" is dropped); false
// when it is not, when it does not exist there, or when it cannot start.
bool startProgram(const QDir& folder, const QString& program, const QStringList& arguments = {},
                  const QString& workingFolder = {}, qint64* pid = nullptr);
// startProgram() from the running executable's folder.
bool startSibling(const QString& program, const QStringList& arguments = {}, qint64* pid = nullptr);

} // namespace platform
