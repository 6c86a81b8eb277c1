#include "platform/programhome.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QtDebug>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace platform {
namespace {

std::mutex g_homeMutex;
QString g_home; // empty: the executable's folder

QString executableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (command lines are parsed first).
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QDir::currentPath();
}

const QString kHomeOption = QStringLiteral("--home");
const QString kHomeOptionEq = QStringLiteral("--home=");

// The write end of the signal pipe; -1 when no TerminationSignals is active.
std::atomic<int> g_signalFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");
std::atomic<bool> g_signalsTaken{false};
// The signals that end a program as closing its window does: a stop from a supervisor or the
// keyboard, and a hang-up (the terminal or the login session it was started from closed).
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_oldActions[std::size(kTerminationSignals)]{};

extern "C" void onTerminationSignal(int sig) {
    const int savedErrno = errno;
    const int fd = g_signalFd.load();
    if (fd >= 0) {
        const unsigned char b = static_cast<unsigned char>(sig);
        [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
    }
    errno = savedErrno;
}

} // namespace

std::optional<QString> homeOption(const QStringList& arguments) {
    std::optional<QString> home;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == kHomeOption) {
            home = i + 1 < arguments.size() ? arguments[i + 1] : QString();
            ++i;
        } else if (a.startsWith(kHomeOptionEq)) {
            home = a.mid(kHomeOptionEq.size());
        }
    }
    return home;
}

QStringList withoutHomeOption(const QStringList& arguments) {
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (i > 0 && a == kHomeOption)
            ++i;
        else if (i == 0 || !a.startsWith(kHomeOptionEq))
            out << a;
    }
    return out;
}

bool initProgramHome() {
    return initProgramHome(QCoreApplication::arguments());
}

QString installedDataFolder(const QString& executableFolder) {
    QDir bin(executableFolder);
    if (bin.dirName() != QLatin1String("bin"))
        return {};
    const QString data = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/dfsuite")));
    return QFileInfo(data).isDir() ? data : QString();
}

QString defaultHome(const QString& executableFolder) {
    if (installedDataFolder(executableFolder).isEmpty())
        return executableFolder;
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/dfsuite"));
}

namespace {
bool copyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QDir src(from);
    for (const QFileInfo& e :
         src.entryInfoList(QDir::NoDotAndDotDot | QDir::Files | QDir::Dirs | QDir::Hidden)) {
        const QString target = QDir(to).filePath(e.fileName());
        if (e.isDir() && !e.isSymLink())
            ok = copyTree(e.absoluteFilePath(), target) && ok;
        else if (e.isFile() && !QFileInfo::exists(target))
            ok = QFile::copy(e.absoluteFilePath(), target) && ok;
    }
    return ok;
}
} // namespace

bool seedHome(const QString& home, const QString& dataFolder, const QStringList& folders) {
    bool ok = true;
    for (const QString& name : folders) {
        const QString from = QDir(dataFolder).filePath(name);
        const QString to = QDir(home).filePath(name);
        if (QFileInfo(from).isDir() && !QFileInfo::exists(to))
            ok = copyTree(from, to) && ok;
    }
    return ok;
}

bool initProgramHome(const QStringList& arguments) {
    setProgramHome(QString());
    const auto option = homeOption(arguments);
    if (!option) {
        const QString exe = executableFolder();
        const QString data = installedDataFolder(exe);
        if (data.isEmpty())
            return true;
        const QString home = defaultHome(exe);
        if (!QDir().mkpath(home))
            return false;
        setProgramHome(home);
        if (!seedHome(home, data))
            qWarning("the shared maps and sounds could not all be copied to %s", qPrintable(home));
        return true;
    }
    if (option->isEmpty())
        return false;
    const QString dir = QDir(QDir::currentPath()).absoluteFilePath(*option);
    if (!QDir().mkpath(dir))
        return false;
    setProgramHome(QDir::cleanPath(dir));
    return true;
}

QDir programHome() {
    std::lock_guard lock(g_homeMutex);
    return QDir(g_home.isEmpty() ? executableFolder() : g_home);
}

QString besideProgram(const QString& name) {
    return programHome().filePath(name);
}

void setProgramHome(const QString& dir) {
    std::lock_guard lock(g_homeMutex);
    g_home = dir;
}

ScopedProgramHome::ScopedProgramHome(const QString& dir) {
    {
        std::lock_guard lock(g_homeMutex);
        previous_ = g_home;
    }
    setProgramHome(dir);
}

ScopedProgramHome::~ScopedProgramHome() {
    setProgramHome(previous_);
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (g_signalsTaken.exchange(true)) {
        qWarning("TerminationSignals: another instance is already active");
        return;
    }
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
        fds_[0] = fds_[1] = -1;
        g_signalsTaken = false;
        return;
    }
    g_signalFd = fds_[1];
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i) {
        const int sig = kTerminationSignals[i];
        ::sigaction(sig, nullptr, &g_oldActions[i]);
        // A program started with "nohup" was asked to outlive its terminal.
        if (sig == SIGHUP && g_oldActions[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
    }
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
    active_ = true;
}

TerminationSignals::~TerminationSignals() {
    if (!active_)
        return;
    for (std::size_t i = 0; i < std::size(kTerminationSignals); ++i)
        ::sigaction(kTerminationSignals[i], &g_oldActions[i], nullptr);
    g_signalFd = -1;
    delete notifier_;
    ::close(fds_[0]);
    ::close(fds_[1]);
    g_signalsTaken = false;
}

void TerminationSignals::drain() {
    int last = 0;
    unsigned char buf[64];
    for (;;) {
        ssize_t n = ::read(fds_[0], buf, sizeof buf);
        if (n > 0) {
            last = buf[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    // Signals that arrive together, or while the function runs, close once.
    if (last == 0 || running_ || !onSignal_)
        return;
    running_ = true;
    onSignal_(last);
    running_ = false;
}

bool startProgram(const QDir& folder, const QString& program, const QStringList& arguments,
                  const QString& workingFolder, qint64* pid) {
    QString name = program;
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return false;
    const QFileInfo exe(folder.filePath(name));
    if (!exe.isFile() || !exe.isExecutable())
        return false;
    const QString cwd = workingFolder.isEmpty() ? programHome().path() : workingFolder;
    return QProcess::startDetached(exe.absoluteFilePath(), arguments, cwd, pid);
}

bool startSibling(const QString& program, const QStringList& arguments, qint64* pid) {
    return startProgram(QDir(executableFolder()), program, arguments, {}, pid);
}

} // namespace platform
