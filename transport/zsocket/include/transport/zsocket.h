#pragma once
// TZSocket: one TCP socket with asynchronous events, for the programs that
// talk to a site over the network (the tracking console has one per
// networked site, the unit console one, the site server one listening
// instance plus one per accepted client).
//
// Every operation and every event runs on the user-interface thread. Socket
// readiness is watched in the thread's one epoll set (readiness.h: the event
// loop watches that set, not every socket) and turned into the socket
// notification message (WM_USER; first parameter the socket, low word of the
// second the event, high word the error) handled by WndProc/WSAsyncSelect;
// the host look-up runs on a worker thread that posts its completion
// (WM_USER + 1) to the component's message window.
//
// How the asynchronous-select behaviour the programs were written against is
// built on POSIX sockets
// ------------------------------------------------------------------------
// * Sockets are non-blocking (SOCK_NONBLOCK), so no call waits on the
//   network and none needs cancelling; sends use MSG_NOSIGNAL (a broken
//   connection is an error result, never SIGPIPE).
// * Connect completion: connect() starts the connection; completion is seen
//   as writability, and SO_ERROR says how it ended. Success raises OnConnect
//   followed by one OnOKToWrite (the socket is writable once connected);
//   failure is an error notification (a refused connection is error 10061,
//   "Connection refused", through OnError). A connect that the system fails
//   at once with a network reason (refused, unreachable, timed out) is
//   reported the same way, as a posted notification, never from inside
//   ZConnect.
// * Read notifications are re-enabled by receiving, as with Winsock's
//   FD_READ: after a read notification no further one comes until ZReceive
//   or a read of Text has run; if data is still waiting then, the next
//   notification follows. A handler that takes part of the data gets the
//   rest in later notifications; one that ignores the event is not
//   re-notified (and does not spin the event loop).
// * Close detection: readability with a peek that returns 0 bytes is the
//   peer's orderly close (OnClose); a peek that fails (a reset, a keep-alive
//   time-out) is an error notification with that error, e.g. 10054
//   "Connection reset by peer". Either is reported once; the close of a
//   connection is seen only after the data before it has been received.
// * Write notifications are edge-like, as FD_WRITE: one after a connect
//   completes and one after an accept; afterwards only when a send could not
//   take all its bytes (would-block or a short write) and room has come back.
// * Accept notifications: while OnConnectionRequest runs the listening
//   socket is not watched. When a client was accepted (by this or another
//   instance holding a copy of ListenSocketHandle) watching resumes at once,
//   so further waiting clients are offered next; a request that was left
//   unaccepted is offered again after kReofferMs, so that a server that was
//   full can take it once a slot frees, without spinning meanwhile.
// * The Timeout guard is a single-shot timer (window timer 10). It covers
//   what can take time in this model: a name look-up (GetRemoteName until its
//   completion; the name query of ZConnect, which waits for a worker at most
//   Timeout seconds) and an asynchronous connect until it completes. When it
//   fires, OnTimeout is raised if assigned; otherwise a connect under way is
//   abandoned (error 4, "WMTimer"), as is the name query of ZConnect. Accept,
//   send and receive never wait, so the guard has nothing to bracket there.
// * Sockets a component created itself (ZConnect, ZAccept, ZListen) are
//   closed by its destructor if the owner has not closed them; a listening
//   handle copied in from another instance (the server's accept pattern) is
//   never closed by the copy's destructor.
// * A name look-up outstanding when the component is closed or destroyed is
//   abandoned: its completion is dropped and nothing is raised.
// * Components must be created and used on the user-interface thread. An
//   event handler may delete the component that raised the event.
#include "platform/messagewindow.h"
#include "platform/winmsg.h"
#include "transport/wsaerror.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

class QTimer;

namespace transport {

// A socket handle; all ones means "no socket".
using TSocket = int;
constexpr TSocket INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// Socket notification events (low word of the notification's second
// parameter).
constexpr unsigned FD_READ = 0x01;
constexpr unsigned FD_WRITE = 0x02;
constexpr unsigned FD_OOB = 0x04;
constexpr unsigned FD_ACCEPT = 0x08;
constexpr unsigned FD_CONNECT = 0x10;
constexpr unsigned FD_CLOSE = 0x20;

// The second parameter of a socket notification or a look-up completion.
constexpr platform::LParam MakeSelectReply(unsigned event, unsigned error) {
    return static_cast<platform::LParam>((event & 0xFFFFu) | ((error & 0xFFFFu) << 16));
}
constexpr unsigned SelectEvent(platform::LParam l) {
    return static_cast<unsigned>(l) & 0xFFFFu;
}
constexpr unsigned SelectError(platform::LParam l) {
    return (static_cast<unsigned>(l) >> 16) & 0xFFFFu;
}

// A window message as the component's window procedure receives it.
struct TMessage {
    unsigned Msg = 0;
    platform::WParam WParam = 0;
    platform::LParam LParam = 0;
    platform::LResult Result = 0;
};

// `State` values.
enum TZSocketState : int {
    zsIdle = 1,
    zsListening = 3,
    zsAcceptFailed = 4,
    zsLookingUp = 5,
    zsNameResolved = 6,
    zsConnecting = 7,
    zsConnected = 8, // connected, or connect under way
    zsError = 9,
    zsLookupCancelled = 10,
    zsAccepting = 11,
};

// `ComponentState` flags.
constexpr unsigned csLoading = 0x01;
constexpr unsigned csDesigning = 0x02;
constexpr unsigned csDestroying = 0x04;

// The host look-up used by GetRemoteName and by ZConnect for a host name:
// the first IPv4 address of `name`, or a look-up error number (11001..11004,
// or a socket error). Runs on a worker thread.
struct HostLookupResult {
    int error = 0;
    in_addr address{};
};
using HostResolver = std::function<HostLookupResult(const std::string& name)>;
// The system's resolver (getaddrinfo).
HostLookupResult SystemResolveHost(const std::string& name);

// Tests replace the resolver for their scope (a look-up already started
// keeps the resolver it started with).
class ScopedHostResolver {
public:
    explicit ScopedHostResolver(HostResolver resolver);
    ~ScopedHostResolver();
    ScopedHostResolver(const ScopedHostResolver&) = delete;
    ScopedHostResolver& operator=(const ScopedHostResolver&) = delete;

private:
    HostResolver previous_;
};

namespace detail {
struct LookupJob;
class ReadinessWatch;
} // namespace detail

class TZSocket : public QObject {
public:
    using TNotifyEvent = std::function<void(TZSocket* Sender)>;
    using TErrorEvent = std::function<void(TZSocket* Sender, int error, const std::string& errorstr,
                                           TSocket aSocket)>;

    static constexpr const char* kVersion = "1.0.0";
    static constexpr int kTimerId = 10; // the guard's window timer number
    static constexpr int kReofferMs = 500;

    explicit TZSocket(QObject* owner = nullptr);
    ~TZSocket() override;
    TZSocket(const TZSocket&) = delete;
    TZSocket& operator=(const TZSocket&) = delete;

    // ---- published properties ----
    const std::string& RemoteAddr() const { return remoteAddr_; }
    void setRemoteAddr(std::string v) { remoteAddr_ = std::move(v); }
    const std::string& RemotePort() const { return remotePort_; }
    void setRemotePort(std::string v) { remotePort_ = std::move(v); }
    const std::string& LocalPort() const { return localPort_; }
    void setLocalPort(std::string v) { localPort_ = std::move(v); }
    // The one local address to listen on: dotted IPv4 or numeric IPv6; empty: every IPv4 one.
    const std::string& LimitAddr() const { return limitAddr_; }
    void setLimitAddr(std::string v) { limitAddr_ = std::move(v); }
    int ListenBacklog() const { return listenBacklog_; }
    void setListenBacklog(int v) { listenBacklog_ = v; }
    std::int32_t BufferSize() const { return bufferSize_; }
    void setBufferSize(std::int32_t v) { bufferSize_ = v; }
    // Seconds; 0 or less switches the guard off.
    int Timeout() const { return timeout_; }
    void setTimeoutSeconds(int v) { timeout_ = v; }
    TSocket SocketHandle() const { return socket_; }
    // A handle assigned here is used as it is (no notifications are set up
    // for it) and is not closed by the destructor.
    void setSocketHandle(TSocket s);
    TSocket ListenSocketHandle() const { return listenSocket_; }
    // The server copies the listening instance's handle into a new instance
    // before calling its ZAccept.
    void setListenSocketHandle(TSocket s);
    std::int32_t BytesAvailable() const { return bytesAvailable_; }
    int State() const { return state_; }
    std::string LocalAddr() const { return GetLocalAddr(); }
    std::string LocalHostName() const { return GetLocalHostName(); }
    std::string PeerAddr() const { return GetPeerAddr(); }
    std::string PeerPort() const { return GetPeerPort(); }
    std::string Version() const { return kVersion; }
    void setVersion(const std::string&) {} // accepted, no effect
    unsigned ComponentState() const { return componentState_; }

    // ---- events ----
    TNotifyEvent OnConnect;
    TNotifyEvent OnClose;
    TNotifyEvent OnDataAvailable;
    TNotifyEvent OnConnectionRequest;
    TNotifyEvent OnOKToWrite;
    TNotifyEvent OnSendComplete;
    TErrorEvent OnError;
    TNotifyEvent OnTimeout;
    TNotifyEvent OnNameResolved;
    TNotifyEvent OnNameLookupFailed;

    // ---- operations ----
    void ZConnect();
    void ZListen();
    TSocket ZAccept();
    void ZCancelListen();
    void ZClose();
    std::int32_t ZSend(TSocket s, const void* data, std::int32_t length);
    std::int32_t ZSendUrgent(TSocket s, const void* data, std::int32_t length);
    std::int32_t ZReceive(TSocket s, void* buffer, std::int32_t size);
    std::int32_t ZReceiveUrgent(TSocket s, void* buffer, std::int32_t size);
    // Looks at waiting data on this component's socket (`s` is not used).
    std::int32_t ZPeek(TSocket s, void* buffer, std::int32_t size);
    void GetRemoteName(const std::string& name);
    int ZAsyncCancel();
    // Port and dotted address of the given socket's own end.
    int GetRemotePort(TSocket s);
    std::string GetRemoteAddr(TSocket s);
    std::string GetPeerAddr() const;
    std::string GetPeerPort() const;
    std::string GetLocalAddr() const;
    std::string GetLocalHostName() const;
    // Linger: on/off and time in seconds, each taken as a 16-bit value.
    int SetSocketOption(TSocket s, int on, int seconds);
    int GetSocketOption(TSocket s, int level, int option, void* value, socklen_t* length);
    // ioctl() for the socket requests that take an int (FIONREAD, FIONBIO,
    // SIOCATMARK); the argument is read and written back.
    int IOCtl(TSocket s, unsigned long command, unsigned long* argument);
    // TCP keep-alive on `s`: probes after `idleSeconds` without traffic,
    // every `intervalSeconds`, and the connection fails (an error
    // notification, 10060) after `probes` unanswered ones. For a server's
    // accepted connections, to find peers that vanished without a close.
    int EnableKeepAlive(TSocket s, int idleSeconds = 60, int intervalSeconds = 10, int probes = 6);

    std::string GetText();
    void SetText(const std::string& text);

    // The system's send call (send(2), its arguments and result). Unset, sends use it
    // directly; a test sets it to make a send come up short, as a full socket buffer does, at
    // the moment it chooses.
    using SendCall =
        std::function<ssize_t(TSocket s, const void* data, std::size_t length, int flags)>;
    SendCall SendSystemCall;

    void SocketError(TSocket s, const std::string& context, int error);
    static std::string SocketErrorText(int error) { return transport::SocketErrorText(error); }
    // The error number of the last failed call of this component (the
    // system's last socket error), or of the last name look-up.
    int LastError() const { return lastError_; }

    // ---- window procedure ----
    void WndProc(TMessage& message);
    virtual void WSAsyncSelect(TMessage& message);
    void WMTimer(TMessage& message);
    void WMNameDNS(TMessage& message);
    void SetTimeout();
    void ResetTimeout();
    platform::WindowHandle Handle() const;

    // The last text read through Text.
    const std::string& LastText() const { return lastText_; }

private:
    enum class Blocking { None, Connect, NameQuery };

    void dispatchSelect(TSocket s, unsigned event, unsigned error);
    void onReadReady();
    void onWriteReady();
    void onListenReady();
    void noteAccepted();
    void armRead(TSocket s);
    void armWrite(TSocket s);
    void watchSocket(bool read);
    void dropSocketWatch();
    void closeOwnSocket();
    void dropListenWatch();
    void closeOwnListenSocket();
    void cancelLookup();
    std::int32_t sendImpl(TSocket s, const void* data, std::int32_t length, int flags,
                          const char* context);
    void guardExpired();
    in_port_t servicePort(const std::string& service) const;
    int fail(int err);
    template <class F, class... A> bool raise(const F& handler, A&&... args);

    std::string remoteAddr_, remotePort_, localPort_, limitAddr_;
    int listenBacklog_ = 0;
    std::int32_t bufferSize_ = 8192;
    int timeout_ = 30;
    TSocket socket_ = INVALID_SOCKET;
    bool ownsSocket_ = false;
    TSocket listenSocket_ = INVALID_SOCKET;
    bool ownsListen_ = false;
    std::int32_t bytesAvailable_ = 0;
    int state_ = zsIdle;
    unsigned componentState_ = 0;
    int lastError_ = 0;
    std::string lastText_;

    Blocking blocking_ = Blocking::None;
    bool connectPending_ = false;
    bool peerClosed_ = false; // no more read notifications for this connection
    bool offering_ = false;   // inside OnConnectionRequest
    bool acceptedSinceOffer_ = false;
    unsigned generation_ = 0; // counts the connections watched

    std::unique_ptr<platform::MessageWindow> window_;
    std::unique_ptr<QTimer> guard_;
    std::unique_ptr<QTimer> reoffer_;
    std::unique_ptr<detail::ReadinessWatch> readNotifier_, writeNotifier_, listenNotifier_;
    std::vector<char> scratch_;
    std::shared_ptr<detail::LookupJob> lookup_;
    platform::WParam lookupId_ = 0;
    std::shared_ptr<bool> alive_;
};

} // namespace transport
