// TZComm against real pseudo-terminal pairs: the component opens the slave,
// the test plays the device on the master with plain reads and writes.
#include "transport/zcomm.h"

#include "qtwait.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace transport;
using testsupport::waitUntil;

namespace {

// A pseudo-terminal pair. The test keeps a slave descriptor of its own (never
// read) to look at the line settings and the input queue.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        path_ = ptsname(master_);
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~Pty() {
        closeMaster();
        if (slave_ >= 0)
            close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    void send(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Everything the component has sent so far.
    std::string drain() {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = read(master_, buf, sizeof buf)) > 0)
            all.append(buf, static_cast<std::size_t>(n));
        return all;
    }
    // Waits until `n` bytes have come from the component.
    std::string receive(std::size_t n, int ms = 3000) {
        std::string got;
        waitUntil(
            [&] {
                got += drain();
                return got.size() >= n;
            },
            ms);
        return got;
    }
    // Bytes waiting in the slave's input queue (shared with the component).
    int queued() const {
        int n = -1;
        ioctl(slave_, FIONREAD, &n);
        return n;
    }
    bool slaveWritable() const {
        pollfd p{slave_, POLLOUT, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
    }
    termios settings() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    void closeMaster() {
        if (master_ >= 0)
            close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

std::string revName(TZCommRevision r) {
    return r == TZCommRevision::v1_0_1 ? "1.0.1" : "1.0.8";
}

struct ErrorRecord {
    int bits;
    std::string text;
};

// Records both events; optionally reads Text in OnDataAvailable.
struct Recorder {
    int dataCalls = 0;
    bool allOnUiThread = true;
    bool readText = true;
    std::vector<std::string> texts;
    std::vector<ErrorRecord> errors;

    void attach(TZComm& c) {
        c.OnDataAvailable = [this](TZComm* sender) {
            ++dataCalls;
            allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
            if (readText)
                texts.push_back(sender->GetText());
        };
        c.OnErrorOccurred = [this](TZComm*, int bits, const std::string& text) {
            errors.push_back({bits, text});
        };
    }
    std::string joined() const {
        std::string s;
        for (const auto& t : texts)
            s += t;
        return s;
    }
};

// Counts the notification window's messages of a 1.0.1 subclass.
class ProbeComm : public TZComm {
public:
    explicit ProbeComm(TZCommRevision r) : TZComm(r) {}
    std::vector<platform::WParam> dataIds;
    int ownMessages = 0;
    std::function<void()> beforeData;

protected:
    platform::LResult WindowMessageProc(unsigned msg, platform::WParam w,
                                        platform::LParam l) override {
        if (msg == platform::WM_COMM_DATA) {
            dataIds.push_back(w);
            if (beforeData)
                beforeData();
        }
        if (msg == platform::WM_USER + 1) {
            ++ownMessages;
            return 1;
        }
        return TZComm::WindowMessageProc(msg, w, l);
    }
};

// Threads of this process whose nice value is one above the process's.
int threadsOneStepBelowNormal() {
    const int base = getpriority(PRIO_PROCESS, 0);
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream f(e.path() / "stat");
        std::string line;
        std::getline(f, line);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19 && rest >> field; ++i)
            if (i == 19 && std::stoi(field) == base + 1)
                ++count;
    }
    return count;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const TZCommRevision kRevisions[] = {TZCommRevision::v1_0_1, TZCommRevision::v1_0_8};

// ---- construction ------------------------------------------------------------------

TEST(TZComm, InitialValuesPerRevision) {
    struct Expect {
        TZCommRevision rev;
        bool errorReplace;
        std::int32_t queue;
        std::uint32_t rdInterval, rdMult, rdConst, wrMult, wrConst;
    };
    const Expect cases[] = {
        {TZCommRevision::v1_0_1, false, 8192, 0xFFFFFFFFu, 0, 0, 0, 5000},
        {TZCommRevision::v1_0_8, true, 1024, 65535, 1, 5000, 1, 5000},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(revName(e.rev));
        TZComm c(e.rev);
        EXPECT_EQ(c.Version(), revName(e.rev));
        c.SetVersion("9.9.9");
        EXPECT_EQ(c.Version(), revName(e.rev));
        EXPECT_EQ(c.State(), 2);
        EXPECT_EQ(c.Connected(), 0);
        EXPECT_EQ(c.ErrorReplace, e.errorReplace);
        EXPECT_EQ(c.InputQueueSize, e.queue);
        EXPECT_EQ(c.OutputQueueSize, e.queue);
        EXPECT_EQ(c.TimeoutReadInterval, e.rdInterval);
        EXPECT_EQ(c.TimeoutReadMultiplier, e.rdMult);
        EXPECT_EQ(c.TimeoutReadConstant, e.rdConst);
        EXPECT_EQ(c.TimeoutWriteMultiplier, e.wrMult);
        EXPECT_EQ(c.TimeoutWriteConstant, e.wrConst);
        // Shared by both revisions.
        EXPECT_EQ(c.BaudRate, 9600);
        EXPECT_EQ(c.DataBits, databits8);
        EXPECT_EQ(c.Parity, no_parity);
        EXPECT_EQ(c.StopBits, stop1);
        EXPECT_TRUE(c.XOuputFlowCtl && c.XInputFlowCtl && c.EnableParity && c.AbortOnError);
        EXPECT_EQ(c.ErrorChar, '~');
        EXPECT_EQ(c.MaxReadLength, 8192);
        // Operations on a closed port fail quietly.
        EXPECT_EQ(c.SetTimeouts(), 0);
        EXPECT_EQ(c.GetTimeouts(), 0);
        EXPECT_EQ(c.PurgeCommPort(PURGE_RXCLEAR), 0);
        EXPECT_EQ(c.GetQCountIn(), 0u);
        EXPECT_EQ(c.GetText(), "");
        EXPECT_EQ(c.CloseConnection(), 1);
    }
}

// ---- opening -----------------------------------------------------------------------

TEST(TZComm, OpenFailuresLeaveThePortClosed) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir; // a folder of this run's own: runs side by side do not meet
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path file = dir.filePath("not-a-tty").toStdString();
    std::ofstream(file) << "x";
    struct Case {
        const char* name;
        std::string port;
        TDataBits bits;
        int error; // what LastError names
    };
    const Case cases[] = {
        {"empty Port", "", databits8, ENOENT},
        {"missing device", "/dev/zcomm-no-such-device", databits8, ENOENT},
        {"COM name longer than 15 characters", "COM1234567890123", databits8, ENOENT},
        {"not a terminal", file.string(), databits8, ENOTTY},
        {"settings the line cannot take", pty.path(), databits4, EINVAL},
    };
    for (TZCommRevision rev : kRevisions) {
        for (const auto& c : cases) {
            SCOPED_TRACE(revName(rev) + ": " + c.name);
            TZComm comm(rev);
            comm.Port = c.port;
            comm.DataBits = c.bits;
            EXPECT_EQ(comm.OpenConnection(), 0);
            EXPECT_EQ(comm.Connected(), 0);
            EXPECT_EQ(comm.LastError(), c.error) << std::strerror(comm.LastError());
        }
    }
    // The failed open released the device.
    TZComm comm(TZCommRevision::v1_0_8);
    comm.Port = pty.path();
    EXPECT_EQ(comm.OpenConnection(), 1);
    comm.CloseConnection();
    std::filesystem::remove(file);
}

TEST(TZComm, OpenCloseReopenIsExclusive) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    QTemporaryDir dir; // a folder of this run's own: runs side by side do not meet
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path link = dir.filePath("exclusive-link").toStdString();
    std::filesystem::remove(link);
    std::filesystem::create_symlink(pty.path(), link);

    for (TZCommRevision rev : kRevisions) {
        SCOPED_TRACE(revName(rev));
        const int before = threadsOneStepBelowNormal();
        TZComm a(rev);
        a.Port = pty.path();
        ASSERT_EQ(a.OpenConnection(), 1); // DTR cannot be raised on a pty: still opens
        EXPECT_EQ(a.Connected(), 1);
        // The notification thread lowers its own priority as it starts.
        EXPECT_TRUE(waitUntil([&] { return threadsOneStepBelowNormal() == before + 1; }, 2000));
        EXPECT_EQ(a.OpenConnection(), 0) << "already open";

        // The test runs as root, which TIOCEXCL lets through: the lock stops these.
        TZComm b(rev);
        b.Port = pty.path();
        EXPECT_EQ(b.OpenConnection(), 0);
        EXPECT_EQ(b.LastError(), EBUSY);
        b.Port = link.string();
        EXPECT_EQ(b.OpenConnection(), 0);
        EXPECT_EQ(b.LastError(), EBUSY);

        EXPECT_EQ(a.CloseConnection(), 1);
        EXPECT_EQ(a.Connected(), 0);
        EXPECT_EQ(b.OpenConnection(), 1);
        EXPECT_EQ(b.LastError(), 0);
        b.CloseConnection();
        EXPECT_EQ(a.OpenConnection(), 1) << "reopen";
        a.CloseConnection();
    }
    {
        // Destroyed while open: closes, so the device is free again.
        TZComm c(TZCommRevision::v1_0_1);
        c.Port = pty.path();
        ASSERT_EQ(c.OpenConnection(), 1);
    }
    TZComm d(TZCommRevision::v1_0_1);
    d.Port = pty.path();
    EXPECT_EQ(d.OpenConnection(), 1);
    d.CloseConnection();
    std::filesystem::remove(link);
}

TEST(TZComm, ComNameResolvesThroughThePortMap) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    const char* old = getenv("DFSUITE_PORTS");
    const std::string saved = old ? old : "";
    setenv("DFSUITE_PORTS", ("COM7=" + pty.path()).c_str(), 1);
    TZComm comm(TZCommRevision::v1_0_8);
    comm.Port = "com7";
    EXPECT_EQ(comm.OpenConnection(), 1);
    comm.CloseConnection();
    if (old)
        setenv("DFSUITE_PORTS", saved.c_str(), 1);
    else
        unsetenv("DFSUITE_PORTS");
}

// ---- line settings -------------------------------------------------------------------

TEST(TZComm, LineSettingsReachTheDevice) {
    struct Case {
        TZCommRevision rev;
        std::int32_t baud;
        TParity parity;
        TStopBits stop;
        bool cts, xout, xin, checkParity;
        tcflag_t cflagSet, cflagClear;
    };
    // A pseudo-terminal keeps 8 data bits and no parity enable bit; the rest shows.
    const Case cases[] = {
        {TZCommRevision::v1_0_1, 9600, no_parity, stop1, false, true, true, true, 0,
         CSTOPB | CRTSCTS | PARODD | CMSPAR},
        {TZCommRevision::v1_0_8, 19200, odd_parity, stop2, true, false, false, true,
         CSTOPB | CRTSCTS | PARODD, CMSPAR},
        {TZCommRevision::v1_0_1, 250000, mark_parity, stop1, false, true, false, false,
         PARODD | CMSPAR, CSTOPB | CRTSCTS},
        {TZCommRevision::v1_0_8, 4800, space_parity, stop1, false, false, true, true, CMSPAR,
         PARODD | CSTOPB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(revName(c.rev) + " " + std::to_string(c.baud));
        Pty pty;
        ASSERT_TRUE(pty.ok());
        TZComm comm(c.rev);
        comm.Port = pty.path();
        comm.BaudRate = c.baud;
        comm.Parity = c.parity;
        comm.StopBits = c.stop;
        comm.CTSFlowCtl = c.cts;
        comm.XOuputFlowCtl = c.xout;
        comm.XInputFlowCtl = c.xin;
        comm.EnableParity = c.checkParity;
        comm.XOnChar = 0x01;
        comm.XOffChar = 0x02;
        ASSERT_EQ(comm.OpenConnection(), 1);

        const termios t = pty.settings();
        EXPECT_EQ(t.c_cflag & c.cflagSet, c.cflagSet);
        EXPECT_EQ(t.c_cflag & c.cflagClear, 0u);
        EXPECT_EQ(bool(t.c_iflag & IXON), c.xout);
        EXPECT_EQ(bool(t.c_iflag & IXOFF), c.xin);
        EXPECT_EQ(bool(t.c_iflag & INPCK), c.checkParity);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cc[VSTART], 0x01);
        EXPECT_EQ(t.c_cc[VSTOP], 0x02);
        zcommline::LineState k;
        ASSERT_TRUE(zcommline::readLineState(pty.slave(), k));
        EXPECT_EQ(k.ospeed, std::uint32_t(c.baud));

        // Changing the properties alone changes nothing; SetConnection applies them.
        comm.BaudRate = 38400;
        ASSERT_TRUE(zcommline::readLineState(pty.slave(), k));
        EXPECT_EQ(k.ospeed, std::uint32_t(c.baud));
        EXPECT_EQ(comm.SetConnection(), 1);
        const termios after = pty.settings();
        EXPECT_EQ(cfgetospeed(&after), speed_t(B38400));

        EXPECT_EQ(comm.SetFlowCtl(1), 1);
        EXPECT_EQ(pty.settings().c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
        EXPECT_EQ(comm.SetFlowCtl(0), 1);
        EXPECT_EQ(pty.settings().c_iflag & (IXON | IXOFF), 0u);

        comm.DataBits = databits4;
        EXPECT_EQ(comm.SetConnection(), 0);
        comm.CloseConnection();
    }
}

TEST(TZComm, TimeoutsAreThoseOfTheOpenPort) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TZComm comm(TZCommRevision::v1_0_8);
    comm.Port = pty.path();
    ASSERT_EQ(comm.OpenConnection(), 1);
    comm.TimeoutReadConstant = 77;
    comm.TimeoutWriteMultiplier = 3;
    EXPECT_EQ(comm.SetTimeouts(), 1);
    comm.TimeoutReadConstant = 1;
    comm.TimeoutWriteMultiplier = 1;
    comm.TimeoutReadInterval = 1;
    EXPECT_EQ(comm.GetTimeouts(), 1);
    EXPECT_EQ(comm.TimeoutReadConstant, 77u);
    EXPECT_EQ(comm.TimeoutWriteMultiplier, 3u);
    EXPECT_EQ(comm.TimeoutReadInterval, 65535u);
    comm.CloseConnection();
}

// ---- notifications -------------------------------------------------------------------

TEST(TZComm, DataNotificationsRunOnTheUiThread) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ProbeComm comm(TZCommRevision::v1_0_1);
    Recorder rec;
    rec.attach(comm);
    comm.Port = pty.path();
    ASSERT_EQ(comm.OpenConnection(), 1);

    pty.send("abc");
    ASSERT_TRUE(waitUntil([&] { return rec.joined() == "abc"; }));
    EXPECT_TRUE(rec.allOnUiThread);

    // The subclass's own messages reach its window procedure.
    comm.NotificationWindow().post(platform::WM_USER + 1);
    EXPECT_TRUE(waitUntil([&] { return comm.ownMessages == 1; }));

    // A handler that takes only part of the bytes is told again about the rest.
    comm.MaxReadLength = 4;
    rec.texts.clear();
    pty.send("0123456789");
    ASSERT_TRUE(waitUntil([&] { return rec.joined() == "0123456789"; }));
    for (const auto& t : rec.texts)
        EXPECT_LE(t.size(), 4u);

    // A handler that reads nothing is not called again until more bytes come.
    rec.readText = false;
    const int calls = rec.dataCalls;
    pty.send("x");
    ASSERT_TRUE(waitUntil([&] { return rec.dataCalls == calls + 1; }));
    testsupport::pumpFor(150);
    EXPECT_EQ(rec.dataCalls, calls + 1);
    pty.send("y");
    ASSERT_TRUE(waitUntil([&] { return rec.dataCalls == calls + 2; }));
    EXPECT_EQ(comm.GetText(), "xy");

    // A message of an earlier connection does nothing after a reopen.
    const platform::WParam oldId = comm.dataIds.front();
    comm.CloseConnection();
    ASSERT_EQ(comm.OpenConnection(), 1);
    const int before = rec.dataCalls;
    comm.NotificationWindow().post(platform::WM_COMM_DATA, oldId);
    testsupport::pumpFor(100);
    EXPECT_EQ(rec.dataCalls, before);

    // A notification still queued when the port is closed raises nothing.
    const std::size_t seen = comm.dataIds.size();
    comm.beforeData = [&] { comm.CloseConnection(); };
    pty.send("z");
    ASSERT_TRUE(waitUntil([&] { return comm.dataIds.size() > seen; }));
    testsupport::pumpFor(50);
    EXPECT_EQ(rec.dataCalls, before);
    EXPECT_EQ(comm.Connected(), 0);
}

// ---- reading -------------------------------------------------------------------------

TEST(TZComm, TextStopsAtNulAndHonoursMaxReadLength) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TZComm comm(TZCommRevision::v1_0_1);
    comm.Port = pty.path();
    ASSERT_EQ(comm.OpenConnection(), 1);
    EXPECT_EQ(comm.GetText(), "");

    pty.send(std::string("ab\0cd", 5));
    ASSERT_TRUE(waitUntil([&] { return pty.queued() == 5; }));
    char buf[16] = {};
    EXPECT_EQ(comm.ReadComm(buf, 3), 3u); // never more than asked
    EXPECT_EQ(std::string(buf, 3), std::string("ab\0", 3));
    EXPECT_EQ(comm.ReadComm(buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(buf, 2), "cd");

    pty.send(std::string("ab\0cd", 5));
    ASSERT_TRUE(waitUntil([&] { return pty.queued() == 5; }));
    EXPECT_EQ(comm.GetText(), "ab");
    EXPECT_EQ(comm.LastText(), "ab");
    EXPECT_EQ(pty.queued(), 0);

    comm.MaxReadLength = 4;
    pty.send("0123456789");
    ASSERT_TRUE(waitUntil([&] { return pty.queued() == 10; }));
    EXPECT_EQ(comm.GetText(), "0123");
    EXPECT_EQ(comm.GetText(), "4567");
    EXPECT_EQ(comm.GetText(), "89");
    EXPECT_EQ(comm.GetText(), "");
    EXPECT_EQ(comm.LastText(), "89");
    comm.CloseConnection();
}

TEST(TZComm, EveryByteValueArrivesUnchanged) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(char(i));
    std::string noNul = all.substr(1);
    struct Case {
        const char* name;
        bool checkParity;
        bool discardNul;
        std::string expected;
    };
    const Case cases[] = {
        {"parity checked", true, false, all},
        {"parity not checked", false, false, all},
        {"NUL discarded", true, true, noNul},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        TZComm comm(TZCommRevision::v1_0_8);
        comm.Port = pty.path();
        comm.EnableParity = c.checkParity;
        comm.DiscardNULL = c.discardNul;
        comm.XOuputFlowCtl = false; // XON/XOFF bytes are data here
        comm.XInputFlowCtl = false;
        ASSERT_EQ(comm.OpenConnection(), 1);
        pty.send(all);
        std::string got;
        waitUntil([&] {
            char buf[64];
            const std::uint32_t n = comm.ReadComm(buf, sizeof buf);
            got.append(buf, n);
            return got.size() >= c.expected.size();
        });
        EXPECT_EQ(got, c.expected);
        comm.CloseConnection();
    }
}

TEST(TZComm, QueueCountsAndPurge) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TZComm comm(TZCommRevision::v1_0_8);
    comm.Port = pty.path();
    ASSERT_EQ(comm.OpenConnection(), 1);
    pty.send("1234567");
    ASSERT_TRUE(waitUntil([&] { return comm.QCountIn() == 7; }));
    EXPECT_EQ(comm.QCountOut(), 0u);
    EXPECT_EQ(comm.PurgeCommPort(PURGE_RXABORT | PURGE_RXCLEAR), 1);
    EXPECT_EQ(comm.GetQCountIn(), 0u);
    char buf[8];
    EXPECT_EQ(comm.ReadComm(buf, sizeof buf), 0u);
    pty.send("89");
    ASSERT_TRUE(waitUntil([&] { return comm.GetText() == "89"; }));
    comm.CloseConnection();
}

// ---- line errors ---------------------------------------------------------------------

struct InjectedErrors {
    zcommline::LineErrorCounts counts;
    void install(TZComm& c) {
        c.SetLineErrorSource([this](int, zcommline::LineErrorCounts& out) {
            out = counts;
            return true;
        });
    }
};

TEST(TZComm, LineErrorsAreReportedOnceThenTheReadProceeds) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TZComm comm(TZCommRevision::v1_0_1);
    InjectedErrors inj;
    inj.counts.parity = 5; // counted before the open: not this connection's
    inj.install(comm);
    Recorder rec;
    rec.attach(comm);
    rec.readText = false;
    comm.Port = pty.path();
    ASSERT_EQ(comm.OpenConnection(), 1);

    EXPECT_EQ(comm.GetText(), "");
    EXPECT_TRUE(rec.errors.empty());

    pty.send("xy");
    ASSERT_TRUE(waitUntil([&] { return pty.queued() == 2; }));
    inj.counts.parity++;
    inj.counts.frame += 3;
    EXPECT_EQ(comm.GetText(), "xy");
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0].bits, int(CE_RXPARITY | CE_FRAME));
    EXPECT_EQ(rec.errors[0].text, "Read Error");
    EXPECT_EQ(comm.GetText(), "");
    EXPECT_EQ(rec.errors.size(), 1u);

    // Nothing buffered: the error is still reported.
    inj.counts.bufOverrun++;
    inj.counts.brk++;
    EXPECT_EQ(comm.GetText(), "");
    ASSERT_EQ(rec.errors.size(), 2u);
    EXPECT_EQ(rec.errors[1].bits, int(CE_RXOVER | CE_BREAK));

    // A status query clears the error state as well.
    inj.counts.overrun++;
    EXPECT_EQ(comm.GetTransmissionStatus(), int(CE_OVERRUN));
    EXPECT_EQ(comm.GetText(), "");
    EXPECT_EQ(rec.errors.size(), 2u);
    comm.CloseConnection();
}

TEST(TZComm, AbortOnErrorHoldsWritesUntilTheErrorIsCleared) {
    struct Case {
        TZCommRevision rev;
        bool abortOnError;
        std::vector<int> writes; // results of three writes after an error
        bool reportedByRead;
    };
    const Case cases[] = {
        // 1.0.1's failing write clears the error state itself.
        {TZCommRevision::v1_0_1, true, {0, 1, 1}, false},
        {TZCommRevision::v1_0_8, true, {0, 0, 0}, true},
        {TZCommRevision::v1_0_8, false, {1, 1, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(revName(c.rev) + (c.abortOnError ? " abort" : " no abort"));
        Pty pty;
        ASSERT_TRUE(pty.ok());
        TZComm comm(c.rev);
        InjectedErrors inj;
        inj.install(comm);
        Recorder rec;
        rec.attach(comm);
        comm.AbortOnError = c.abortOnError;
        comm.Port = pty.path();
        ASSERT_EQ(comm.OpenConnection(), 1);
        inj.counts.brk++;
        std::vector<int> results;
        for (int i = 0; i < 3; ++i)
            results.push_back(comm.WriteComm("w", 1));
        EXPECT_EQ(results, c.writes);
        char buf[4];
        comm.ReadComm(buf, sizeof buf);
        EXPECT_EQ(rec.errors.size(), c.reportedByRead ? 1u : 0u);
        EXPECT_EQ(comm.WriteComm("w", 1), 1);
        comm.CloseConnection();
    }
}

// ---- writing -------------------------------------------------------------------------

TEST(TZComm, WritesArriveAtTheDevice) {
    for (TZCommRevision rev : kRevisions) {
        SCOPED_TRACE(revName(rev));
        Pty pty;
        ASSERT_TRUE(pty.ok());
        TZComm comm(rev);
        comm.Port = pty.path();
        ASSERT_EQ(comm.OpenConnection(), 1);
        const std::string frame("\xFE\xFE\x01\xE0\x00\xFD", 6);
        EXPECT_EQ(comm.WriteComm(frame.data(), 6), 1);
        EXPECT_EQ(pty.receive(6), frame);
        comm.SetText(std::string("a\0b", 3));
        EXPECT_EQ(pty.receive(3), std::string("a\0b", 3));
        EXPECT_EQ(comm.WriteCommByte(0xFF), 1);
        EXPECT_EQ(pty.receive(1), "\xFF");
        EXPECT_EQ(comm.WriteComm(frame.data(), 0), rev == TZCommRevision::v1_0_8 ? 0 : 1);
        comm.CloseConnection();
        EXPECT_EQ(comm.WriteComm(frame.data(), 6), 0);
    }
}

TEST(TZComm, WholeBufferWriteEndsAtItsWriteTimeout) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TZComm comm(TZCommRevision::v1_0_1);
    comm.Port = pty.path();
    comm.XOuputFlowCtl = false;
    ASSERT_EQ(comm.OpenConnection(), 1);
    comm.TimeoutWriteConstant = 100;
    ASSERT_EQ(comm.SetTimeouts(), 1);
    // The master does not read: the line's buffers fill and the write cannot finish.
    const std::vector<char> big(1 << 20, 'b');
    EXPECT_EQ(comm.WriteComm(big.data(), std::uint32_t(big.size())), 0);
    EXPECT_GT(pty.drain().size(), 0u);
    EXPECT_EQ(comm.WriteComm("ok", 2), 1);
    EXPECT_NE(pty.receive(1).find("ok"), std::string::npos);
    comm.CloseConnection();
}

TEST(TZComm, ByteWriteHeldByXoffFailsAfterItsGuardAndSendsNothing) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TZComm comm(TZCommRevision::v1_0_8); // XON/XOFF output flow control on
    comm.Port = pty.path();
    ASSERT_EQ(comm.OpenConnection(), 1);
    pty.send("\x13"); // XOFF
    ASSERT_TRUE(waitUntil([&] { return !pty.slaveWritable(); }));
    EXPECT_EQ(comm.WriteComm("abc", 3), 0);
    pty.send("\x11"); // XON
    ASSERT_TRUE(waitUntil([&] { return pty.slaveWritable(); }));
    EXPECT_EQ(comm.WriteComm("xyz", 3), 1);
    EXPECT_EQ(pty.receive(3), "xyz"); // nothing of the failed write went out
    comm.CloseConnection();
}

// ---- a device that vanishes ----------------------------------------------------------

TEST(TZComm, VanishedDeviceIsReportedOnceWithoutSpinningAndCanBeReopened) {
    QTemporaryDir dir; // a folder of this run's own: runs side by side do not meet
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path link = dir.filePath("vanishing-line").toStdString();
    std::filesystem::remove(link);
    auto first = std::make_unique<Pty>();
    ASSERT_TRUE(first->ok());
    std::filesystem::create_symlink(first->path(), link);

    TZComm comm(TZCommRevision::v1_0_1);
    Recorder rec;
    rec.attach(comm);
    comm.Port = link.string();
    ASSERT_EQ(comm.OpenConnection(), 1);
    first->send("hi");
    ASSERT_TRUE(waitUntil([&] { return rec.joined() == "hi"; }));

    first->closeMaster(); // the adapter is pulled
    ASSERT_TRUE(waitUntil([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.errors[0].bits, int(CE_IOE));
    EXPECT_EQ(rec.errors[0].text, "Read Error");

    // No thread keeps polling the dead descriptor.
    const double cpu0 = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpuSeconds() - cpu0, 0.3);

    testsupport::pumpFor(50);
    char buf[8];
    EXPECT_EQ(comm.ReadComm(buf, sizeof buf), 0u);
    EXPECT_EQ(comm.GetText(), "");
    EXPECT_EQ(comm.WriteComm("x", 1), 0);
    EXPECT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(comm.GetTransmissionStatus() & int(CE_IOE), int(CE_IOE));
    EXPECT_EQ(comm.CloseConnection(), 1);

    // The device comes back under the same name.
    first.reset();
    Pty second;
    ASSERT_TRUE(second.ok());
    std::filesystem::remove(link);
    std::filesystem::create_symlink(second.path(), link);
    ASSERT_EQ(comm.OpenConnection(), 1);
    second.send("back");
    ASSERT_TRUE(waitUntil([&] { return rec.joined() == "hiback"; }));
    EXPECT_EQ(comm.WriteComm("ok", 2), 1);
    EXPECT_EQ(second.receive(2), "ok");
    EXPECT_EQ(rec.errors.size(), 1u);
    comm.CloseConnection();
    std::filesystem::remove(link);
}

} // namespace

TEST(ZCommOpenError, NamesTheCauseAndForAForbiddenPortTheCure) {
    struct Case {
        int error;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, "No such file or directory"},
        {EBUSY, "Device or resource busy"},
        {EACCES, "Permission denied: add the user to the 'dialout' group"},
        {0, "Input/output error"}, // an open that failed without a system error
    };
    for (const Case& c : cases)
        EXPECT_EQ(transport::OpenErrorText(c.error), c.text) << c.error;
    // The box of every program: its own text, then the port and the reason with the cure.
    EXPECT_EQ(transport::OpenErrorMessage("Cannot open.", "COM2", EACCES),
              "Cannot open.\n\nCOM2: Permission denied: add the user to the 'dialout' group");
    EXPECT_EQ(transport::OpenErrorMessage("Cannot open.", "", ENOENT),
              "Cannot open.\n\nNo serial port is chosen.");
}

namespace {

// DTR is raised at every open and lowered only by closing: neither the settings applied at
// open nor a later change of line settings drops it, so a connected modem set to hang up on
// a DTR drop keeps its call while the console changes the port's settings.
TEST(TZComm, SettingsChangesNeverDropDtr) {
    for (TZCommRevision revision : {TZCommRevision::v1_0_1, TZCommRevision::v1_0_8}) {
        SCOPED_TRACE(revision == TZCommRevision::v1_0_1 ? "1.0.1" : "1.0.8");
        Pty pty;
        ASSERT_TRUE(pty.ok());
        TZComm comm(revision);
        std::vector<std::pair<int, bool>> changes; // (line, raised)
        comm.SetModemLineControl([&](int, int line, bool on) {
            changes.emplace_back(line, on);
            return true;
        });
        auto dtrDrops = [&] {
            return std::count(changes.begin(), changes.end(),
                              std::pair<int, bool>{TIOCM_DTR, false});
        };
        comm.Port = pty.path();
        ASSERT_EQ(comm.OpenConnection(), 1);
        EXPECT_EQ(changes.back(), (std::pair<int, bool>{TIOCM_DTR, true})) << "raised at open";
        for (int baud : {9600, 2400, 38400}) {
            comm.BaudRate = baud;
            EXPECT_EQ(comm.SetConnection(), 1);
        }
        EXPECT_EQ(dtrDrops(), 0);
        EXPECT_EQ(comm.CloseConnection(), 1);
        EXPECT_EQ(dtrDrops(), 1) << "closing lowers it";
    }
}

} // namespace
