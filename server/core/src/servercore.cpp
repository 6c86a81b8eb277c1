#include "server/servercore.h"

#include "platform/inifile.h"
#include "platform/programhome.h"
#include "platform/prompts.h"

#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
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
} // namespace

TServerCore::TServerCore(QObject* parent) : QObject(parent), serCom_(this), zSocket1_(this) {
    setObjectName("ServerCore");
    rxTimer_.setObjectName("RXTimer");
    rxTimer_.setInterval(kReceiverPollMs);
    connect(&rxTimer_, &QTimer::timeout, this, [this] { RXTimerTimer(); });

    serCom_.OnDataAvailable = [this](transport::TZComm* s) { ReadComData(s); };
    serCom_.OnReadFailure = [this](TServCom*, int error) { SerialFailed(error); };
    serCom_.OnDeviceLost = [this](TServCom*) { SerialFailed(EIO); };

    zSocket1_.OnConnectionRequest = [this](TZSocket* s) { ZSocket1ConnectionRequest(s); };
    zSocket1_.OnError = [this](TZSocket* s, int e, const std::string& t, transport::TSocket h) {
        ZSocket1Error(s, e, t, h);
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
    const platform::IniFile ini(SettingsPath().toStdString());
    if (ServerSettings::read(ini).autoStart() && !serving_)
        RunClick();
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
    zSocket1_.setLocalPort(fields_.ipPort);
    zSocket1_.setListenBacklog(kListenBacklog);

    failureReported_ = false;
    if (!serCom_.OpenConnection()) {
        platform::ask(texts::kSerialCaption, texts::kSerialText, platform::Buttons::Ok,
                      platform::Icon::Error);
    } else {
        zSocket1_.ZListen();
        if (zSocket1_.State() == transport::zsListening) {
            std::printf("AzimarkServer: serving %s on TCP port %s\n", serCom_.Port.c_str(),
                        fields_.ipPort.c_str());
            std::fflush(stdout);
        }
        serving_ = true;
        framer_.reset();
        BuildTemplates();
        StartSequence();
    }
    fields_.runs = "1";
    WriteSettings();
    localIp_ = zSocket1_.LocalAddr();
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
        std::fprintf(stderr, "AzimarkServer: cannot write %s\n",
                     SettingsPath().toLocal8Bit().constData());
}

// ---- stopping -------------------------------------------------------------------------

void TServerCore::StopClick() {
    Configure();
}

void TServerCore::Configure() {
    ++generation_;
    rxTimer_.stop();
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
    Changed();
}

void TServerCore::QuitClick() {
    if (serving_)
        Configure();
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
    QTimer::singleShot(0, this, [caption, text = std::move(text)] {
        platform::ask(caption, text, platform::Buttons::Ok, platform::Icon::Error);
    });
}

void TServerCore::DFTimeOut(TSerialCommand*) {
    Configure();
    ShowLater(texts::kDfCaption, texts::kDfText);
}

void TServerCore::ReceiverNotResponding(TSerialCommand*) {
    // Once the receiver has answered, unanswered queries stop nothing, including copies that
    // were queued (with this handler) before its first answer came.
    if (receiverAnswered_)
        return;
    Configure();
    ShowLater(texts::kRxCaption, texts::kRxText);
}

void TServerCore::SerialFailed(int error) {
    if (failureReported_)
        return;
    failureReported_ = true;
    if (serving_)
        Configure();
    ShowLater(texts::kReadFailureCaption, std::strerror(error));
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
    serCom_.WithCurrent([&](TSerialCommand* current) {
        FrameContext ctx;
        ctx.dfAddress = dfAddress_;
        ctx.receiver = receiver_;
        if (current) {
            ctx.currentName = current->CmdName;
            ctx.currentWritten = current->Sent;
        }
        v = JudgeServerFrame(frame, ctx);
        if (v.releaseCurrent)
            TServCom::ReleaseCurrent(current);
    });
    switch (v.kind) {
    case FrameVerdict::Kind::Version:
        version_ = v.version;
        if (v.firmware == FrameVerdict::Firmware::TooOld) {
            Configure();
            ShowLater(texts::kFirmwareCaption, texts::kFirmwareText);
        } else if (v.firmware == FrameVerdict::Firmware::LacksAor) {
            Configure();
            ShowLater(texts::kAorCaption, texts::kAorText);
        }
        break;
    case FrameVerdict::Kind::ReceiverAnswer:
        receiverAnswered_ = true;
        if (v.dropFreqTimeOut)
            freq_.OnTimeOut = nullptr;
        break;
    default:
        break;
    }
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

void TServerCore::ZSocket1ConnectionRequest(TZSocket*) {
    int k = -1;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].socket && slots_[i].socket->State() == transport::zsIdle) {
            k = static_cast<int>(i);
            break;
        }
    if (k < 0) {
        const int limit = settingNumber(fields_.maxConnections, 10);
        if (static_cast<int>(slots_.size()) >= limit)
            return; // left waiting until a slot frees
        auto* s = new TZSocket(this);
        s->setObjectName("ClientSocket");
        slots_.push_back({s, 0});
        k = static_cast<int>(slots_.size()) - 1;
    }
    Slot& slot = slots_[static_cast<std::size_t>(k)];
    TZSocket* s = slot.socket;
    slot.id = nextClientId_++;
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
    s->EnableKeepAlive(s->SocketHandle(), kKeepAliveIdleS, kKeepAliveIntervalS, kKeepAliveProbes);
    // Serial data comes a few bytes at a time; each piece goes out at once instead of waiting
    // for the client to acknowledge the previous one.
    const int one = 1;
    ::setsockopt(s->SocketHandle(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SendFrequencyQuery();
    SetRow(static_cast<std::size_t>(k), kStatusOpen, s->PeerAddr());
    Changed();
}

void TServerCore::ReadSocketData(TZSocket* sender) {
    const int k = FindSlot(sender);
    if (k < 0)
        return;
    const int id = slots_[static_cast<std::size_t>(k)].id;
    std::uint8_t buffer[kChunkLimit + 1] = {};
    QPointer<TZSocket> guard(sender);
    const std::int32_t n = sender->ZReceive(sender->SocketHandle(), buffer, kChunkLimit);
    if (n <= 0 || !guard)
        return;
    const std::span<const std::uint8_t> chunk(buffer, static_cast<std::size_t>(n));
    if (IsKeepAlive(chunk))
        return;
    if (serCom_.Connected() != 1) {
        ++discardedChunks_;
        return;
    }
    const std::size_t pieces = (chunk.size() + pollcom::TComCommand::kCommandSize - 1) /
                               pollcom::TComCommand::kCommandSize;
    if (serCom_.QueuedWithTag(id) + pieces > kMaxQueuedPerClient) {
        ++discardedChunks_;
        return;
    }
    for (std::size_t at = 0; at < chunk.size(); at += pollcom::TComCommand::kCommandSize) {
        const std::size_t len = std::min(pollcom::TComCommand::kCommandSize, chunk.size() - at);
        relay_.SetFrame(chunk.subspan(at, len));
        relay_.Tag = id;
        serCom_.SendCommand(&relay_);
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
        std::fprintf(stderr, "AzimarkServer: listening socket: %d %s\n", error, text.c_str());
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
