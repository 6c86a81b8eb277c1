#include "transport/zsocket.h"

#include "readiness.h"

#include "hostlookup.h"
#include "platform/prompts.h"

#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace transport {

namespace {

// Which instance watches each listening socket, so that an accept done by
// another instance (holding a copy of the handle) resumes the watch.
// User-interface thread only.
std::unordered_map<TSocket, TZSocket*>& listenWatchers() {
    static std::unordered_map<TSocket, TZSocket*> map;
    return map;
}

// The guard's interval in milliseconds (a timer takes at most INT_MAX).
int guardMs(int seconds) {
    return static_cast<int>(std::min<long long>(seconds * 1000LL, INT_MAX));
}

bool isWouldBlock(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

// Errors the system may give straight from a non-blocking connect() that a
// Winsock program only ever saw in the connect notification.
bool isNetworkConnectFailure(int e) {
    return e == ECONNREFUSED || e == ENETUNREACH || e == EHOSTUNREACH || e == ETIMEDOUT ||
           e == ECONNRESET;
}

std::string dotted(in_addr a) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

// An IPv4 address dotted, also when an IPv6 listener took it (::ffff:a.b.c.d), so that the
// allow list and the client table see the same text either way; an IPv6 address as text.
std::string addressText(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return dotted(reinterpret_cast<const sockaddr_in&>(a).sin_addr);
    if (a.ss_family != AF_INET6)
        return {};
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        in_addr v4{};
        std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
        return dotted(v4);
    }
    char buf[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &v6, buf, sizeof buf);
    return buf;
}

int portOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
}

} // namespace

// ---------------------------------------------------------------------------

TZSocket::TZSocket(QObject* owner) : QObject(owner), alive_(std::make_shared<bool>(true)) {
    window_ = std::make_unique<platform::MessageWindow>(
        [this](unsigned msg, platform::WParam w, platform::LParam l) -> platform::LResult {
            TMessage m{msg, w, l, 0};
            WndProc(m);
            return m.Result;
        });
    guard_ = std::make_unique<QTimer>();
    guard_->setSingleShot(true);
    QObject::connect(guard_.get(), &QTimer::timeout, [this] {
        TMessage m{platform::WM_TIMER, static_cast<platform::WParam>(kTimerId), 0, 0};
        WndProc(m);
    });
    reoffer_ = std::make_unique<QTimer>();
    reoffer_->setSingleShot(true);
    QObject::connect(reoffer_.get(), &QTimer::timeout, [this] {
        if (listenNotifier_)
            listenNotifier_->setEnabled(true);
    });
}

TZSocket::~TZSocket() {
    componentState_ |= csDestroying;
    *alive_ = false;
    cancelLookup();
    guard_->stop();
    reoffer_->stop();
    // Sockets this instance created are not left open behind it.
    closeOwnSocket();
    if (ownsListen_)
        closeOwnListenSocket();
    else
        dropListenWatch();
    state_ = zsIdle;
}

void TZSocket::setSocketHandle(TSocket s) {
    if (s == socket_)
        return;
    closeOwnSocket();
    socket_ = s;
    ownsSocket_ = false;
}

void TZSocket::setListenSocketHandle(TSocket s) {
    if (s == listenSocket_)
        return;
    if (ownsListen_)
        closeOwnListenSocket();
    listenSocket_ = s;
    ownsListen_ = false;
}

platform::WindowHandle TZSocket::Handle() const {
    return window_->handle();
}

template <class F, class... A> bool TZSocket::raise(const F& handler, A&&... args) {
    if (!handler)
        return true;
    auto alive = alive_;
    F copy = handler; // the handler may delete this component, and with it `handler`
    copy(std::forward<A>(args)...);
    return *alive;
}

int TZSocket::fail(int err) {
    lastError_ = WinsockErrorFromErrno(err);
    return lastError_;
}

// ---------------------------------------------------------------------------
// Errors

void TZSocket::SocketError(TSocket s, const std::string& context, int error) {
    state_ = zsError;
    const std::string text = SocketErrorText(error);
    if (OnError) {
        raise(OnError, this, error, text, s);
        return;
    }
    platform::ask("Error: TZSocket", context + "\n\r" + text, platform::Buttons::Ok);
}

// ---------------------------------------------------------------------------
// Window procedure

void TZSocket::WndProc(TMessage& m) {
    switch (m.Msg) {
    case platform::WM_TIMER:
        WMTimer(m);
        break;
    case platform::WM_USER:
        WSAsyncSelect(m);
        break;
    case platform::WM_SOCKET_DNS:
        WMNameDNS(m);
        break;
    default:
        m.Result = 0;
        break;
    }
}

void TZSocket::WSAsyncSelect(TMessage& m) {
    const auto s = static_cast<TSocket>(m.WParam);
    // A notification for a socket this component no longer has (posted
    // before it was closed) is dropped.
    if (s == INVALID_SOCKET || (s != socket_ && s != listenSocket_))
        return;
    const unsigned event = SelectEvent(m.LParam);
    const unsigned error = SelectError(m.LParam);
    if (error > 10000) {
        if (event == FD_ACCEPT)
            state_ = zsAcceptFailed;
        lastError_ = static_cast<int>(error);
        SocketError(s, "WSAsyncSelect", static_cast<int>(error));
        return;
    }
    switch (event) {
    case FD_READ: {
        const std::int32_t n = ZPeek(socket_, nullptr, bufferSize_);
        bytesAvailable_ = std::max<std::int32_t>(n, 0);
        if (n > 0)
            raise(OnDataAvailable, this);
        break;
    }
    case FD_WRITE:
        raise(OnOKToWrite, this);
        break;
    case FD_ACCEPT:
        raise(OnConnectionRequest, this);
        break;
    case FD_CONNECT:
        raise(OnConnect, this);
        break;
    case FD_CLOSE:
        raise(OnClose, this);
        break;
    default: // out-of-band data raises nothing
        break;
    }
}

void TZSocket::dispatchSelect(TSocket s, unsigned event, unsigned error) {
    TMessage m{platform::WM_USER, static_cast<platform::WParam>(s), MakeSelectReply(event, error),
               0};
    WndProc(m);
}

// ---------------------------------------------------------------------------
// Readiness -> socket notifications

void TZSocket::watchSocket(bool read) {
    dropSocketWatch();
    using detail::ReadinessWatch;
    readNotifier_ = std::make_unique<ReadinessWatch>(socket_, ReadinessWatch::Kind::Read,
                                                     [this] { onReadReady(); });
    readNotifier_->setEnabled(read);
    writeNotifier_ = std::make_unique<ReadinessWatch>(socket_, ReadinessWatch::Kind::Write,
                                                      [this] { onWriteReady(); });
    peerClosed_ = false;
    ++generation_;
}

void TZSocket::dropSocketWatch() {
    // Deleting a notifier from inside its own activation is safe: the
    // notifier guards its emission.
    if (readNotifier_)
        readNotifier_->setEnabled(false);
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
    readNotifier_.reset();
    writeNotifier_.reset();
    connectPending_ = false;
}

void TZSocket::armRead(TSocket s) {
    if (s == socket_ && readNotifier_ && !peerClosed_ && !connectPending_)
        readNotifier_->setEnabled(true);
}

void TZSocket::armWrite(TSocket s) {
    if (s == socket_ && writeNotifier_)
        writeNotifier_->setEnabled(true);
}

void TZSocket::onReadReady() {
    char probe;
    const ssize_t n = ::recv(socket_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && isWouldBlock(errno))
        return;
    const int err = n < 0 ? errno : 0;
    readNotifier_->setEnabled(false); // until data is received (see ZReceive)
    if (n > 0) {
        dispatchSelect(socket_, FD_READ, 0);
        return;
    }
    // The connection has ended: reported once, nothing follows it.
    peerClosed_ = true;
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
    dispatchSelect(socket_, FD_CLOSE, static_cast<unsigned>(WinsockErrorFromErrno(err)));
}

void TZSocket::onWriteReady() {
    writeNotifier_->setEnabled(false);
    if (!connectPending_) {
        dispatchSelect(socket_, FD_WRITE, 0);
        return;
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(socket_, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
        soError = errno;
    connectPending_ = false;
    blocking_ = Blocking::None;
    ResetTimeout();
    if (soError != 0) {
        peerClosed_ = true;
        dispatchSelect(socket_, FD_CONNECT, static_cast<unsigned>(fail(soError)));
        return;
    }
    readNotifier_->setEnabled(true);
    auto alive = alive_;
    const TSocket s = socket_;
    const unsigned generation = generation_;
    dispatchSelect(s, FD_CONNECT, 0);
    // Unless OnConnect closed this connection (or replaced it).
    if (*alive && socket_ == s && generation_ == generation)
        dispatchSelect(s, FD_WRITE, 0);
}

void TZSocket::onListenReady() {
    listenNotifier_->setEnabled(false);
    const TSocket s = listenSocket_;
    auto alive = alive_;
    offering_ = true;
    acceptedSinceOffer_ = false;
    dispatchSelect(s, FD_ACCEPT, 0);
    if (!*alive)
        return;
    offering_ = false;
    if (!listenNotifier_ || listenSocket_ != s)
        return;
    if (acceptedSinceOffer_)
        listenNotifier_->setEnabled(true);
    else
        reoffer_->start(kReofferMs);
}

void TZSocket::noteAccepted() {
    acceptedSinceOffer_ = true;
    if (!offering_ && listenNotifier_) {
        reoffer_->stop();
        listenNotifier_->setEnabled(true);
    }
}

// ---------------------------------------------------------------------------
// Closing

void TZSocket::closeOwnSocket() {
    dropSocketWatch();
    if (socket_ != INVALID_SOCKET && ownsSocket_)
        ::close(socket_);
    if (ownsSocket_)
        socket_ = INVALID_SOCKET;
    ownsSocket_ = false;
}

void TZSocket::dropListenWatch() {
    reoffer_->stop();
    if (listenNotifier_) {
        listenNotifier_->setEnabled(false);
        listenNotifier_.reset();
        auto& map = listenWatchers();
        auto it = map.find(listenSocket_);
        if (it != map.end() && it->second == this)
            map.erase(it);
    }
}

void TZSocket::closeOwnListenSocket() {
    dropListenWatch();
    if (listenSocket_ != INVALID_SOCKET)
        ::close(listenSocket_);
    listenSocket_ = INVALID_SOCKET;
    ownsListen_ = false;
}

void TZSocket::cancelLookup() {
    lookup_.reset();
    lookupId_ = 0;
}

void TZSocket::ZClose() {
    cancelLookup();
    ResetTimeout();
    blocking_ = Blocking::None;
    dropSocketWatch();
    if (socket_ != INVALID_SOCKET) {
        const TSocket s = socket_;
        socket_ = INVALID_SOCKET;
        ownsSocket_ = false;
        auto alive = alive_;
        if (::close(s) != 0 && errno != EINTR) {
            SocketError(s, "ZClose (closesocket)", fail(errno));
            if (!*alive)
                return;
        }
    }
    bytesAvailable_ = 0;
    state_ = zsIdle;
}

void TZSocket::ZCancelListen() {
    if (listenSocket_ != INVALID_SOCKET) {
        const TSocket s = listenSocket_;
        // The instance watching this socket (this one, or the listening
        // instance whose handle was copied here) stops watching it.
        auto& map = listenWatchers();
        auto it = map.find(s);
        if (it != map.end()) {
            TZSocket* watcher = it->second;
            watcher->dropListenWatch();
            if (watcher != this) {
                watcher->listenSocket_ = INVALID_SOCKET;
                watcher->ownsListen_ = false;
            }
        }
        dropListenWatch();
        listenSocket_ = INVALID_SOCKET;
        ownsListen_ = false;
        ::shutdown(s, SHUT_RDWR);
        auto alive = alive_;
        if (::close(s) != 0 && errno != EINTR) {
            SocketError(s, "ZCancelListen (closesocket)", fail(errno));
            if (!*alive)
                return;
        }
    }
    state_ = zsIdle;
}

// ---------------------------------------------------------------------------
// Connecting

in_port_t TZSocket::servicePort(const std::string& service) const {
    if (const servent* se = ::getservbyname(service.c_str(), "tcp"))
        return static_cast<in_port_t>(se->s_port); // already in network order
    const long v = std::strtol(service.c_str(), nullptr, 10);
    return htons(static_cast<std::uint16_t>(v));
}

void TZSocket::ZConnect() {
    auto alive = alive_;
    state_ = zsConnecting;
    if (remotePort_.empty()) {
        SocketError(0, "ZConnect", ZSOCK_NO_PORT);
        return;
    }
    if (remoteAddr_.empty()) {
        SocketError(0, "ZConnect", ZSOCK_NO_ADDRESS);
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = servicePort(remotePort_);
    if (::inet_aton(remoteAddr_.c_str(), &addr.sin_addr) == 0) {
        // A host name: the blocking name query, run on a worker so that it
        // can be abandoned after Timeout seconds.
        std::shared_ptr<detail::LookupJob> job;
        try {
            job = detail::startLookup(remoteAddr_, detail::currentResolver(), {}, 0);
        } catch (const std::system_error&) {
            SocketError(0, "ZConnect (gethostbyname)", ZSOCK_HOST_UNRESOLVED);
            return;
        }
        SetTimeout();
        const bool finished = job->done.wait(
            timeout_ > 0 ? static_cast<std::uint32_t>(guardMs(timeout_)) : platform::INFINITE_WAIT);
        ResetTimeout();
        if (!finished) {
            blocking_ = Blocking::NameQuery;
            guardExpired();
            if (*alive)
                blocking_ = Blocking::None;
            return;
        }
        HostLookupResult r;
        {
            std::lock_guard lock(job->mutex);
            r = job->result;
        }
        if (r.error != 0) {
            lastError_ = r.error;
            SocketError(0, "ZConnect (gethostbyname)", ZSOCK_HOST_UNRESOLVED);
            return;
        }
        addr.sin_addr = r.address;
    }

    // A socket left from an earlier connection is not leaked.
    closeOwnSocket();
    socket_ = INVALID_SOCKET;
    ownsSocket_ = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SocketError(INVALID_SOCKET, "ZConnect (socket)", fail(errno));
        return;
    }
    socket_ = fd;
    ownsSocket_ = true;
    watchSocket(false);

    SetTimeout();
    blocking_ = Blocking::Connect;
    connectPending_ = true;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS) {
        const int err = errno;
        connectPending_ = false;
        blocking_ = Blocking::None;
        ResetTimeout();
        if (isNetworkConnectFailure(err)) {
            // Reported as the connect notification, after ZConnect returns.
            peerClosed_ = true;
            window_->post(platform::WM_USER, static_cast<platform::WParam>(fd),
                          MakeSelectReply(FD_CONNECT, static_cast<unsigned>(fail(err))));
        } else {
            SocketError(fd, "ZConnect (connect)", fail(err));
            return;
        }
    } else {
        // Completion (or an immediate success) shows as writability.
        writeNotifier_->setEnabled(true);
    }
    state_ = zsConnected;
}

// ---------------------------------------------------------------------------
// Listening and accepting

void TZSocket::ZListen() {
    if (localPort_.empty()) {
        SocketError(socket_, "ZListen (NULL port)", ZSOCK_NO_PORT);
        return;
    }
    // Every IPv4 address unless the limit names one; a numeric IPv6 limit listens there ("::":
    // every address of both kinds).
    sockaddr_storage storage{};
    socklen_t addrLength = sizeof(sockaddr_in);
    in6_addr limit6{};
    if (!limitAddr_.empty() && ::inet_pton(AF_INET6, limitAddr_.c_str(), &limit6) == 1) {
        auto& addr6 = reinterpret_cast<sockaddr_in6&>(storage);
        addr6.sin6_family = AF_INET6;
        addr6.sin6_addr = limit6;
        addr6.sin6_port = servicePort(localPort_);
        addrLength = sizeof addr6;
    } else {
        auto& addr = reinterpret_cast<sockaddr_in&>(storage);
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        if (!limitAddr_.empty()) {
            in_addr limit{};
            if (::inet_aton(limitAddr_.c_str(), &limit) != 0)
                addr.sin_addr = limit;
        }
        addr.sin_port = servicePort(localPort_);
    }

    if (ownsListen_)
        closeOwnListenSocket();
    else
        dropListenWatch();
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SocketError(INVALID_SOCKET, "ZListen (socket)", fail(errno));
        return;
    }
    listenSocket_ = fd;
    ownsListen_ = true;
    // As on Windows, connections of an earlier run still in TIME_WAIT do not
    // keep the port from being listened on again (a port that another socket
    // listens on still fails with "Address already in use").
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (storage.ss_family == AF_INET6) {
        const int no = 0; // "::" takes IPv4 clients too, whatever the system's default
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    }
    // A failed step ends the sequence: going on would listen on a port the
    // system picked, or report follow-on errors about the same failure.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), addrLength) != 0) {
        SocketError(fd, "ZListen (bind)", fail(errno));
        return;
    }
    if (::listen(fd, listenBacklog_) != 0) {
        SocketError(fd, "ZListen (listen)", fail(errno));
        return;
    }
    listenNotifier_ = std::make_unique<detail::ReadinessWatch>(
        fd, detail::ReadinessWatch::Kind::Read, [this] { onListenReady(); });
    listenNotifier_->setEnabled(true);
    listenWatchers()[fd] = this;
    state_ = zsListening;
}

TSocket TZSocket::ZAccept() {
    state_ = zsAccepting;
    closeOwnSocket();
    socket_ = INVALID_SOCKET;
    ownsSocket_ = false;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(listenSocket_, reinterpret_cast<sockaddr*>(&peer), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        SocketError(INVALID_SOCKET, "ZAccept", fail(errno));
        return socket_;
    }
    socket_ = fd;
    ownsSocket_ = true;
    auto it = listenWatchers().find(listenSocket_);
    if (it != listenWatchers().end())
        it->second->noteAccepted();
    watchSocket(true);
    // The accepted socket is writable: one write notification, after the
    // owner has finished setting the new connection up.
    window_->post(platform::WM_USER, static_cast<platform::WParam>(fd),
                  MakeSelectReply(FD_WRITE, 0));
    state_ = zsConnected;
    return socket_;
}

// ---------------------------------------------------------------------------
// Sending and receiving

std::int32_t TZSocket::sendImpl(TSocket s, const void* data, std::int32_t length, int flags,
                                const char* context) {
    if (s == INVALID_SOCKET)
        return 0;
    if (length < 0) {
        lastError_ = WSAEINVAL;
        SocketError(socket_, context, WSAEINVAL);
        return SOCKET_ERROR;
    }
    const auto size = static_cast<size_t>(length);
    const ssize_t n = SendSystemCall ? SendSystemCall(s, data, size, flags | MSG_NOSIGNAL)
                                     : ::send(s, data, size, flags | MSG_NOSIGNAL);
    if (n < 0) {
        const int e = errno;
        if (isWouldBlock(e))
            armWrite(s); // room will be announced by a write notification
        SocketError(socket_, context, fail(e));
        return SOCKET_ERROR;
    }
    const auto sent = static_cast<std::int32_t>(n);
    if (sent < length)
        armWrite(s);
    else
        raise(OnSendComplete, this);
    return sent;
}

std::int32_t TZSocket::ZSend(TSocket s, const void* data, std::int32_t length) {
    return sendImpl(s, data, length, 0, "ZSend (send)");
}

std::int32_t TZSocket::ZSendUrgent(TSocket s, const void* data, std::int32_t length) {
    return sendImpl(s, data, length, MSG_OOB, "ZSend (send)");
}

void TZSocket::SetText(const std::string& text) {
    const std::string bytes(text.c_str()); // up to the first NUL
    sendImpl(socket_, bytes.data(), static_cast<std::int32_t>(bytes.size()), 0, "SetText (send)");
}

std::int32_t TZSocket::ZReceive(TSocket s, void* buffer, std::int32_t size) {
    size = std::clamp<std::int32_t>(size, 0, std::max<std::int32_t>(bufferSize_, 0));
    if (s == INVALID_SOCKET)
        return -1;
    const ssize_t n = ::recv(s, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n > 0)
        bytesAvailable_ = std::max<std::int32_t>(0, bytesAvailable_ - static_cast<std::int32_t>(n));
    if (n < 0) {
        const int e = errno;
        fail(e);
        if (!isWouldBlock(e)) {
            // The connection failed; this report is its only one.
            if (s == socket_)
                peerClosed_ = true;
            auto alive = alive_;
            SocketError(socket_, "ZReceive", lastError_);
            if (!*alive)
                return -1;
        }
    }
    armRead(s);
    return static_cast<std::int32_t>(n);
}

std::int32_t TZSocket::ZReceiveUrgent(TSocket s, void* buffer, std::int32_t size) {
    size = std::clamp<std::int32_t>(size, 0, std::max<std::int32_t>(bufferSize_, 0));
    if (s == INVALID_SOCKET)
        return -1;
    const ssize_t n = ::recv(s, buffer, static_cast<size_t>(size), MSG_OOB | MSG_DONTWAIT);
    bytesAvailable_ = 0;
    if (n < 0) {
        const int e = errno;
        fail(e);
        if (!isWouldBlock(e))
            SocketError(socket_, "ZReceiveUrgent", lastError_);
    }
    return static_cast<std::int32_t>(n);
}

std::int32_t TZSocket::ZPeek(TSocket, void* buffer, std::int32_t size) {
    size = std::clamp<std::int32_t>(size, 0, std::max<std::int32_t>(bufferSize_, 0));
    if (socket_ == INVALID_SOCKET)
        return -1;
    if (!buffer) {
        scratch_.resize(static_cast<size_t>(size));
        buffer = scratch_.data();
    }
    const ssize_t n = ::recv(socket_, buffer, static_cast<size_t>(size), MSG_PEEK | MSG_DONTWAIT);
    if (n < 0)
        fail(errno);
    return static_cast<std::int32_t>(n);
}

std::string TZSocket::GetText() {
    if (socket_ == INVALID_SOCKET) {
        bytesAvailable_ = 0;
        return {};
    }
    const std::int32_t size = std::max<std::int32_t>(bufferSize_, 0);
    std::vector<char> buf(static_cast<size_t>(size) + 1, '\0');
    const ssize_t n = ::recv(socket_, buf.data(), static_cast<size_t>(size), MSG_DONTWAIT);
    if (n > 0)
        bytesAvailable_ = std::max<std::int32_t>(0, bytesAvailable_ - static_cast<std::int32_t>(n));
    else if (n < 0)
        fail(errno);
    lastText_ = n > 0 ? std::string(buf.data()) : std::string();
    armRead(socket_);
    return lastText_;
}

// ---------------------------------------------------------------------------
// Name look-up

void TZSocket::GetRemoteName(const std::string& name) {
    if (name.empty()) {
        SocketError(socket_, "GetRemoteName: Invalid Name", lastError_);
        return;
    }
    SetTimeout();
    cancelLookup(); // a newer request replaces an outstanding one
    state_ = zsLookingUp;
    static platform::WParam nextId = 0;
    const platform::WParam id = ++nextId;
    try {
        lookup_ = detail::startLookup(name, detail::currentResolver(), window_->handle(), id);
        lookupId_ = id;
    } catch (const std::system_error& e) {
        ResetTimeout();
        lastError_ = WinsockErrorFromErrno(e.code().value());
        SocketError(socket_, "GetRemoteName", lastError_);
    }
}

void TZSocket::WMNameDNS(TMessage& m) {
    if (!lookup_ || m.WParam != lookupId_)
        return; // cancelled or replaced
    ResetTimeout();
    const std::shared_ptr<detail::LookupJob> job = std::move(lookup_);
    lookupId_ = 0;
    HostLookupResult r;
    {
        std::lock_guard lock(job->mutex);
        r = job->result;
    }
    const auto error = static_cast<int>(SelectError(m.LParam));
    lastError_ = error;
    if (error == 0) {
        remoteAddr_ = dotted(r.address);
        state_ = zsNameResolved;
        raise(OnNameResolved, this);
    } else {
        raise(OnNameLookupFailed, this);
    }
}

int TZSocket::ZAsyncCancel() {
    ResetTimeout();
    const bool outstanding = lookup_ != nullptr;
    cancelLookup();
    state_ = zsLookupCancelled;
    if (!outstanding) {
        lastError_ = WSAEINVAL;
        return SOCKET_ERROR;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Time-out guard

void TZSocket::SetTimeout() {
    if (timeout_ > 0)
        guard_->start(guardMs(timeout_));
}

void TZSocket::ResetTimeout() {
    guard_->stop();
}

void TZSocket::WMTimer(TMessage& m) {
    if (m.WParam != static_cast<platform::WParam>(kTimerId))
        return;
    guard_->stop();
    guardExpired();
}

void TZSocket::guardExpired() {
    if (OnTimeout) {
        raise(OnTimeout, this);
        return;
    }
    switch (blocking_) {
    case Blocking::Connect:
        // Abandon the connection attempt; the socket stays until ZClose.
        blocking_ = Blocking::None;
        dropSocketWatch();
        if (socket_ != INVALID_SOCKET) {
            sockaddr unspec{};
            unspec.sa_family = AF_UNSPEC;
            ::connect(socket_, &unspec, sizeof unspec);
        }
        lastError_ = ZSOCK_TIMED_OUT;
        SocketError(socket_, "WMTimer", ZSOCK_TIMED_OUT);
        break;
    case Blocking::NameQuery:
        blocking_ = Blocking::None;
        lastError_ = ZSOCK_TIMED_OUT;
        SocketError(socket_, "WMTimer", ZSOCK_TIMED_OUT);
        break;
    case Blocking::None:
        break;
    }
}

// ---------------------------------------------------------------------------
// Addresses and options

int TZSocket::GetRemotePort(TSocket s) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        fail(errno);
        return 0;
    }
    return portOf(a);
}

std::string TZSocket::GetRemoteAddr(TSocket s) {
    sockaddr_storage a{};
    a.ss_family = AF_INET;
    socklen_t len = sizeof a;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        fail(errno);
    return addressText(a);
}

std::string TZSocket::GetPeerAddr() const {
    if (socket_ == INVALID_SOCKET)
        return {};
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return {};
    return addressText(a);
}

std::string TZSocket::GetPeerPort() const {
    if (socket_ == INVALID_SOCKET)
        return "0";
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return "0";
    return std::to_string(portOf(a));
}

std::string TZSocket::GetLocalHostName() const {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    std::string s(name);
    if (s.size() > 128)
        s.resize(128);
    return s;
}

std::string TZSocket::GetLocalAddr() const {
    const std::string host = GetLocalHostName();
    if (host.empty())
        return "0.0.0.0";
    const HostLookupResult r = SystemResolveHost(host);
    return r.error == 0 ? dotted(r.address) : std::string("0.0.0.0");
}

int TZSocket::SetSocketOption(TSocket s, int on, int seconds) {
    linger l{};
    l.l_onoff = static_cast<std::uint16_t>(on);
    l.l_linger = static_cast<std::uint16_t>(seconds);
    if (::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
        fail(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

int TZSocket::GetSocketOption(TSocket s, int level, int option, void* value, socklen_t* length) {
    if (::getsockopt(s, level, option, value, length) != 0) {
        fail(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

int TZSocket::IOCtl(TSocket s, unsigned long command, unsigned long* argument) {
    int arg = argument ? static_cast<int>(*argument) : 0;
    if (::ioctl(s, command, &arg) != 0) {
        fail(errno);
        return SOCKET_ERROR;
    }
    if (argument)
        *argument = static_cast<unsigned long>(static_cast<unsigned>(arg));
    return 0;
}

int TZSocket::EnableKeepAlive(TSocket s, int idleSeconds, int intervalSeconds, int probes) {
    const int on = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) != 0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) !=
            0 ||
        ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) != 0) {
        fail(errno);
        return SOCKET_ERROR;
    }
    return 0;
}

} // namespace transport
