// The site server where its threads meet the window thread, and where a client's socket fills:
// the receive watcher's handshake while the window thread is busy, and a relay send that comes
// up short.
#include "serverfixture.h"

#include "server/servcom.h"
#include "server/servercore.h"

#include <QThread>
#include <fcntl.h>
#include <stdlib.h>

namespace servertest {
namespace {

using server::TServCom;
using server::TServerCore;
using testsupport::waitUntil;

// A pseudo-terminal whose slave the component opens; the test writes the device's bytes.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        path_ = ::ptsname(master_);
        // Held open so that the master never reads EIO between the component's opens.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    bool ok() const { return slave_ >= 0; }
    const std::string& path() const { return path_; }
    bool write(const Bytes& b) const {
        return ::write(master_, b.data(), b.size()) == static_cast<ssize_t>(b.size());
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// While the window thread is busy (a message box open, the pause of a stop) characters keep
// arriving; the watcher posts one "data received" and waits for its handshake, so the window
// thread finds one message when it comes back, not one per turn of the watcher's loop.
TEST(ServComWatcher, OneDataMessageOutstandingWhileTheWindowThreadIsBusy) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TServCom com;
    com.Port = pty.path();
    com.BaudRate = 2400;
    int handled = 0;
    Bytes read;
    com.OnDataAvailable = [&](transport::TZComm* c) {
        ++handled;
        std::uint8_t buf[256];
        const std::uint32_t n = c->ReadComm(buf, sizeof buf);
        read.insert(read.end(), buf, buf + n);
    };
    ASSERT_EQ(com.OpenConnection(), 1);
    const Bytes bearing{0x06, 0x2D, 0x07};
    for (int burst = 0; burst < 3; ++burst) {
        SCOPED_TRACE(burst);
        const int before = handled;
        ASSERT_TRUE(pty.write(bearing));
        // The window thread busy: no message is handled meanwhile, whatever the watcher does.
        QThread::msleep(200);
        ASSERT_TRUE(waitUntil([&] { return read.size() == 3u * (burst + 1); }));
        testsupport::pumpFor(50);
        EXPECT_LE(handled - before, 2) << "data messages piled up while the window was busy";
    }
    com.CloseConnection();
}

// A serving server on one simulated unit, with automatic output switched off again so that
// nothing but the test's own chunks goes to the clients.
class RelayTest : public HomeFixture {
protected:
    void TearDown() override {
        core_.reset();
        line_.reset();
        HomeFixture::TearDown();
    }
    bool idle() {
        bool none = false;
        core_->SerCom().WithCurrent([&](server::TSerialCommand* c) { none = c == nullptr; });
        return none && core_->SerCom().QueuedCount() == 0;
    }
    void serveQuietly() {
        line_ = std::make_unique<SimLine>(
            std::vector<sim::UnitSpec>{unitSpec(kUnit, "4.23", sim::ReceiverSpec::Kind::None)});
        ASSERT_TRUE(line_->ok());
        pointCom1At(line_->path());
        writeSettings(settingsFor(kUnit, 0));
        core_ = std::make_unique<TServerCore>();
        core_->FormCreate();
        core_->RunClick();
        ASSERT_TRUE(core_->Serving());
        const Bytes autoOn{0xFE, 0xFE, kUnit, 0xE0, 0x03, 0xD4, 0xFD};
        const Bytes autoOff{0xFE, 0xFE, kUnit, 0xE0, 0x03, 0xD5, 0xFD};
        ASSERT_TRUE(waitUntil([&] { return line_->heardCount(autoOn) == 1 && idle(); }, 6000));
        TcpClient c(port_);
        ASSERT_TRUE(c.send(autoOff));
        ASSERT_TRUE(waitUntil([&] { return line_->heardCount(autoOff) == 1 && idle(); }));
        testsupport::pumpFor(100); // the last automatic bearings reach the client
        c.clear();                 // read, so that the close is orderly, not a reset
        c.close();
        ASSERT_TRUE(waitUntil([&] { return core_->SlotState(0) == transport::zsIdle; }));
    }
    // The server's socket of the client whose local port is given.
    transport::TZSocket* serverSideOf(const TcpClient& client) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(client.fd(), reinterpret_cast<sockaddr*>(&a), &len);
        const std::string port = std::to_string(ntohs(a.sin_port));
        for (auto* s : core_->findChildren<transport::TZSocket*>("ClientSocket"))
            if (s->State() == transport::zsConnected && s->GetPeerPort() == port)
                return s;
        return nullptr;
    }

    std::unique_ptr<SimLine> line_;
    std::unique_ptr<TServerCore> core_;
};

// A send that comes up short drops that client at that send: it gets nothing after the cut,
// so it never sees a later chunk glued to a torn one, and sees the connection end instead.
// The other client gets every chunk whole.
TEST_F(RelayTest, ShortSendDropsTheClientAtThatSend) {
    serveQuietly();
    TcpClient victim(port_), other(port_);
    ASSERT_TRUE(waitUntil([&] { return core_->Rows()[2].status == server::kStatusOpen; }));
    transport::TZSocket* victimSide = serverSideOf(victim);
    ASSERT_NE(victimSide, nullptr);
    victim.clear();
    other.clear();

    // The third send to the victim takes only half its chunk, as a nearly full buffer would.
    constexpr int kShortAt = 3;
    constexpr std::size_t kChunk = 100;
    int sends = 0;
    victimSide->SendSystemCall = [&](int s, const void* data, std::size_t n, int flags) {
        ++sends;
        return ::send(s, data, sends == kShortAt ? n / 2 : n, flags);
    };
    Bytes stream;
    for (int i = 1; i <= 5; ++i) {
        const Bytes chunk(kChunk, static_cast<std::uint8_t>(i));
        core_->RelayToClients(chunk.data(), chunk.size());
        stream.insert(stream.end(), chunk.begin(), chunk.end());
        if (i == kShortAt) {
            EXPECT_EQ(core_->DroppedSlowClients(), 1u) << "not dropped at the short send";
            EXPECT_EQ(core_->Rows()[1].status, server::kStatusClosed);
        }
    }
    EXPECT_EQ(sends, kShortAt) << "sends went on after the short one";
    ASSERT_TRUE(waitUntil([&] { return victim.closedByPeer(); }));
    const Bytes cut(stream.begin(), stream.begin() + (kShortAt - 1) * kChunk + kChunk / 2);
    EXPECT_EQ(victim.received(), cut);
    EXPECT_TRUE(waitUntil([&] { return other.received().size() == stream.size(); }));
    EXPECT_EQ(other.received(), stream);
    EXPECT_EQ(core_->Rows()[2].status, server::kStatusOpen);
}

} // namespace
} // namespace servertest
