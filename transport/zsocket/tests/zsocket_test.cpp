// TZSocket against real sockets on the loopback interface.
#include "transport/zsocket.h"

#include "platform/event.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace transport;
using testsupport::waitUntil;

namespace {

// A name that fails inside the resolver itself (a label longer than 63
// characters), so the look-up is quick and asks no name server.
const std::string kUnresolvable = std::string(70, 'x') + ".invalid";

// What a component raised, in order.
struct Recorder {
    std::vector<std::string> events;
    std::vector<int> errors;
    std::vector<std::string> errorTexts;
    std::vector<TSocket> errorSockets;

    void attach(TZSocket& s) {
        auto note = [this](const char* name) {
            return [this, name](TZSocket*) { events.emplace_back(name); };
        };
        s.OnConnect = note("Connect");
        s.OnClose = note("Close");
        s.OnDataAvailable = note("DataAvailable");
        s.OnConnectionRequest = note("ConnectionRequest");
        s.OnOKToWrite = note("OKToWrite");
        s.OnSendComplete = note("SendComplete");
        s.OnTimeout = note("Timeout");
        s.OnNameResolved = note("NameResolved");
        s.OnNameLookupFailed = note("NameLookupFailed");
        s.OnError = [this](TZSocket*, int error, const std::string& text, TSocket sock) {
            events.emplace_back("Error");
            errors.push_back(error);
            errorTexts.push_back(text);
            errorSockets.push_back(sock);
        };
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }
};

int openDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// A plain listening socket on 127.0.0.1 (non-blocking), for cases that need a
// port in use or a peer that never accepts.
struct RawListener {
    int fd = -1;
    int port = 0;
    explicit RawListener(int backlog = 8) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, backlog);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~RawListener() { ::close(fd); }
};

// A port on which nothing listens.
int closedPort() {
    RawListener l;
    return l.port;
}

// The site server's pattern: one listening instance on 127.0.0.1; on each
// connection request a new instance takes the listening handle and accepts.
struct LoopbackServer {
    TZSocket listener;
    Recorder listenerEvents;
    std::vector<std::unique_ptr<TZSocket>> clients;
    std::vector<std::unique_ptr<Recorder>> clientEvents;
    bool accepting = true;
    std::function<void(TZSocket&)> onAccepted; // runs right after ZAccept

    LoopbackServer() {
        listenerEvents.attach(listener);
        listener.setLocalPort("0");
        listener.setLimitAddr("127.0.0.1");
        listener.setListenBacklog(4);
        listener.OnConnectionRequest = [this](TZSocket*) {
            listenerEvents.events.emplace_back("ConnectionRequest");
            if (!accepting)
                return;
            auto c = std::make_unique<TZSocket>();
            auto r = std::make_unique<Recorder>();
            r->attach(*c);
            c->setListenSocketHandle(listener.ListenSocketHandle());
            c->ZAccept();
            if (onAccepted)
                onAccepted(*c);
            clients.push_back(std::move(c));
            clientEvents.push_back(std::move(r));
        };
        listener.ZListen();
    }
    std::string port() {
        return std::to_string(listener.GetRemotePort(listener.ListenSocketHandle()));
    }
};

void pointAt(TZSocket& client, const std::string& port) {
    client.setRemoteAddr("127.0.0.1");
    client.setRemotePort(port);
}

std::string receiveAll(TZSocket& s) {
    std::string got;
    char buf[256];
    std::int32_t n;
    while ((n = s.ZReceive(s.SocketHandle(), buf, sizeof buf)) > 0)
        got.append(buf, static_cast<size_t>(n));
    return got;
}

// A resolver that holds every look-up until released.
struct GatedResolver {
    std::shared_ptr<platform::Event> gate = std::make_shared<platform::Event>();
    std::shared_ptr<std::atomic<int>> finished = std::make_shared<std::atomic<int>>(0);
    HostResolver resolver() const {
        return [gate = gate, finished = finished](const std::string&) {
            gate->wait();
            HostLookupResult r;
            ::inet_aton("127.0.0.1", &r.address);
            ++*finished;
            return r;
        };
    }
    ~GatedResolver() { gate->set(); }
};

} // namespace

TEST(TZSocket, StartsIdleWithItsDocumentedDefaults) {
    TZSocket s;
    EXPECT_EQ(s.State(), 1);
    EXPECT_EQ(s.SocketHandle(), INVALID_SOCKET);
    EXPECT_EQ(s.ListenSocketHandle(), INVALID_SOCKET);
    EXPECT_EQ(s.BufferSize(), 8192);
    EXPECT_EQ(s.Timeout(), 30);
    EXPECT_EQ(s.BytesAvailable(), 0);
    EXPECT_EQ(s.Version(), "1.0.0");
    s.setVersion("9.9");
    EXPECT_EQ(s.Version(), "1.0.0");
    EXPECT_EQ(s.PeerAddr(), "");
    EXPECT_EQ(s.PeerPort(), "0");
    EXPECT_FALSE(s.LocalHostName().empty());
    in_addr a{};
    EXPECT_NE(::inet_aton(s.LocalAddr().c_str(), &a), 0) << s.LocalAddr();
}

// Without a socket, sends, receives and reads of Text do nothing and report
// nothing.
TEST(TZSocket, CallsWithoutASocketReportNothing) {
    TZSocket s;
    Recorder r;
    r.attach(s);
    char buf[8] = {};
    EXPECT_EQ(s.ZSend(s.SocketHandle(), "abc", 3), 0);
    EXPECT_EQ(s.ZReceive(s.SocketHandle(), buf, sizeof buf), -1);
    EXPECT_EQ(s.GetText(), "");
    EXPECT_EQ(s.BytesAvailable(), 0);
    s.SetText("abc");
    s.ZClose();
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(s.State(), 1);
}

// Both directions of one connection, and its end seen from either side: the
// bytes sent just before the close arrive before the close is reported.
class Exchange : public ::testing::TestWithParam<bool> {};

TEST_P(Exchange, ConnectSendReceiveAndClose) {
    const bool clientCloses = GetParam();
    LoopbackServer server;
    ASSERT_EQ(server.listener.State(), 3);
    TZSocket client;
    Recorder ce;
    ce.attach(client);
    pointAt(client, server.port());
    client.ZConnect();
    EXPECT_EQ(client.State(), 8);
    ASSERT_TRUE(waitUntil([&] { return ce.count("Connect") == 1 && server.clients.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return ce.count("OKToWrite") == 1 && server.clientEvents[0]->count("OKToWrite") == 1;
    }));
    EXPECT_EQ(ce.events, (std::vector<std::string>{"Connect", "OKToWrite"}));
    TZSocket& peer = *server.clients[0];
    Recorder& pe = *server.clientEvents[0];
    EXPECT_EQ(peer.State(), 8);
    EXPECT_EQ(peer.PeerAddr(), "127.0.0.1");
    EXPECT_EQ(peer.PeerPort(), std::to_string(client.GetRemotePort(client.SocketHandle())));
    EXPECT_EQ(client.PeerPort(), server.port());

    // Client to server.
    EXPECT_EQ(client.ZSend(client.SocketHandle(), "hello", 5), 5);
    EXPECT_EQ(ce.count("SendComplete"), 1);
    ASSERT_TRUE(waitUntil([&] { return pe.count("DataAvailable") == 1; }));
    EXPECT_EQ(peer.BytesAvailable(), 5);
    char buf[16] = {};
    EXPECT_EQ(peer.ZReceive(peer.SocketHandle(), buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(peer.BytesAvailable(), 0);

    // Server to client, through Text.
    peer.SetText("world");
    ASSERT_TRUE(waitUntil([&] { return ce.count("DataAvailable") == 1; }));
    EXPECT_EQ(client.GetText(), "world");
    EXPECT_EQ(client.LastText(), "world");

    // A read notification that finds nothing waiting raises nothing.
    TMessage m{platform::WM_USER, static_cast<platform::WParam>(client.SocketHandle()),
               MakeSelectReply(FD_READ, 0), 0};
    client.WndProc(m);
    EXPECT_EQ(ce.count("DataAvailable"), 1);
    EXPECT_EQ(client.BytesAvailable(), 0);

    // Last words, then the close.
    TZSocket& closer = clientCloses ? client : peer;
    TZSocket& other = clientCloses ? peer : client;
    Recorder& oe = clientCloses ? pe : ce;
    const int dataBefore = oe.count("DataAvailable");
    closer.ZSend(closer.SocketHandle(), "bye", 3);
    closer.ZClose();
    EXPECT_EQ(closer.State(), 1);
    EXPECT_EQ(closer.SocketHandle(), INVALID_SOCKET);
    ASSERT_TRUE(waitUntil([&] { return oe.count("DataAvailable") == dataBefore + 1; }));
    EXPECT_EQ(oe.count("Close"), 0) << "the close came before the data";
    EXPECT_EQ(receiveAll(other), "bye");
    ASSERT_TRUE(waitUntil([&] { return oe.count("Close") == 1; }));
    testsupport::pumpFor(30);
    EXPECT_EQ(oe.count("Close"), 1);
    EXPECT_EQ(oe.count("Error"), 0);
    other.ZClose();
}

INSTANTIATE_TEST_SUITE_P(BothSides, Exchange, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("ClientCloses")
                                            : std::string("ServerCloses");
                         });

TEST(TZSocket, RefusedConnectionArrivesAsAnErrorNotification) {
    TZSocket client;
    Recorder r;
    r.attach(client);
    pointAt(client, std::to_string(closedPort()));
    client.ZConnect();
    EXPECT_EQ(client.State(), 8); // under way
    EXPECT_TRUE(r.events.empty()) << "reported from inside ZConnect";
    ASSERT_TRUE(waitUntil([&] { return r.count("Error") == 1; }));
    EXPECT_EQ(r.errors[0], 10061);
    EXPECT_EQ(r.errorTexts[0], "Connection refused");
    EXPECT_EQ(r.errorSockets[0], client.SocketHandle());
    EXPECT_EQ(client.State(), 9);
    testsupport::pumpFor(30);
    EXPECT_EQ(r.events, std::vector<std::string>{"Error"});
    client.ZClose();
    EXPECT_EQ(client.State(), 1);
}

TEST(TZSocket, WithoutAnErrorHandlerTheErrorIsShownInAMessageBox) {
    testsupport::ScriptedResponder prompts;
    prompts.expect("Error: TZSocket", "WSAsyncSelect\n\rConnection refused", platform::Answer::Ok);
    TZSocket client;
    pointAt(client, std::to_string(closedPort()));
    client.ZConnect();
    ASSERT_TRUE(waitUntil([&] { return prompts.pending() == 0; }));
    EXPECT_EQ(client.State(), 9);
    client.ZClose();
}

// Failures the component detects itself or gets straight from a call: the
// error number through OnError, the context in the message box, State 9.
TEST(TZSocket, FailedOperationsReportTheirCodeAndContext) {
    RawListener busy; // a port in use, and a listening socket with no client waiting
    struct Case {
        const char* context;
        int code;
        std::function<void(TZSocket&)> run;
    };
    const Case cases[] = {
        {"ZConnect", 1,
         [](TZSocket& s) {
             s.setRemoteAddr("127.0.0.1");
             s.ZConnect();
         }},
        {"ZConnect", 2,
         [](TZSocket& s) {
             s.setRemotePort("1030");
             s.ZConnect();
         }},
        {"ZConnect (gethostbyname)", 3,
         [](TZSocket& s) {
             s.setRemoteAddr(kUnresolvable);
             s.setRemotePort("1030");
             s.ZConnect();
         }},
        {"ZListen (NULL port)", 1, [](TZSocket& s) { s.ZListen(); }},
        {"ZListen (bind)", 10048,
         [&](TZSocket& s) {
             s.setLimitAddr("127.0.0.1");
             s.setLocalPort(std::to_string(busy.port));
             s.ZListen();
         }},
        {"ZAccept", 10035,
         [&](TZSocket& s) {
             s.setListenSocketHandle(busy.fd);
             s.ZAccept();
         }},
        {"GetRemoteName: Invalid Name", 0, [](TZSocket& s) { s.GetRemoteName(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context) + " " + std::to_string(c.code));
        {
            TZSocket s;
            Recorder r;
            r.attach(s);
            c.run(s);
            ASSERT_EQ(r.errors.size(), 1u);
            EXPECT_EQ(r.errors[0], c.code);
            EXPECT_EQ(s.State(), 9);
            EXPECT_EQ(s.SocketHandle(), INVALID_SOCKET);
        }
        {
            testsupport::ScriptedResponder prompts;
            prompts.expect("Error: TZSocket",
                           std::string(c.context) + "\n\r" + SocketErrorText(c.code),
                           platform::Answer::Ok);
            TZSocket s;
            c.run(s);
        }
    }
}

// Looking a name up, then connecting to the address found (the tracking
// console's order for a site given by host name).
TEST(TZSocket, HostLookupResolvesLocalhostAndThenConnects) {
    LoopbackServer server;
    TZSocket client;
    Recorder r;
    r.attach(client);
    client.setRemotePort(server.port());
    client.OnNameResolved = [&](TZSocket* s) {
        r.events.emplace_back("NameResolved");
        EXPECT_EQ(s->State(), 6);
        s->ZConnect();
    };
    client.GetRemoteName("localhost");
    EXPECT_EQ(client.State(), 5);
    ASSERT_TRUE(waitUntil([&] { return r.count("Connect") == 1; }));
    EXPECT_EQ(client.RemoteAddr(), "127.0.0.1");
    EXPECT_EQ(r.events[0], "NameResolved");
    client.ZClose();
}

TEST(TZSocket, HostLookupOfAnUnknownNameFails) {
    TZSocket client;
    Recorder r;
    r.attach(client);
    client.setRemoteAddr("10.1.2.3");
    client.GetRemoteName(kUnresolvable);
    ASSERT_TRUE(waitUntil([&] { return !r.events.empty(); }));
    EXPECT_EQ(r.events, std::vector<std::string>{"NameLookupFailed"});
    EXPECT_EQ(client.LastError(), 11001);
    EXPECT_EQ(client.RemoteAddr(), "10.1.2.3");
}

// A look-up still running when the component is closed, cancels it or is
// destroyed is abandoned: its completion raises nothing and touches nothing.
TEST(TZSocket, OutstandingLookupIsAbandonedOnCloseCancelOrDestruction) {
    enum class End { Close, Cancel, Destroy };
    for (End end : {End::Close, End::Cancel, End::Destroy}) {
        SCOPED_TRACE(static_cast<int>(end));
        GatedResolver gated;
        ScopedHostResolver use(gated.resolver());
        auto s = std::make_unique<TZSocket>();
        Recorder r;
        r.attach(*s);
        s->GetRemoteName("somewhere");
        EXPECT_EQ(s->State(), 5);
        switch (end) {
        case End::Close:
            s->ZClose();
            EXPECT_EQ(s->State(), 1);
            break;
        case End::Cancel:
            EXPECT_EQ(s->ZAsyncCancel(), 0);
            EXPECT_EQ(s->State(), 10);
            break;
        case End::Destroy:
            s.reset();
            break;
        }
        gated.gate->set();
        ASSERT_TRUE(waitUntil([&] { return *gated.finished == 1; }));
        testsupport::pumpFor(50);
        EXPECT_TRUE(r.events.empty());
        if (s) {
            EXPECT_EQ(s->RemoteAddr(), "");
            EXPECT_EQ(s->ZAsyncCancel(), SOCKET_ERROR); // nothing outstanding any more
        }
    }
}

// The peer aborting the connection is an error (10054), not a close; the
// handler may release the component on the spot, as the site server does.
TEST(TZSocket, PeerResetIsReportedAsAnErrorAndTheHandlerMayDeleteTheSocket) {
    LoopbackServer server;
    auto client = std::make_unique<TZSocket>();
    Recorder r;
    r.attach(*client);
    client->OnError = [&](TZSocket*, int error, const std::string& text, TSocket) {
        r.events.emplace_back("Error");
        r.errors.push_back(error);
        client.reset();
        r.errorTexts.push_back(text); // the handler goes on after releasing it
    };
    pointAt(*client, server.port());
    client->ZConnect();
    ASSERT_TRUE(waitUntil([&] { return r.count("Connect") == 1 && server.clients.size() == 1; }));
    TZSocket& peer = *server.clients[0];
    ASSERT_EQ(peer.SetSocketOption(peer.SocketHandle(), 1, 0), 0); // linger 0: close aborts
    peer.ZClose();
    ASSERT_TRUE(waitUntil([&] { return r.count("Error") == 1; }));
    EXPECT_EQ(r.errors[0], 10054);
    EXPECT_EQ(r.errorTexts[0], "Connection reset by peer");
    EXPECT_EQ(client, nullptr);
    testsupport::pumpFor(30);
    EXPECT_EQ(r.count("Close"), 0);
}

// The guard: a connect that does not complete (the peer's accept queue is
// full, so its SYN goes unanswered) and name queries that do not finish.
TEST(TZSocket, TimeoutGuardEndsWhatDoesNotFinish) {
    struct Case {
        const char* what;
        bool timeoutHandler;
        const char* expected; // "Timeout", or "Error" (code 4)
    };
    const Case cases[] = {
        {"connect", false, "Error"},
        {"connect", true, "Timeout"},
        {"lookup", true, "Timeout"},
        {"connect by name", false, "Error"},
    };
    RawListener full(0);
    const int queued = ::socket(AF_INET, SOCK_STREAM, 0); // takes the only place in the queue
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(full.port));
    ASSERT_EQ(::connect(queued, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    for (const Case& c : cases) {
        const std::string what = c.what;
        SCOPED_TRACE(what + (c.timeoutHandler ? " with OnTimeout" : ""));
        GatedResolver gated;
        ScopedHostResolver use(gated.resolver());
        TZSocket s;
        Recorder r;
        r.attach(s);
        if (!c.timeoutHandler)
            s.OnTimeout = nullptr;
        s.setTimeoutSeconds(1);
        s.setRemotePort(std::to_string(full.port));
        if (what == "connect") {
            s.setRemoteAddr("127.0.0.1");
            s.ZConnect();
        } else if (what == "lookup") {
            s.GetRemoteName("slow.example");
        } else {
            s.setRemoteAddr("slow.example");
            s.ZConnect(); // waits for the name at most Timeout seconds
        }
        ASSERT_TRUE(waitUntil([&] { return !r.events.empty(); }, 5000));
        EXPECT_EQ(r.events, std::vector<std::string>{c.expected});
        if (std::string(c.expected) == "Error") {
            EXPECT_EQ(r.errors[0], 4);
            EXPECT_EQ(r.errorTexts[0], "Not a WinSock error");
            EXPECT_EQ(s.State(), 9);
        }
        if (what == "connect by name") {
            EXPECT_EQ(s.SocketHandle(), INVALID_SOCKET);
        }
        s.ZClose();
        EXPECT_EQ(s.State(), 1);
    }
    ::close(queued);
}

// A request the server leaves waiting (it was full) is offered again, and
// clients arriving together are each offered.
TEST(TZSocket, WaitingClientsAreOfferedUntilAccepted) {
    LoopbackServer server;
    server.accepting = false;
    TZSocket a, b;
    Recorder ra, rb;
    ra.attach(a);
    rb.attach(b);
    pointAt(a, server.port());
    pointAt(b, server.port());
    a.ZConnect();
    b.ZConnect();
    ASSERT_TRUE(waitUntil([&] { return server.listenerEvents.count("ConnectionRequest") == 1; }));
    server.accepting = true;
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 2; }, 5000));
    for (auto& c : server.clients)
        EXPECT_EQ(c->State(), 8);
    a.ZSend(a.SocketHandle(), "A", 1);
    b.ZSend(b.SocketHandle(), "B", 1);
    ASSERT_TRUE(waitUntil([&] {
        return server.clientEvents[0]->count("DataAvailable") == 1 &&
               server.clientEvents[1]->count("DataAvailable") == 1;
    }));
    std::string got = receiveAll(*server.clients[0]) + receiveAll(*server.clients[1]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, "AB");
}

// Several megabytes through the default 8192-byte receives: the sender goes
// on after each short write when the socket can be written again, the
// receiver takes one BufferSize per notification, and everything arrives
// whole and in order.
TEST(TZSocket, LargeTransferArrivesWholeAcrossManyNotifications) {
    std::vector<char> data(16 << 20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * 131u + (i >> 12)) & 0xFF);

    LoopbackServer server;
    size_t offset = 0;
    int shortWrites = 0, fullSends = 0, completes = 0, sendErrors = 0;
    server.onAccepted = [&](TZSocket& sender) {
        sender.OnSendComplete = [&](TZSocket*) { ++completes; };
        sender.OnError = [&](TZSocket*, int, const std::string&, TSocket) { ++sendErrors; };
        sender.OnOKToWrite = [&](TZSocket* s) {
            while (offset < data.size()) {
                const auto chunk =
                    static_cast<std::int32_t>(std::min<size_t>(256 * 1024, data.size() - offset));
                const std::int32_t n = s->ZSend(s->SocketHandle(), data.data() + offset, chunk);
                if (n <= 0)
                    return;
                offset += static_cast<size_t>(n);
                if (n < chunk) {
                    ++shortWrites;
                    return; // wait for the next write notification
                }
                ++fullSends;
            }
        };
    };

    TZSocket client;
    std::vector<char> got;
    int notifications = 0;
    client.OnDataAvailable = [&](TZSocket* s) {
        ++notifications;
        EXPECT_GT(s->BytesAvailable(), 0);
        EXPECT_LE(s->BytesAvailable(), 8192);
        char buf[8192];
        const std::int32_t n = s->ZReceive(s->SocketHandle(), buf, sizeof buf);
        if (n > 0)
            got.insert(got.end(), buf, buf + n);
    };
    pointAt(client, server.port());
    client.ZConnect();
    ASSERT_TRUE(waitUntil([&] { return got.size() == data.size(); }, 30000))
        << got.size() << " of " << data.size();
    EXPECT_TRUE(got == data);
    EXPECT_GE(notifications, static_cast<int>(data.size() / 8192));
    EXPECT_EQ(completes, fullSends);
    EXPECT_EQ(sendErrors, 0);
    EXPECT_GE(shortWrites, 1) << "the socket buffers took everything at once";
}

// Like Winsock's read notification: data left unreceived is announced once,
// not again and again; receiving part of it announces the rest.
TEST(TZSocket, UnreceivedDataIsAnnouncedOnceUntilSomeIsReceived) {
    LoopbackServer server;
    TZSocket client;
    Recorder r;
    r.attach(client);
    pointAt(client, server.port());
    client.ZConnect();
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 1 && r.count("Connect") == 1; }));
    TZSocket& peer = *server.clients[0];
    peer.ZSend(peer.SocketHandle(), "0123456789", 10);
    ASSERT_TRUE(waitUntil([&] { return r.count("DataAvailable") == 1; }));
    EXPECT_EQ(client.BytesAvailable(), 10);
    testsupport::pumpFor(50);
    EXPECT_EQ(r.count("DataAvailable"), 1);
    char buf[4];
    ASSERT_EQ(client.ZReceive(client.SocketHandle(), buf, 4), 4);
    EXPECT_EQ(client.BytesAvailable(), 6);
    ASSERT_TRUE(waitUntil([&] { return r.count("DataAvailable") == 2; }));
    EXPECT_EQ(client.BytesAvailable(), 6);
    EXPECT_EQ(client.GetText(), "456789");
}

// A peer that stops reading: sends never wait. A send the socket can take
// only part of returns that part without OnSendComplete; once the buffers
// are full a send fails with "Operation would block" (State 9), which is how
// a server finds a client it has to drop.
TEST(TZSocket, SendsToAPeerThatStopsReadingNeverWait) {
    LoopbackServer server;
    TZSocket client;
    pointAt(client, server.port());
    client.ZConnect();
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 1; }));
    TZSocket& peer = *server.clients[0];
    Recorder& pe = *server.clientEvents[0];
    const std::vector<char> chunk(1 << 20, 'x');
    const auto size = static_cast<std::int32_t>(chunk.size());
    std::int32_t n = 0;
    int sends = 0;
    bool shortWrite = false;
    for (; sends < 256; ++sends) {
        const int completesBefore = pe.count("SendComplete");
        n = peer.ZSend(peer.SocketHandle(), chunk.data(), size);
        if (n < 0)
            break;
        if (n < size) {
            shortWrite = true;
            EXPECT_EQ(pe.count("SendComplete"), completesBefore);
        }
    }
    ASSERT_LT(sends, 256);
    EXPECT_EQ(n, SOCKET_ERROR);
    EXPECT_TRUE(shortWrite);
    ASSERT_EQ(pe.errors.size(), 1u);
    EXPECT_EQ(pe.errors[0], 10035);
    EXPECT_EQ(pe.errorTexts[0], "Operation would block");
    EXPECT_EQ(peer.State(), 9);
}

// Keep-alive for a server's accepted connections.
TEST(TZSocket, KeepAliveCanBeEnabledOnAConnection) {
    LoopbackServer server;
    TZSocket client;
    pointAt(client, server.port());
    client.ZConnect();
    ASSERT_TRUE(waitUntil([&] { return server.clients.size() == 1; }));
    TZSocket& peer = *server.clients[0];
    ASSERT_EQ(peer.EnableKeepAlive(peer.SocketHandle(), 30, 5, 3), 0);
    int on = 0, idle = 0, count = 0;
    socklen_t len = sizeof on;
    peer.GetSocketOption(peer.SocketHandle(), SOL_SOCKET, SO_KEEPALIVE, &on, &len);
    len = sizeof idle;
    peer.GetSocketOption(peer.SocketHandle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
    len = sizeof count;
    peer.GetSocketOption(peer.SocketHandle(), IPPROTO_TCP, TCP_KEEPCNT, &count, &len);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(idle, 30);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(peer.EnableKeepAlive(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(peer.LastError(), 10009);
}

// Many connections made and ended from either side, refused connects and a
// listener opened and cancelled leave no descriptor behind.
TEST(TZSocket, ConnectDisconnectCyclesLeakNoDescriptors) {
    auto cycle = [](int i) {
        LoopbackServer server;
        TZSocket client;
        Recorder r;
        r.attach(client);
        pointAt(client, server.port());
        client.ZConnect();
        ASSERT_TRUE(
            waitUntil([&] { return r.count("Connect") == 1 && server.clients.size() == 1; }));
        if (i % 3 == 0) {
            client.ZClose();
            ASSERT_TRUE(waitUntil([&] { return server.clientEvents[0]->count("Close") == 1; }));
            server.clients[0]->ZClose();
        } else if (i % 3 == 1) {
            server.clients[0]->ZClose();
            ASSERT_TRUE(waitUntil([&] { return r.count("Close") == 1; }));
            client.ZClose();
        }
        // else: both are left for their destructors
        server.listener.ZCancelListen();

        TZSocket refused;
        Recorder rr;
        rr.attach(refused);
        pointAt(refused, std::to_string(closedPort()));
        refused.ZConnect();
        ASSERT_TRUE(waitUntil([&] { return rr.count("Error") == 1; }));
        if (i % 2 == 0)
            refused.ZClose();
    };
    cycle(0); // the event loop's own descriptors are made on first use
    const int before = openDescriptors();
    for (int i = 0; i < 60; ++i) {
        cycle(i);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(openDescriptors(), before);
}
