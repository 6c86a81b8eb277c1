#include "unitconsole/commandpath.h"

#include "dfproto/ascii.h"
#include "dfproto/frame.h"
#include "dfproto/replies.h"
#include "transport/zcomm.h"
#include "transport/zsocket.h"

#include <cstdio>

namespace unitconsole {

using transport::COMTYPE;

bool TrafficLog::add(std::string line) {
    bool dropped = false;
    if (lines_.size() > limit_) {
        lines_.pop_front();
        dropped = true;
    }
    lines_.push_back(std::move(line));
    return dropped;
}

TUnitCommandPath::TUnitCommandPath(QObject* parent) : QObject(parent) {
    GetBearing = make("GetBearing", "FEFE01E000FD", COMTYPE::HEX, 0, 200);
    DFCommand = make("DFCommand", "FEFE01E001FD", COMTYPE::HEX, 0, 200);
    ASCIIDFCommand = make("ASCIIDFCommand", "$", COMTYPE::ASCIICHAR, 0, 200);
    DFModelCmd = make("DFModelCmd", "FEFE01E003D6FD", COMTYPE::HEX, 982, 200);
    SWVersionCmd = make("SWVersionCmd", "FEFE01E003D7FD", COMTYPE::HEX, 983, 200);
    GetBearingASCII = make("GetBearingASCII", "$0\r", COMTYPE::ASCIICHAR, 0, 0);
    CalOn = make("CalOn", "FEFE01E00FFD", COMTYPE::HEX, 0, 200);
    ASCIICalOn = make("ASCIICalOn", "$15\r", COMTYPE::ASCIICHAR, 0, 200);
    GetRXFreqCommand = make("GetRXFreqCommand", "FEFE4AE003FD", COMTYPE::HEX, 0, 200);
    RXCommand = make("RXCommand", "FEFE4AE003FD", COMTYPE::HEX, 0, 200);
    GetLimitsCommand = make("GetLimitsCommand", "FEFE4AE002FD", COMTYPE::HEX, 0, 200);
    GetModeCommand = make("GetModeCommand", "FEFE4AE004FD", COMTYPE::HEX, 0, 200);
    RecallMemoryCmd = make("RecallMemoryCmd", "FEFE4AE00801FD", COMTYPE::HEX, 0, 200);
    WriteMemCmd = make("WriteMemCmd", "FEFE4AE009FD", COMTYPE::HEX, 0, 200);
    ParamCmd = make("ParamCmd", "FEFE01E003AFFD", COMTYPE::HEX, 943, 200);
    GetPanelCmd = make("GetPanelCmd", "FEFE01E003E5FD", COMTYPE::HEX, 997, 0);
    RXAFCCmd = make("RXAFCCmd", "FEFE4AE01620FD", COMTYPE::HEX, 0, 200);
    RXAttenCmd = make("RXAttenCmd", "FEFE4AE01100FD", COMTYPE::HEX, 0, 200);
    RXOnOffCmd = make("RXOnOffCmd", "FEFE4AE01800FD", COMTYPE::HEX, 0, 200);
    SMeterCmd = make("SMeterCmd", "FEFE4AE01502FD", COMTYPE::HEX, 0, 200);

    CalOn->OnGoodData = [this](TSerialCommand* s, const std::uint8_t* m, int n, bool& g) {
        CalOnGoodData(s, m, n, g);
    };
    ASCIICalOn->OnGoodData = [this](TSerialCommand* s, const std::uint8_t* m, int n, bool& g) {
        ASCIICalOnGoodData(s, m, n, g);
    };

    queries_ = {DFModelCmd, SWVersionCmd, ParamCmd, GetPanelCmd};
    initialTimer_.setInterval(20);
    connect(&initialTimer_, &QTimer::timeout, this, [this] { InitialTimerTimer(); });
    answerTimer_.setSingleShot(true);
    answerTimer_.setInterval(kNoAnswerMs);
    connect(&answerTimer_, &QTimer::timeout, this, [this] { checkAnswer(); });
}

TUnitCommandPath::~TUnitCommandPath() = default;

TSerialCommand* TUnitCommandPath::make(const char* name, const char* command, COMTYPE type, int tag,
                                       int timeOut) {
    auto* c = new TSerialCommand(this);
    c->setObjectName(QLatin1String(name));
    c->CmdName = name;
    c->SetType(type);
    c->SetCommand(command);
    c->Tag = tag;
    c->TimeOut = timeOut;
    return c;
}

void TUnitCommandPath::SetLink(LinkKind link, transport::TZComm* serial,
                               transport::TZSocket* socket) {
    link_ = link;
    serial_ = serial;
    socket_ = socket;
}

void TUnitCommandPath::SetProtocol(Protocol p) {
    protocol_ = p;
    received_.setLimit(p == Protocol::CIV ? 500 : 200);
    binaryFramer_.reset();
    asciiFramer_.reset();
    relayedFrame_.reset();
}

void TUnitCommandPath::SetCommandAddress(TSerialCommand* cmd, int address) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(address));
    std::string two = digits;
    two = two.substr(two.size() - 2);
    std::string text = cmd->Command();
    if (text.size() < 6)
        return;
    text.replace(4, 2, two);
    cmd->SetCommand(text);
}

void TUnitCommandPath::SetDFAddress(int dfAddress) {
    dfAddress_ = dfAddress;
    for (auto* c : {GetBearing, DFCommand, DFModelCmd, SWVersionCmd, CalOn})
        SetCommandAddress(c, dfAddress);
}

void TUnitCommandPath::SetAddresses(int dfAddress, int rxAddress) {
    SetDFAddress(dfAddress);
    rxAddress_ = rxAddress;
    for (auto* c : {GetRXFreqCommand, RXCommand, GetLimitsCommand, GetModeCommand, RecallMemoryCmd,
                    WriteMemCmd, RXAFCCmd, RXAttenCmd, RXOnOffCmd, SMeterCmd})
        SetCommandAddress(c, rxAddress);
}

bool TUnitCommandPath::SendUnitCommand(TSerialCommand* cmd) {
    cmd->Answered = false;
    std::string line;
    if (protocol_ == Protocol::CIV)
        line = transport::SpacedHexText(cmd->Command());
    else
        line.assign(reinterpret_cast<const char*>(cmd->GetCmdStr()), cmd->CmdLength());
    const bool dropped = sent_.add(line);
    emit sentAdded(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())), dropped);
    last_ = cmd;
    bool written = false;
    const auto n = static_cast<std::uint32_t>(cmd->CmdLength());
    if (link_ == LinkKind::Serial) {
        written = serial_ && serial_->Connected() && serial_->WriteComm(cmd->GetCmdStr(), n) != 0;
    } else if (socket_ && socket_->State() == transport::zsConnected) {
        written = socket_->ZSend(socket_->SocketHandle(), cmd->GetCmdStr(),
                                 static_cast<std::int32_t>(n)) > 0;
    }
    if (written)
        ++commandsWritten_;
    answerTimer_.start();
    return written;
}

void TUnitCommandPath::SendDFCode(int code) {
    if (protocol_ == Protocol::CIV) {
        CalOn->Tag = code;
        SendUnitCommand(CalOn);
    } else {
        ASCIICalOn->Tag = code;
        SendUnitCommand(ASCIICalOn);
    }
}

void TUnitCommandPath::BuildDFCodeCommand(int code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(code));
    std::string hex = digits;
    if (hex.size() % 2)
        hex.insert(hex.begin(), '0'); // 982 is "03D6"
    DFCommand->SetCommand(DFCommand->Command().substr(0, 8) + hex + "FD");
    SendUnitCommand(DFCommand);
}

void TUnitCommandPath::BuildASCIICommand(int code) {
    ASCIIDFCommand->SetCommand(dfproto::AsciiCommand(code));
    SendUnitCommand(ASCIIDFCommand);
}

std::string TUnitCommandPath::ReceiverFrameText(const std::string& payloadDigits) const {
    char addr[16];
    std::snprintf(addr, sizeof addr, "%02X", static_cast<unsigned>(rxAddress_ & 0xFF));
    return "FEFE" + std::string(addr) + "E0" + payloadDigits + "FD";
}

bool TUnitCommandPath::SendReceiverPayload(TSerialCommand* cmd,
                                           const std::vector<std::uint8_t>& payload) {
    if (!cmd->SetCommand(ReceiverFrameText(transport::HexDigits(payload.data(), payload.size()))))
        return false;
    return SendUnitCommand(cmd);
}

void TUnitCommandPath::CalOnGoodData(TSerialCommand* s, const std::uint8_t*, int, bool& gotIt) {
    BuildDFCodeCommand(s->Tag);
    if (OnFollowPortParameters)
        OnFollowPortParameters(s->Tag);
    gotIt = true;
}

void TUnitCommandPath::ASCIICalOnGoodData(TSerialCommand* s, const std::uint8_t*, int,
                                          bool& gotIt) {
    BuildASCIICommand(s->Tag);
    if (OnFollowPortParameters)
        OnFollowPortParameters(s->Tag);
    gotIt = true;
}

// ---- receiving ---------------------------------------------------------------

void TUnitCommandPath::ZComm1DataAvailable() {
    if (!serial_)
        return;
    std::uint8_t buf[127];
    const std::uint32_t n = serial_->ReadComm(buf, sizeof buf);
    if (n == 0)
        return;
    if (protocol_ == Protocol::CIV)
        CollectBinaryReply(buf, n);
    else
        CollectASCIILine(buf, n);
}

void TUnitCommandPath::ZSocket1DataAvailable() {
    if (!socket_)
        return;
    std::uint8_t buf[127];
    const std::int32_t n = socket_->ZReceive(socket_->SocketHandle(), buf, sizeof buf);
    if (n <= 0)
        return;
    if (protocol_ == Protocol::CIV)
        CollectBinaryReply(buf, static_cast<std::size_t>(n));
    else
        CollectASCIILine(buf, static_cast<std::size_t>(n));
}

void TUnitCommandPath::CollectBinaryReply(const std::uint8_t* data, std::size_t count) {
    binaryFramer_.feed(data, count, [this](const dfproto::Bytes& frame) {
        DispatchBinaryReply(frame.data(), frame.size());
    });
}

void TUnitCommandPath::CollectASCIILine(const std::uint8_t* data, std::size_t count) {
    // ASCII replies are text. Binary frames on the same link (a site server
    // speaks binary to the unit and relays every reply to all its clients)
    // are passed over whole, from their FE FE to their FD, so that they never
    // run into the text lines. A frame is passed over only as far as the
    // binary framing would take it: an FE without a second FE starts none
    // (the lone FE is dropped), and one that finds no FD within the binary
    // frame limit ends there, so noise never keeps the lines from being heard.
    std::vector<std::uint8_t> text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = data[i];
        if (relayedFrame_.pending() == 1 && b != dfproto::kPreamble)
            relayedFrame_.reset();
        if (relayedFrame_.pending() > 0 || b == dfproto::kPreamble) {
            relayedFrame_.step(b); // ends at its FD or past the frame limit
            continue;
        }
        text.push_back(b);
    }
    asciiFramer_.feed(text.data(), text.size(), [this](const dfproto::Bytes& line) {
        DispatchASCIIReply(line.data(), line.size());
    });
}

void TUnitCommandPath::addReceived(const std::string& line) {
    const bool dropped = received_.add(line);
    emit receivedAdded(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())),
                       dropped);
}

void TUnitCommandPath::noteDecoded(TSerialCommand* cmd) {
    // A reply that reached the last command (taken or not: a command without
    // a handler takes none), or any accepted reply - a query's code command
    // is answered by the reply it asked for, which goes to its own object -
    // shows the unit is answering.
    if (cmd == last_ || cmd->Answered) {
        answerTimer_.stop();
        emit answered();
    }
}

void TUnitCommandPath::DispatchBinaryReply(const std::uint8_t* frame, std::size_t len) {
    ++repliesDispatched_;
    addReceived(transport::SpacedHex(frame, len));
    if (len < 5)
        return;
    const int from = frame[3];
    if (from == rxAddress_) {
        if (frame[4] == GetRXFreqCommand->GetCmdStr()[4]) {
            if (last_ == GetRXFreqCommand && !GetRXFreqCommand->Answered) {
                GetRXFreqCommand->Decode(frame, static_cast<int>(len));
                noteDecoded(GetRXFreqCommand);
            }
        } else if (last_ && !last_->Answered && last_->CmdLength() > 2 &&
                   last_->GetCmdStr()[2] == from) {
            TSerialCommand* c = last_;
            c->Decode(frame, static_cast<int>(len));
            noteDecoded(c);
        }
        return;
    }
    if (from != dfAddress_)
        return; // only logged
    // The payload: from byte 4 up to the FD, with a zero after it.
    std::vector<std::uint8_t> payload(frame + 4, frame + len - 1);
    if (payload.size() >= dfproto::kUnitConsolePayloadLimit || payload.empty())
        return;
    const std::size_t n = payload.size();
    payload.push_back(0);
    const std::uint8_t* p = payload.data();
    const int pn = static_cast<int>(n);
    if (p[0] == dfproto::kAck && last_ && last_->CmdLength() > 2 && last_->GetCmdStr()[2] == from) {
        TSerialCommand* c = last_;
        c->Decode(p, pn);
        noteDecoded(c);
    }
    if (p[0] == dfproto::kNak)
        return;
    TSerialCommand* target = nullptr;
    if (n == 2)
        target = GetBearing;
    else if (p[0] == 'H')
        target = DFModelCmd;
    else if (p[0] == 'S')
        target = SWVersionCmd;
    else if (p[0] == 'P')
        target = GetPanelCmd;
    else if (p[0] == 'R')
        target = ParamCmd;
    if (target) {
        target->Decode(p, pn);
        noteDecoded(target);
    }
}

void TUnitCommandPath::DispatchASCIIReply(const std::uint8_t* line, std::size_t len) {
    ++repliesDispatched_;
    std::string text(reinterpret_cast<const char*>(line), len);
    addReceived(text);
    const int n = static_cast<int>(len);
    if (dfproto::IsAsciiAck(text)) {
        if (last_) {
            TSerialCommand* c = last_;
            c->Decode(line, n);
            noteDecoded(c);
        }
        return;
    }
    // By the key letter; a line feed the unit sent after the previous line's
    // carriage return is left at the start of this one and does not count.
    TSerialCommand* target = GetBearingASCII;
    switch (dfproto::ParseAsciiLine(text).kind) {
    case dfproto::AsciiLineKind::Hardware:
        target = DFModelCmd;
        break;
    case dfproto::AsciiLineKind::Software:
        target = SWVersionCmd;
        break;
    case dfproto::AsciiLineKind::Panel:
        target = GetPanelCmd;
        break;
    case dfproto::AsciiLineKind::Parameters:
        target = ParamCmd;
        break;
    default:
        break;
    }
    target->Decode(line, n);
    noteDecoded(target);
}

// ---- start-up queries --------------------------------------------------------

void TUnitCommandPath::StartQueries() {
    for (auto* c : queries_) {
        c->Sent = false;
        c->Answered = false;
    }
    queryIndex_ = 0;
    initialTimer_.start();
}

void TUnitCommandPath::StopQueries() {
    initialTimer_.stop();
}

void TUnitCommandPath::InitialTimerTimer() {
    TSerialCommand* c = queries_[static_cast<std::size_t>(queryIndex_)];
    if (c->Sent && !c->Answered)
        return;
    if (c->Answered) {
        ++queryIndex_;
        if (queryIndex_ >= static_cast<int>(queries_.size())) {
            initialTimer_.stop();
            queryIndex_ = 0;
            c->Sent = false;
            return;
        }
        c->Sent = false;
        TSerialCommand* next = queries_[static_cast<std::size_t>(queryIndex_)];
        next->Answered = false;
        SendDFCode(next->Tag);
        next->Sent = true;
        return;
    }
    if (queryIndex_ == 0 && !c->Sent) {
        c->Answered = false;
        SendDFCode(c->Tag);
        c->Sent = true;
    }
}

void TUnitCommandPath::ClearTraffic() {
    sent_.clear();
    received_.clear();
}

void TUnitCommandPath::checkAnswer() {
    if (!last_ || last_->Answered)
        return;
    const bool receiver =
        last_->CmdLength() > 2 && last_->GetCmdStr()[2] == rxAddress_ && protocol_ == Protocol::CIV;
    emit noAnswer(receiver ? QStringLiteral("No answer from the receiver.")
                           : QStringLiteral("No answer from the DF unit."));
}

} // namespace unitconsole
