#include "server/servercore.h"

#include "platform/cp1252.h"
#include "platform/inifile.h"
#include "platform/portmap.h"
#include "platform/programhome.h"
#include "platform/prompts.h"
#include "platform/tickcount.h"
#include "server/localaddress.h"

#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace server {

using transport::TZSocket;

namespace {
constexpr int kCalOnIndex = 0, kSwVersionIndex = 1, kAutoOnIndex = 2, kAorRxIndex = 3,
              kIcomRxIndex = 4;
constexpr int kFirstPauseMs = 200;
constexpr int kReceiverPortPauseMs = 300;
constexpr unsigned long kStopPauseMs = 200;
constexpr unsigned long kAfterCloseMs = 100;
constexpr int kSweepMs = 250;

// Texts are Windows-1252 (site names, device replies); the line is for a person.
void line(FILE* to, const std::string& text) {
    std::fprintf(to, "AzimarkServer: %s\n", platform::cp1252ToLocale(text).c_str());
    std::fflush(to);
}

// "2 s", "0.2 s".
std::string seconds(int ms) {
    char b[32];
    if (ms % 1000 == 0)
        std::snprintf(b, sizeof b, "%d s", ms / 1000);
    else
        std::snprintf(b, sizeof b, "%.1f s", ms / 1000.0);
    return b;
}

std::string hex2(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Checks one TCP port's settings ([section] PORT, LISTEN and ALLOW) and sets the listening
// socket up with them; why they cannot be used otherwise. Every port the server listens on
// goes through here.
// What a listening port needs, checked and set on its socket before anything is touched: the
// port number, the listening address ([<section>] LISTEN: IPv4, IPv6 or a host name, resolved
// into `address`) and the allow-list. The reason it cannot listen, or nothing.
std::optional<std::string> PrepareListener(TZSocket& socket, const std::string& section,
                                           const std::string& port, const std::string& listen,
                                           const std::string& allow, AccessList& access,
                                           std::string* address = nullptr) {
    socket.setLocalPort(port);
    socket.setListenBacklog(kListenBacklog);
    const int portNumber = settingNumber(port, 0);
    if (portNumber < 1 || portNumber > 65535)
        return "the port is not a number from 1 to 65535";
    const std::optional<std::string> listenAddress = ListeningAddress(listen);
    if (!listenAddress)
        return "the listening address \"" + listen + "\" ([" + section +
               "] LISTEN) is not an IPv4 or IPv6 address nor a known host name";
    std::string badEntry;
    const auto parsed = AccessList::parse(allow, &badEntry);
    if (!parsed)
        return "the allow-list entry \"" + badEntry + "\" ([" + section +
               "] ALLOW) is not an IPv4 address or network";
    access = *parsed;
    socket.setLimitAddr(*listenAddress);
    if (address)
        *address = *listenAddress;
    return std::nullopt;
}

// The TCP port a listening socket is bound to, "" when it has none; `address` gets the one
// address it listens on (nothing for every address).
std::string BoundPort(const TZSocket& socket, std::string* address = nullptr) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(socket.ListenSocketHandle(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        if (address && !IN6_IS_ADDR_UNSPECIFIED(&v6.sin6_addr) &&
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text))
            *address = text;
        return std::to_string(ntohs(v6.sin6_port));
    }
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    if (address && v4.sin_addr.s_addr != htonl(INADDR_ANY) &&
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text))
        *address = text;
    return std::to_string(ntohs(v4.sin_port));
}
} // namespace

std::string texts::ListenText(const std::string& port, const std::string& reason) {
    return "The server cannot listen for clients on TCP port " + port + ".\n" + reason;
}

TServerCore::TServerCore(QObject* parent)
    : QObject(parent), serCom_(this), zSocket1_(this), refuser_(this), rig_(this) {
    setObjectName("ServerCore");
    retryTimer_.setObjectName("RetryTimer");
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, [this] { RetryNow(); });
    sweepTimer_.setInterval(kSweepMs);
    connect(&sweepTimer_, &QTimer::timeout, this, [this] { SweepFramers(); });
    refuser_.setObjectName("RefusedClient");
    refuser_.OnError = [](TZSocket*, int, const std::string&, transport::TSocket) {};
    rxTimer_.setObjectName("RXTimer");
    rxTimer_.setInterval(kReceiverPollMs);
    connect(&rxTimer_, &QTimer::timeout, this, [this] { RXTimerTimer(); });

    serCom_.OnDataAvailable = [this](transport::TZComm* s) { ReadComData(s); };
    serCom_.OnReadFailure = [this](TServCom*, int error) { SerialFailed(error); };
    serCom_.OnDeviceLost = [this](TServCom*) { SerialFailed(ENODEV); };

    zSocket1_.OnConnectionRequest = [this](TZSocket* s) { ZSocket1ConnectionRequest(s); };
    zSocket1_.OnError = [this](TZSocket* s, int e, const std::string& t, transport::TSocket h) {
        ZSocket1Error(s, e, t, h);
    };

    // A hamlib client's request waits for the receiver as the frequency query does; its
    // answer, or its time-out, goes back to the client that asked.
    rigRequest_.TimeOut = kFreqReplyWaitMs;
    rigRequest_.OnTimeOut = [this](TSerialCommand* c) { rig_.TimedOut(c->Tag); };
    rig_.NewTag = [this] { return nextClientId_++; };
    rig_.PrepareClient = [this](TZSocket& s) { PrepareClient(s); };
    rig_.Submit = [this](int tag, const rigctl::Action& a) {
        if (!serving_ || !rigRequest_.SetFrame(a.frame))
            return false;
        rigRequest_.ReplyCode = a.replyKey;
        rigRequest_.Tag = tag;
        return serCom_.SendRelay(&rigRequest_);
    };
    relay_.TimeOut = kRelayReplyWaitMs;
    freq_.TimeOut = kFreqReplyWaitMs;
    freq_.Tag = kFrequencyQueryTag;
    rows_.assign(kInitialTableRows, ConnectionRow{});
    rows_[0] = {"#", "Status", "IP Address"};
    version_ = 0;
}

TServerCore::~TServerCore() {
    if (serving_) {
        ++generation_;
        serCom_.CloseConnection();
    }
    for (auto& s : slots_)
        if (s.socket)
            s.socket->ZClose();
    refuser_.ZClose();
    zSocket1_.ZCancelListen();
}

QString TServerCore::SettingsPath() const {
    return platform::besideProgram(kSettingsFileName);
}

void TServerCore::Changed() {
    if (OnViewChanged)
        OnViewChanged();
}

// ---- start-up -------------------------------------------------------------------------

void TServerCore::FormCreate() {
    const platform::IniFile ini(SettingsPath().toStdString());
    fields_ = ServerSettings::read(ini);
    dfAddress_ = DfAddressFromIndex(fields_.dfAddressIndex());
    receiver_ = ReceiverFromIndex(fields_.receiverIndex());
    BuildTemplates();
    Changed();
}

void TServerCore::BuildTemplates() {
    if (templates_.empty()) {
        for (const auto& spec : DfTemplates()) {
            auto t = std::make_unique<TSerialCommand>(spec.name);
            t->TimeOut = spec.replyWaitMs;
            if (spec.dfTimeOut)
                t->OnTimeOut = [this](TSerialCommand* c) { DFTimeOut(c); };
            templates_.push_back(std::move(t));
        }
    }
    const auto specs = DfTemplates();
    for (std::size_t i = 0; i < specs.size(); ++i)
        templates_[i]->SetFrame(DfCommandFrame(dfAddress_, specs[i].code));
}

void TServerCore::FormActivate() {
    if (activated_)
        return;
    activated_ = true;
    const std::string path = SettingsPath().toStdString();
    const platform::IniFile ini(path);
    if (ServerSettings::read(ini).autoStart()) {
        if (!serving_)
            RunClick();
        return;
    }
    // Unattended, nothing else would tell why the site is not served.
    const std::string what = std::filesystem::exists(path) ? "[IP] RUNS is not set in " + path
                                                           : "no settings file " + path;
    line(stderr, what + ": waiting for Run to be pressed (a site without a screen needs the "
                        "file with [COM] PORT, [DF] ADDR, [RX] ADDR and [IP] RUNS=1)");
}

void TServerCore::RXAddrChange(int index) {
    fields_.rxAddr = std::to_string(std::clamp(index, 0, 128));
    version_ = 0;
}

void TServerCore::QueueNamed(const char* name) {
    for (auto& t : templates_)
        if (t->CmdName == name) {
            serCom_.SendCommand(t.get());
            return;
        }
}

void TServerCore::RunClick() {
    if (serving_)
        return;
    retryTimer_.stop();
    retryDelayMs_ = retryFirstMs_;
    attemptByUser_ = true;
    userStopped_ = false;
    std::optional<Failure> failure = AttemptStart();
    fields_.runs = "1";
    WriteSettings();
    ShowLocalAddress();
    if (failure)
        Failed(std::move(*failure));
    Changed();
}

void TServerCore::ShowLocalAddress() {
    localIp_ = ChooseLocalAddress(listenAddress_, SystemInterfaces(),
                                  [this] { return zSocket1_.LocalAddr(); });
}

std::string TServerCore::PortLabel() const {
    const std::string device = platform::resolvePortDevice(serCom_.Port);
    if (device.empty() || device == serCom_.Port)
        return serCom_.Port;
    return serCom_.Port + " (" + device + ")";
}

std::optional<TServerCore::Failure> TServerCore::AttemptStart() {
    dfAddress_ = DfAddressFromIndex(fields_.dfAddressIndex());
    receiver_ = ReceiverFromIndex(fields_.receiverIndex());

    serCom_.BaudRate = 2400;
    serCom_.DataBits = transport::databits8;
    serCom_.Parity = transport::no_parity;
    serCom_.StopBits = transport::stop1;
    serCom_.Port = "COM" + std::to_string(fields_.comPortIndex() + 1);
    serCom_.CTSFlowCtl = false;
    serCom_.DSRFlowCtl = false;
    serCom_.DSRSensitive = false;
    serCom_.XOuputFlowCtl = false;
    serCom_.XInputFlowCtl = false;

    // What the listener needs is checked before the DF line is touched.
    const std::string& port = fields_.ipPort;
    auto listenFailure = [&port](const std::string& why) {
        return Failure{"cannot listen on TCP port " + port + ": " + why, texts::kListenCaption,
                       texts::ListenText(port, why)};
    };
    if (const auto why = PrepareListener(zSocket1_, "IP", port, fields_.listen, fields_.allow,
                                         access_, &listenAddress_))
        return listenFailure(*why);

    failureReported_ = false;
    if (!serCom_.OpenConnection()) {
        const std::string why = transport::OpenErrorText(serCom_.LastError());
        return Failure{
            "the serial port " + PortLabel() + " cannot be opened: " + why, texts::kSerialCaption,
            transport::OpenErrorMessage(texts::kSerialText, serCom_.Port, serCom_.LastError())};
    }
    listenError_.clear();
    zSocket1_.ZListen();
    if (zSocket1_.State() != transport::zsListening) {
        // Serving without a listener would hold the DF line for nobody.
        serCom_.CloseConnection();
        zSocket1_.ZCancelListen();
        return listenFailure(listenError_.empty() ? "the socket cannot be made" : listenError_);
    }
    serving_ = true;
    confirmed_ = false;
    versionChecked_ = false;
    framer_.reset();
    BuildTemplates();
    sweepTimer_.start();
    StartRigCtl();
    StartSequence();
    return std::nullopt;
}

void TServerCore::StartRigCtl() {
    if (!fields_.rigEnabled())
        return;
    TZSocket& socket = rig_.Listener();
    AccessList access;
    std::optional<std::string> why = PrepareListener(socket, "RIGCTL", fields_.rigPort,
                                                     fields_.rigListen, fields_.rigAllow, access);
    if (!why) {
        socket.ZListen();
        if (!rig_.Listening())
            why = rig_.ListenError().empty() ? "the socket cannot be made" : rig_.ListenError();
    }
    if (why) {
        socket.ZCancelListen();
        line(stderr, "the rig-control port cannot listen on TCP port " + fields_.rigPort + ": " +
                         *why + "; serving without it");
        return;
    }
    rig_.Start({dfAddress_, receiver_, fields_.rigReadOnlyOn()}, access);
}

void TServerCore::SetRetryDelays(int firstMs, int maxMs) {
    retryFirstMs_ = firstMs;
    retryMaxMs_ = maxMs;
    retryDelayMs_ = firstMs;
}

void TServerCore::Failed(Failure f) {
    const bool wasConfirmed = confirmed_;
    if (serving_)
        Configure();
    confirmed_ = false;
    const bool retry =
        !userStopped_ &&
        ServerSettings::read(platform::IniFile(SettingsPath().toStdString())).autoStart();
    if (f.reason != lastReason_ || wasConfirmed) {
        std::string text = (wasConfirmed ? "stopped serving: " : "not serving: ") + f.reason;
        if (retry)
            text += "; retrying in " + seconds(retryDelayMs_) + ", backing off to once every " +
                    seconds(retryMaxMs_);
        line(stderr, text);
    }
    lastReason_ = f.reason;
    if (f.caption && (attemptByUser_ || wasConfirmed))
        ShowLater(f.caption, std::move(f.text));
    attemptByUser_ = false;
    if (retry) {
        retryTimer_.start(retryDelayMs_);
        retryDelayMs_ = std::min(retryDelayMs_ * 2, retryMaxMs_);
    }
    Changed();
}

void TServerCore::RetryNow() {
    if (serving_ || userStopped_)
        return;
    if (std::optional<Failure> failure = AttemptStart())
        Failed(std::move(*failure));
    ShowLocalAddress();
    Changed();
}

void TServerCore::ConfirmServing() {
    if (confirmed_ || !serving_)
        return;
    confirmed_ = true;
    lastReason_.clear();
    retryDelayMs_ = retryFirstMs_;
    // The port actually bound, which is what clients must use.
    std::string at;
    std::string bound = BoundPort(zSocket1_, &at);
    if (bound.empty())
        bound = fields_.ipPort;
    if (!at.empty())
        bound += " at " + at;
    std::string text = "serving " + PortLabel() + " (DF unit " + hex2(dfAddress_) + ", firmware " +
                       std::to_string(version_ / 100) + "." + (version_ % 100 < 10 ? "0" : "") +
                       std::to_string(version_ % 100) + ") on TCP port " + bound;
    if (!access_.empty())
        text += ", clients from " + fields_.allow;
    if (rig_.Listening())
        text += "; rig control on TCP port " + BoundPort(rig_.Listener()) +
                (fields_.rigReadOnlyOn() ? " (read-only)" : "");
    line(stdout, text);
}

void TServerCore::UserStopped(const char* why) {
    const bool was = serving_ || Retrying();
    userStopped_ = true;
    retryTimer_.stop();
    if (serving_)
        Configure();
    if (was)
        line(stdout, std::string("stopped serving: ") + why);
    confirmed_ = false;
    lastReason_.clear();
    Changed();
}

void TServerCore::StartSequence() {
    const unsigned gen = ++generation_;
    auto still = [this, gen] { return serving_ && gen == generation_; };
    QTimer::singleShot(kFirstPauseMs, this, [this, still] {
        if (!still())
            return;
        QueueNamed(kCalOnName);
        QueueNamed(kSwVersionName);
        auto finish = [this, still] {
            if (!still())
                return;
            QueueNamed(kCalOnName);
            QueueNamed(kAutoOnName);
            if (receiver_.kind != Receiver::Kind::Disabled) {
                receiverAnswered_ = false;
                freq_.OnTimeOut = [this](TSerialCommand* c) { ReceiverNotResponding(c); };
                SendFrequencyQuery();
                rxTimer_.start();
            } else {
                receiverAnswered_ = true;
            }
            Changed();
        };
        if (receiver_.kind == Receiver::Kind::Disabled) {
            finish();
            return;
        }
        QueueNamed(kCalOnName);
        QueueNamed(receiver_.kind == Receiver::Kind::Aor ? kAorRxName : kIcomRxName);
        QTimer::singleShot(kReceiverPortPauseMs, this, finish);
    });
}

void TServerCore::WriteSettings() {
    platform::IniFile ini(SettingsPath().toStdString());
    fields_.write(ini);
    if (!ini.save())
        std::fprintf(stderr, "AzimarkServer: cannot write %s: %s\n",
                     SettingsPath().toLocal8Bit().constData(), std::strerror(errno));
}

// ---- stopping -------------------------------------------------------------------------

void TServerCore::StopClick() {
    UserStopped("Configure was pressed");
}

void TServerCore::Configure() {
    ++generation_;
    rxTimer_.stop();
    sweepTimer_.stop();
    freq_.OnTimeOut = nullptr; // the next Run arms it again once its start-up sequence is done
    QThread::msleep(kStopPauseMs);
    serving_ = false;
    if (serCom_.Connected()) {
        serCom_.CloseConnection();
        QThread::msleep(kAfterCloseMs);
    }
    serCom_.FlushCommands();
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        TZSocket* s = slots_[k].socket;
        if (s && s->State() != transport::zsIdle) {
            s->ZClose();
            SetRow(k, kStatusClosed, "");
        }
    }
    zSocket1_.ZCancelListen();
    rig_.Stop();
    Changed();
}

void TServerCore::QuitClick() {
    UserStopped("the program is ending");
}

// ---- receiver ---------------------------------------------------------------------------

void TServerCore::SendFrequencyQuery() {
    const Bytes frame = FrequencyQueryFrame(dfAddress_, receiver_);
    if (frame.empty())
        return;
    // One query waiting in the queue is enough to tell every client the frequency soon; more
    // (a client reconnecting in a loop, a port scanner) would grow the queue without bound and
    // hold every real command behind them.
    if (serCom_.QueuedWithTag(kFrequencyQueryTag) > 0)
        return;
    freq_.SetFrame(frame);
    serCom_.SendCommand(&freq_);
}

void TServerCore::RXTimerTimer() {
    if (receiverAnswered_ && receiver_.kind != Receiver::Kind::Disabled)
        SendFrequencyQuery();
}

// ---- time-outs and failures -----------------------------------------------------------

void TServerCore::ShowLater(const char* caption, std::string text) {
    if (boxOpen_)
        return; // the line on standard error has it; boxes never pile up on a screen nobody reads
    boxOpen_ = true;
    QTimer::singleShot(0, this, [this, caption, text = std::move(text)] {
        platform::ask(caption, text, platform::Buttons::Ok, platform::Icon::Error);
        boxOpen_ = false;
    });
}

void TServerCore::DFTimeOut(TSerialCommand*) {
    Failed({"the direction finder is not responding (DF address " + hex2(dfAddress_) + " on " +
                PortLabel() + ")",
            texts::kDfCaption, texts::kDfText});
}

void TServerCore::ReceiverNotResponding(TSerialCommand*) {
    // Once the receiver has answered, unanswered queries stop nothing, including copies that
    // were queued (with this handler) before its first answer came.
    if (receiverAnswered_)
        return;
    Failed({"the receiver is not responding", texts::kRxCaption, texts::kRxText});
}

void TServerCore::SerialFailed(int error) {
    if (failureReported_ || !serving_)
        return;
    failureReported_ = true;
    const std::string why = error == ENODEV ? "the device is gone" : std::strerror(error);
    Failed({"the serial device " + PortLabel() + " failed: " + why, texts::kReadFailureCaption,
            std::strerror(error == ENODEV ? EIO : error)});
}

// ---- serial data ------------------------------------------------------------------------

void TServerCore::ReadComData(transport::TZComm*) {
    if (!serving_)
        return;
    std::uint8_t buffer[kChunkLimit];
    const std::uint32_t n = serCom_.ReadComm(buffer, kChunkLimit);
    if (n == 0 || !serving_)
        return;
    framer_.feed(buffer, n, [this](const dfproto::Bytes& frame) {
        if (serving_)
            HandleFrame(frame);
    });
    if (serving_)
        RelayToClients(buffer, n);
}

void TServerCore::HandleFrame(const dfproto::Bytes& frame) {
    FrameVerdict v;
    int rigTag = 0;
    serCom_.WithCurrent([&](TSerialCommand* current) {
        FrameContext ctx;
        ctx.dfAddress = dfAddress_;
        ctx.receiver = receiver_;
        if (current) {
            ctx.currentName = current->CmdName;
            ctx.currentWritten = current->Sent;
            ctx.currentAddress = current->Address();
            ctx.currentReplyCode = current->ReplyCode;
            rigTag = current->Tag;
        }
        v = JudgeServerFrame(frame, ctx);
        if (v.releaseCurrent)
            TServCom::ReleaseCurrent(current);
    });
    switch (v.kind) {
    case FrameVerdict::Kind::Version: {
        version_ = v.version;
        const std::string firmware =
            "the direction finder's firmware " + std::to_string(version_ / 100) + "." +
            (version_ % 100 < 10 ? "0" : "") + std::to_string(version_ % 100);
        if (v.firmware == FrameVerdict::Firmware::TooOld) {
            Failed({firmware + " is too old for this server", texts::kFirmwareCaption,
                    texts::kFirmwareText});
        } else if (v.firmware == FrameVerdict::Firmware::LacksAor) {
            Failed({firmware + " does not support the AOR receiver", texts::kAorCaption,
                    texts::kAorText});
        } else {
            versionChecked_ = true;
            if (receiver_.kind == Receiver::Kind::Disabled || receiverAnswered_)
                ConfirmServing();
        }
        break;
    }
    case FrameVerdict::Kind::ReceiverAnswer:
        receiverAnswered_ = true;
        if (v.dropFreqTimeOut)
            freq_.OnTimeOut = nullptr;
        if (versionChecked_ && serving_)
            ConfirmServing();
        break;
    default:
        break;
    }
    if (v.rigAnswer && serving_)
        rig_.Answered(rigTag, frame);
}

void TServerCore::RelayToClients(const std::uint8_t* data, std::size_t len) {
    // Sends may end connections (and so change the list): work from a snapshot.
    std::vector<QPointer<TZSocket>> open;
    for (const auto& s : slots_)
        if (s.socket && s.socket->State() == transport::zsConnected)
            open.push_back(s.socket);
    const auto n = static_cast<std::int32_t>(len);
    for (const auto& s : open) {
        if (!s || s->State() != transport::zsConnected)
            continue;
        const std::int32_t sent = s->ZSend(s->SocketHandle(), data, n);
        if (!s || sent == n || sent < 0)
            continue; // delivered, or failed and already handled as an error
        // The client is not reading: drop it rather than wait for it.
        const int k = FindSlot(s);
        s->ZClose();
        ++droppedSlow_;
        if (k >= 0)
            SetRow(static_cast<std::size_t>(k), kStatusClosed, "");
        Changed();
    }
}

// ---- clients ----------------------------------------------------------------------------

int TServerCore::FindSlot(const TZSocket* s) const {
    for (std::size_t k = 0; k < slots_.size(); ++k)
        if (slots_[k].socket == s)
            return static_cast<int>(k);
    return -1;
}

int TServerCore::SlotState(std::size_t k) const {
    return k < slots_.size() && slots_[k].socket ? slots_[k].socket->State() : 0;
}

void TServerCore::SetRow(std::size_t slot, const std::string& status, const std::string& address) {
    const std::size_t row = slot + 1;
    if (rows_.size() <= row)
        rows_.resize(row + 1);
    rows_[row] = {std::to_string(row), status, address};
}

void TServerCore::RewriteTable() {
    for (std::size_t r = 1; r < rows_.size(); ++r)
        rows_[r] = {};
    for (std::size_t k = 0; k < slots_.size(); ++k) {
        TZSocket* s = slots_[k].socket;
        if (s && s->State() == transport::zsConnected)
            SetRow(k, kStatusOpen, s->PeerAddr());
        else
            SetRow(k, kStatusClosed, "");
    }
}

ConnectionRow TServerCore::RefusedRow() const {
    const std::uint64_t n = refusedFull_ + refusedNotAllowed_;
    if (n == 0)
        return {};
    return {"", kStatusRefused, std::to_string(n)};
}

void TServerCore::Refuse(bool full) {
    // Taken and closed at once: the client sees its connection end instead of waiting in the
    // backlog, and nothing it sent reaches the line.
    refuser_.setListenSocketHandle(zSocket1_.ListenSocketHandle());
    refuser_.ZAccept();
    if (refuser_.State() == transport::zsConnected && !access_.allows(refuser_.PeerAddr()))
        full = false;
    refuser_.ZClose();
    ++(full ? refusedFull_ : refusedNotAllowed_);
    Changed();
}

void TServerCore::ZSocket1ConnectionRequest(TZSocket*) {
    int k = -1;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].socket && slots_[i].socket->State() == transport::zsIdle) {
            k = static_cast<int>(i);
            break;
        }
    bool made = false;
    if (k < 0) {
        const int limit = settingNumber(fields_.maxConnections, 10);
        if (static_cast<int>(slots_.size()) >= limit) {
            Refuse(true);
            return;
        }
        auto* s = new TZSocket(this);
        s->setObjectName("ClientSocket");
        slots_.push_back({s, 0, {}});
        k = static_cast<int>(slots_.size()) - 1;
        made = true;
    }
    Slot& slot = slots_[static_cast<std::size_t>(k)];
    TZSocket* s = slot.socket;
    slot.id = nextClientId_++;
    slot.framer = ClientFramer{};
    s->setListenSocketHandle(zSocket1_.ListenSocketHandle());
    s->OnDataAvailable = [this](TZSocket* c) { ReadSocketData(c); };
    s->OnClose = [this](TZSocket* c) { CloseSocket(c); };
    s->OnError = [this](TZSocket* c, int e, const std::string& t, transport::TSocket h) {
        ZSocket1Error(c, e, t, h);
    };
    QPointer<TZSocket> guard(s);
    s->ZAccept();
    if (!guard || FindSlot(s) != k || s->State() != transport::zsConnected)
        return; // the accept failed and was handled as an error
    if (!access_.allows(s->PeerAddr())) {
        s->ZClose();
        if (made) {
            slots_.erase(slots_.begin() + k);
            s->deleteLater();
        }
        ++refusedNotAllowed_;
        Changed();
        return;
    }
    PrepareClient(*s);
    SendFrequencyQuery();
    SetRow(static_cast<std::size_t>(k), kStatusOpen, s->PeerAddr());
    Changed();
}

void TServerCore::PrepareClient(TZSocket& s) {
    s.EnableKeepAlive(s.SocketHandle(), kKeepAliveIdleS, kKeepAliveIntervalS, kKeepAliveProbes);
    // Serial data comes a few bytes at a time; each piece goes out at once instead of waiting
    // for the client to acknowledge the previous one.
    const int one = 1;
    ::setsockopt(s.SocketHandle(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void TServerCore::SweepFramers() {
    const std::uint32_t now = platform::tickCount();
    for (auto& slot : slots_) {
        const std::uint64_t junk = slot.framer.junkBytes();
        if (slot.framer.expire(now)) {
            ++expiredFrames_;
            junkBytes_ += slot.framer.junkBytes() - junk;
        }
    }
}

void TServerCore::ReadSocketData(TZSocket* sender) {
    const int k = FindSlot(sender);
    if (k < 0)
        return;
    std::uint8_t buffer[kChunkLimit + 1] = {};
    QPointer<TZSocket> guard(sender);
    const std::int32_t n = sender->ZReceive(sender->SocketHandle(), buffer, kChunkLimit);
    if (n <= 0 || !guard)
        return;
    const int at = FindSlot(sender);
    if (at < 0)
        return;
    Slot& slot = slots_[static_cast<std::size_t>(at)];
    const std::span<const std::uint8_t> chunk(buffer, static_cast<std::size_t>(n));
    if (slot.framer.pending() == 0 && IsKeepAlive(chunk))
        return;
    const std::uint64_t junk = slot.framer.junkBytes();
    const std::uint64_t expired = slot.framer.expiredFrames();
    const std::vector<dfproto::Bytes> commands = slot.framer.feed(chunk, platform::tickCount());
    junkBytes_ += slot.framer.junkBytes() - junk;
    expiredFrames_ += slot.framer.expiredFrames() - expired;
    for (const auto& command : commands) {
        if (serCom_.Connected() != 1 || serCom_.QueuedWithTag(slot.id) >= kMaxQueuedPerClient) {
            ++discardedChunks_;
            continue;
        }
        relay_.SetFrame(command);
        relay_.Tag = slot.id;
        serCom_.SendRelay(&relay_);
    }
}

void TServerCore::CloseSocket(TZSocket* sender) {
    const int k = FindSlot(sender);
    if (k < 0)
        return;
    if (sender->State() != transport::zsError) {
        sender->ZClose();
        SetRow(static_cast<std::size_t>(k), kStatusClosed, "");
    } else {
        sender->ZClose();
        slots_.erase(slots_.begin() + k);
        sender->deleteLater();
        RewriteTable();
    }
    Changed();
}

void TServerCore::ZSocket1Error(TZSocket* sender, int error, const std::string& text,
                                transport::TSocket) {
    if (sender == &zSocket1_) {
        // Reported with the failed start (or, once listening, ignored as before).
        listenError_ = std::to_string(error) + " " + text;
        if (serving_)
            line(stderr, "listening socket: " + listenError_);
        return;
    }
    if (error == transport::WSAEWOULDBLOCK) {
        // A send found the client's socket full: the client has stopped reading. Drop it
        // rather than wait for it; its slot stays for the next client.
        const int k = FindSlot(sender);
        if (k < 0)
            return;
        sender->ZClose();
        ++droppedSlow_;
        SetRow(static_cast<std::size_t>(k), kStatusClosed, "");
        Changed();
        return;
    }
    CloseSocket(sender);
}

} // namespace server
