#include "modemsetup/modemsetup.h"

#include "platform/prompts.h"
#include "transport/zcomm.h"

namespace modemsetup {

namespace {
void Setup(transport::TSerialCommand& c, const char* name, const char* text) {
    c.CmdName = name;
    c.SetType(transport::COMTYPE::ASCIICHAR);
    c.SetCommand(text);
}
} // namespace

TModemSetup::TModemSetup(QObject* parent) : QObject(parent) {
    Setup(OrigCmd, "OrigCmd", kOrigCmdText);
    Setup(AnsCmd, "AnsCmd", kAnsCmdText);
    Setup(OrigCmdPCPC, "OrigCmdPCPC", kOrigCmdPCPCText);
    Setup(AnsCmdPCPC, "AnsCmdPCPC", kAnsCmdPCPCText);
    ZComm1.OnDataAvailable = [this](transport::TZComm*) { SerFrame1ZComm1DataAvailable(); };
    ZComm1.OnErrorOccurred = [this](transport::TZComm*, int error, const std::string&) {
        ZComm1ErrorOccurred(error);
    };
    ResetLineSettings();
}

TModemSetup::~TModemSetup() {
    ZComm1.CloseConnection();
}

void TModemSetup::ResetLineSettings() {
    ZComm1.Port = "Com1";
    ZComm1.BaudRate = 2400;
    ZComm1.DataBits = transport::databits8;
    ZComm1.Parity = transport::no_parity;
    ZComm1.StopBits = transport::stop1;
}

void TModemSetup::SetStatus(bool connected) {
    connected_ = connected;
    status_ = connected ? kConnectedStatus : kNotConnectedStatus;
    if (OnStatus)
        OnStatus(status_);
}

bool TModemSetup::OpenConnection() {
    if (ZComm1.Connected())
        ZComm1.CloseConnection();
    lines_.reset();
    if (!ZComm1.OpenConnection()) {
        SetStatus(false);
        platform::ask(kErrorCaption,
                      transport::OpenErrorMessage(kOpenFailedText, ZComm1.Port, ZComm1.LastError()),
                      platform::Buttons::Ok, platform::Icon::Error);
        return false;
    }
    SetStatus(true);
    return true;
}

void TModemSetup::CloseConnection() {
    ZComm1.CloseConnection();
    connected_ = false;
}

bool TModemSetup::CheckConnected() {
    if (connected_)
        return true;
    platform::ask(kErrorCaption, kNoConnectionText, platform::Buttons::Ok, platform::Icon::Error);
    return false;
}

bool TModemSetup::WriteLine(const std::string& text) {
    const bool ok =
        text.empty() || ZComm1.WriteComm(text.data(), static_cast<std::uint32_t>(text.size())) != 0;
    const char crlf[] = {'\r', '\n'};
    return ZComm1.WriteComm(crlf, 2) != 0 && ok;
}

bool TModemSetup::SendSetup(transport::TSerialCommand& command) {
    if (!CheckConnected())
        return false;
    if (OnSent)
        OnSent(command.Command());
    const std::string bytes(reinterpret_cast<const char*>(command.GetCmdStr()),
                            command.CmdLength());
    return WriteLine(bytes);
}

bool TModemSetup::SendText(const std::string& text) {
    if (!CheckConnected())
        return false;
    const std::string line = text.substr(0, kMaxCommandLength);
    const bool ok = WriteLine(line);
    if (OnSent)
        OnSent(line);
    return ok;
}

void TModemSetup::SerFrame1ZComm1DataAvailable() {
    std::uint8_t buf[kReadSize];
    const std::uint32_t n = ZComm1.ReadComm(buf, sizeof buf);
    lines_.feed(buf, n, [this](const dfproto::Bytes& line) {
        if (OnReceived)
            OnReceived(std::string(line.begin(), line.end()));
    });
}

void TModemSetup::ZComm1ErrorOccurred(int error) {
    if (!(error & transport::CE_IOE) || !connected_)
        return;
    ZComm1.CloseConnection();
    SetStatus(false);
    platform::ask(kErrorCaption, kPortLostText, platform::Buttons::Ok, platform::Icon::Error);
}

} // namespace modemsetup
