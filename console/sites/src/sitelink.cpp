// The network link of a site: the socket's events, the link and its queue, the frame
// assembler and the handling of the frames that come over the link.
#include "sitelink.h"

#include "dfproto/aor.h"
#include "dfproto/bcd.h"
#include "dfproto/bearing.h"
#include "dfproto/firmware.h"
#include "dfproto/replies.h"
#include "platform/prompts.h"
#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

namespace sites {

namespace texts {
constexpr const char* kNetworkErrorCaption = "Network Error";
constexpr const char* kSiteErrorCaption = "Site Error";
constexpr const char* kResponseErrorCaption = "DF Response Error";
constexpr const char* kFirmwareCaption = "DF Error";
constexpr const char* kFirmwareDisabledText =
    "Your DF firmware does not support the AOR 5000 receiver.\rContact the factory for a "
    "firmware upgrade.\rThis site will be disabled";
} // namespace texts

// ---- TSite::Link -----------------------------------------------------------------------------

TSite::Link::Link(platform::WindowHandle window) : window_(std::move(window)) {
    timeout_.setSingleShot(true);
    QObject::connect(&timeout_, &QTimer::timeout, [this] { Finished(inFlight_); });
}

void TSite::Link::RequestSendLocked() {
    if (!started_ || !resumed_ || sendRequested_ || inFlight_ || queue_.empty() ||
        queue_.front()->Sent)
        return;
    // Posted, not sent: the command may be pushed from inside a handler of the site, or from
    // another thread.
    sendRequested_ = window_.post(kLinkSendMessage);
}

void TSite::Link::Push(std::unique_ptr<TSerialCommand> command) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(command));
    RequestSendLocked();
}

bool TSite::Link::TakeSendRequest() {
    std::lock_guard lock(mutex_);
    const bool requested = sendRequested_ && started_;
    sendRequested_ = false;
    return requested;
}

TSerialCommand* TSite::Link::UnsentHead() {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || queue_.front()->Sent)
        return nullptr;
    return queue_.front().get();
}

void TSite::Link::Sent(TSerialCommand* command, bool written) {
    std::lock_guard lock(mutex_);
    const bool head = command && !queue_.empty() && queue_.front().get() == command;
    if (head && written && started_) {
        command->Sent = true;
        inFlight_ = command;
        timeout_.start(static_cast<int>(command->TimeOut));
        return;
    }
    if (head && !written)
        queue_.pop_front(); // nothing went out: dropped
    RequestSendLocked();
}

bool TSite::Link::AnswerHead(std::span<const std::uint8_t> payload) {
    {
        std::lock_guard lock(mutex_);
        if (!inFlight_ || queue_.empty() || queue_.front().get() != inFlight_ || inFlight_->GotIt ||
            !dfproto::MatchesReplyKey(payload, inFlight_->ReplyCode))
            return false;
        inFlight_->GotIt = true;
        inFlight_->ReplyEvent.set();
    }
    Finished(inFlight_);
    return true;
}

void TSite::Link::Finished(TSerialCommand* command) {
    timeout_.stop();
    std::lock_guard lock(mutex_);
    if (!command || command != inFlight_)
        return;
    inFlight_ = nullptr;
    if (!queue_.empty() && queue_.front().get() == command)
        queue_.pop_front();
    RequestSendLocked();
}

void TSite::Link::DropUnsent() {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [](const auto& c) { return !c->Sent; });
}

void TSite::Link::DropAll() {
    timeout_.stop();
    std::lock_guard lock(mutex_);
    inFlight_ = nullptr;
    queue_.clear();
}

std::size_t TSite::Link::Count() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void TSite::Link::Start() {
    Stop();
    ++generation_;
    std::lock_guard lock(mutex_);
    started_ = true;
    resumed_ = false;
    sendRequested_ = false;
}

void TSite::Link::Resume() {
    std::lock_guard lock(mutex_);
    resumed_ = true;
    RequestSendLocked();
}

void TSite::Link::ReleaseSuspended() {
    std::lock_guard lock(mutex_);
    resumed_ = false;
}

void TSite::Link::Stop() {
    timeout_.stop();
    std::lock_guard lock(mutex_);
    if (!started_)
        return;
    ++generation_;
    started_ = false;
    resumed_ = false;
    sendRequested_ = false;
    // A command sent and not answered stays queued until the link's queue is dropped; nobody
    // waits for its answer any longer.
    inFlight_ = nullptr;
}

bool TSite::Link::Running() const {
    std::lock_guard lock(mutex_);
    return started_ && resumed_;
}

bool TSite::Link::Started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

// ---- TSite: the network operations ----------------------------------------------------------

std::string TSite::IPAddress() const {
    if (link_ && link_->socket && !link_->socket->RemoteAddr().empty())
        return link_->socket->RemoteAddr();
    return ipAddress_;
}

void TSite::SetIPAddress(std::string address) {
    ipAddress_ = std::move(address);
    if (link_ && link_->socket)
        link_->socket->setRemoteAddr(ipAddress_);
}

std::string TSite::IPPort() const {
    if (link_ && link_->socket && !link_->socket->RemotePort().empty())
        return link_->socket->RemotePort();
    return ipPort_;
}

void TSite::SetIPPort(std::string port) {
    ipPort_ = std::move(port);
    if (link_ && link_->socket)
        link_->socket->setRemotePort(ipPort_);
}

transport::TZSocket* TSite::Socket() const {
    return link_ ? link_->socket.get() : nullptr;
}

std::size_t TSite::QueuedCount() const {
    return link_ ? link_->Count() : 0;
}

bool TSite::LinkRunning() const {
    return link_ && link_->Running();
}

namespace {

std::unique_ptr<transport::TZSocket> MakeSocket(const std::string& address,
                                                const std::string& port) {
    auto s = std::make_unique<transport::TZSocket>();
    s->setTimeoutSeconds(kLinkTimeoutSeconds);
    if (!address.empty())
        s->setRemoteAddr(address);
    if (!port.empty())
        s->setRemotePort(port);
    return s;
}

} // namespace

void TSite::SetNetworkEnabled(bool on) {
    ipEnabled_ = on;
    if (on) {
        if (!link_)
            link_ = std::make_unique<Link>(window_.handle());
        if (!link_->socket) {
            link_->socket = MakeSocket(ipAddress_, ipPort_);
            BindSocket();
        }
        return;
    }
    if (!link_)
        return;
    // The socket's values stay the site's once the socket is gone.
    ipAddress_ = IPAddress();
    ipPort_ = IPPort();
    link_->Stop();
    link_.reset();
}

void TSite::BindSocket() {
    transport::TZSocket& s = *link_->socket;
    s.OnConnect = [this](transport::TZSocket*) { OnConnect(); };
    s.OnClose = [this](transport::TZSocket*) { OnClose(); };
    s.OnDataAvailable = [this](transport::TZSocket*) { OnDataAvailable(); };
    s.OnError = [this](transport::TZSocket*, int error, const std::string& text,
                       transport::TSocket) { OnError(error, text); };
    s.OnTimeout = [this](transport::TZSocket*) { OnTimeout(); };
    s.OnNameResolved = [this](transport::TZSocket*) { OnNameResolved(); };
    // A look-up that fails is answered like one that takes too long: the user is asked
    // whether to try again, instead of the site waiting for a connection that never starts.
    s.OnNameLookupFailed = [this](transport::TZSocket*) { OnTimeout(); };
}

void TSite::ConnectLink() {
    if (!link_ || !link_->socket || link_->socket->State() != transport::zsIdle)
        return;
    if (urlEnabled_) {
        link_->socket->GetRemoteName(url_);
        return;
    }
    StartLink();
}

void TSite::OnNameResolved() {
    if (!link_ || !link_->socket)
        return;
    ipAddress_ = link_->socket->RemoteAddr();
    StartLink();
}

void TSite::StartLink() {
    link_->Start();
    link_->socket->setRemoteAddr(ipAddress_);
    link_->socket->setRemotePort(ipPort_);
    link_->socket->ZConnect();
    PostMain(platform::WM_NO_BEARING);
}

void TSite::CloseLink() {
    if (retryTimer_)
        retryTimer_->stop();
    if (!link_)
        return;
    if (link_->socket && link_->socket->State() > transport::zsIdle)
        link_->socket->ZClose();
    link_->Stop();
    link_->DropAll();
    link_->framer.reset();
}

bool TSite::QueueNetworkCommand(const TSerialCommand& command) {
    if (!link_ || !link_->socket || link_->socket->State() != transport::zsConnected)
        return false;
    auto copy = command.Clone(); // a copy starts with Sent and GotIt clear
    link_->Push(std::move(copy));
    return true;
}

void TSite::OnConnect() {
    if (!link_)
        return;
    if (retryDelayMs_ != 0) {
        retryDelayMs_ = 0;
        retryFresh_ = false;
        if (retryTimer_)
            retryTimer_->stop();
        TellLinkState("network link back");
    }
    link_->Resume();
    MarkUp();
}

void TSite::RetryLater(bool freshSocket) {
    if (!link_)
        return;
    MarkDown();
    retryFresh_ = retryFresh_ || freshSocket;
    if (retryTimer_ && retryTimer_->isActive())
        return; // an attempt is due already
    const bool first = retryDelayMs_ == 0;
    retryDelayMs_ = first ? kRetryFirstMs : std::min(2 * retryDelayMs_, kRetryMaxMs);
    TellLinkState(std::string(first ? "network link lost" : "network link still down") +
                  ", trying again in " + std::to_string(retryDelayMs_ / 1000) + " s");
    if (!retryTimer_) {
        retryTimer_ = std::make_unique<QTimer>();
        retryTimer_->setSingleShot(true);
        QObject::connect(retryTimer_.get(), &QTimer::timeout, [this] {
            const bool fresh = retryFresh_;
            retryFresh_ = false;
            Reconnect(fresh);
        });
    }
    retryTimer_->start(retryDelayMs_);
}

void TSite::TellLinkState(const std::string& text) const {
    std::fprintf(stderr, "%s: %s: %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                 name_.c_str(), text.c_str());
    if (services_ && services_->WriteEvent)
        services_->WriteEvent(name_ + ": " + text + "\r\n");
}

void TSite::SendNextCommand() {
    if (!link_ || !link_->TakeSendRequest())
        return;
    TSerialCommand* command = link_->UnsentHead();
    transport::TZSocket* s = link_->socket.get();
    if (s && s->State() == transport::zsConnected) {
        bool written = false;
        if (command) {
            const auto frame = command->Frame();
            const dfproto::Bytes bytes(frame.begin(), frame.end());
            const unsigned generation = link_->Generation();
            const std::int32_t n =
                s->ZSend(s->SocketHandle(), bytes.data(), static_cast<std::int32_t>(bytes.size()));
            written = n > 0;
            if (services_ && services_->CommView)
                services_->CommView->LogSent(bytes);
            // A send that failed is reported by the socket (OnError) before ZSend returns; the
            // answer to that question may have closed the link or started it again, and the
            // command with it is gone.
            if (!link_ || link_->Generation() != generation)
                return;
        }
        link_->Sent(command, written);
        return;
    }
    link_->ReleaseSuspended();
    LinkFailed();
}

void TSite::LinkFailed() {
    if (platform::nobodyAnswers()) {
        if (link_)
            link_->DropUnsent();
        RetryLater(true);
        return;
    }
    const auto answer = platform::ask(texts::kNetworkErrorCaption,
                                      "The network connection to " + name_ +
                                          " has failed.\r\nWould you like to try to reconnect",
                                      platform::Buttons::YesNo, platform::Icon::Question);
    if (!link_)
        return;
    if (answer != platform::Answer::Yes) {
        MarkDown();
        link_->DropUnsent();
        return;
    }
    Reconnect(true);
}

void TSite::Reconnect(bool freshSocket) {
    if (!link_)
        return;
    CloseLink();
    if (freshSocket && link_->socket) {
        const std::string address = link_->socket->RemoteAddr();
        const std::string port = link_->socket->RemotePort();
        // The old socket may be the one whose event is running: it goes once the event
        // loop is back, not under its own feet.
        transport::TZSocket* old = link_->socket.release();
        old->OnConnect = nullptr;
        old->OnClose = nullptr;
        old->OnDataAvailable = nullptr;
        old->OnError = nullptr;
        old->OnTimeout = nullptr;
        old->OnNameResolved = nullptr;
        old->OnNameLookupFailed = nullptr;
        old->deleteLater();
        link_->socket = MakeSocket(address, port);
        BindSocket();
    }
    ConnectLink();
}

void TSite::OnClose() {
    if (platform::nobodyAnswers()) {
        RetryLater(false);
        return;
    }
    const auto answer = platform::ask(texts::kSiteErrorCaption,
                                      "The server at " + name_ +
                                          " has closed the connection.\n\rWould you like to "
                                          "attempt to reconnect",
                                      platform::Buttons::YesNo, platform::Icon::Question);
    if (answer == platform::Answer::Yes)
        Reconnect(false);
    else
        MarkDown();
}

void TSite::OnError(int, const std::string& text) {
    if (platform::nobodyAnswers()) {
        RetryLater(false);
        return;
    }
    const auto answer = platform::ask(texts::kResponseErrorCaption,
                                      "A network error occured at " + name_ + ".\r\n" + text +
                                          ".  Attempt to reconnect?",
                                      platform::Buttons::YesNo, platform::Icon::Question);
    if (answer == platform::Answer::Yes)
        Reconnect(false);
    else
        MarkDown();
}

void TSite::OnTimeout() {
    if (platform::nobodyAnswers()) {
        RetryLater(false);
        return;
    }
    const auto answer = platform::ask(texts::kSiteErrorCaption,
                                      "Unable to resolve URL " + url_ + "at Site " + name_ +
                                          ".\n\rWould you like to try again",
                                      platform::Buttons::YesNo, platform::Icon::Question);
    if (answer == platform::Answer::Yes)
        Reconnect(false);
    else
        MarkDown();
}

void TSite::OnDataAvailable() {
    if (!link_ || !link_->socket)
        return;
    // Bytes that trickle in gather for a moment (no further notification comes until the
    // read); after a read that filled the buffer more is waiting, and it is read at once.
    if (services_ && services_->OnDataWaiting && !lastReadFull_) {
        waitingSocket_ = link_->socket.get();
        services_->OnDataWaiting(*this);
        return;
    }
    ReadLink();
}

bool TSite::ReadWaiting() {
    const void* socket = std::exchange(waitingSocket_, nullptr);
    if (!socket)
        return false;
    if (link_ && link_->socket && link_->socket.get() == socket)
        ReadLink();
    return true;
}

void TSite::ReadLink() {
    std::array<std::uint8_t, kLinkReadSize> buffer{};
    transport::TZSocket* s = link_->socket.get();
    const std::int32_t n = s->ZReceive(s->SocketHandle(), buffer.data(), kLinkReadSize);
    lastReadFull_ = n == kLinkReadSize;
    if (n <= 0)
        return;
    // Frames are taken out first and handled afterwards: a handler may ask the user and close
    // the link meanwhile.
    const auto frames = link_->framer.feed(buffer.data(), static_cast<std::size_t>(n));
    for (const auto& frame : frames)
        HandleNetworkFrame(frame);
}

void TSite::HandleNetworkFrame(const dfproto::Bytes& frame) {
    if (frame.empty())
        return;
    const std::span<const std::uint8_t> payload(frame.data() + 1, frame.size() - 1);
    if (link_)
        link_->AnswerHead(payload);
    if (IsDown())
        StatusBarChanged();
    if (services_ && services_->CommView)
        services_->CommView->LogReceived(frame);

    if (frame[0] == dfAddress_) {
        const std::size_t len = frame.size();
        const std::uint8_t code = len > 1 ? frame[1] : 0;
        if (len == 5 && code == 'P') {
            lastPanel_ = frame;
            PostMain(platform::WM_DF_PANEL);
        } else if (len == 7 && code == 'H') {
            hwVersion_.assign(frame.begin() + 1, frame.end());
        } else if (len == 6 && code == 'S') {
            swVersion_.assign(frame.begin() + 2, frame.end());
            if (!FirmwareSupportsReceiver()) {
                platform::ask(texts::kFirmwareCaption, texts::kFirmwareDisabledText,
                              platform::Buttons::Ok, platform::Icon::Error);
                enabled_ = false;
            } else if (dfproto::ParseFirmwareVersion(swVersion_) >= 423 && services_ &&
                       services_->OnRequestParameters) {
                services_->OnRequestParameters(*this);
            }
        } else if (len == 3) {
            if (const auto b = dfproto::DecodeBearing(frame[1], frame[2])) {
                bearing_ = b->degrees;
                signal_ = b->signal;
                noBearing_ = false;
                PostMain(platform::WM_NEW_BEARING);
            }
        } else if (len == 7 && code == 'R') {
            lastParams_ = frame;
            PostMain(platform::WM_DF_PARAMS);
        }
        return;
    }

    std::optional<std::uint64_t> hz;
    if (frame.size() == 7 && frame[1] == 0x03) {
        hz = dfproto::DecodeFrequency(std::span<const std::uint8_t>(frame.data() + 2, 5));
    } else {
        const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
        hz = dfproto::aor::ParseStateAnswer(text);
    }
    if (!hz)
        return;
    SetFrequencyConfirmed(true);
    lastFrequency_ = frame;
    lastFrequencyHz_ = *hz;
    PostMain(platform::WM_RX_FREQUENCY);
}

} // namespace sites
