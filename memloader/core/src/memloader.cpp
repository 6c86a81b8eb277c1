#include "memloader/memloader.h"

#include "dfproto/bcd.h"
#include "dfproto/icom.h"
#include "platform/cp1252.h"
#include "platform/filewrite.h"
#include "platform/prompts.h"

#include <QSaveFile>

namespace memloader {

namespace {

using transport::TSerialCommand;

constexpr std::uint8_t kNak = 0xFA;
constexpr std::uint8_t kBlank = 0xFF;
constexpr std::uint8_t kPc = 0xE0;
// Reply layout, counted from the first FE: FE FE E0 rx 1A sub bank ...
constexpr int kFromByte = 3;
constexpr int kCommandByte = 4;
constexpr int kSubByte = 5;
constexpr int kBankByte = 6;
constexpr int kNameStart = 7;
constexpr int kFirstFreqByte = 9; // after the two channel bytes 7 and 8

std::uint8_t Bcd(int v) {
    return dfproto::ToBcd(v).value_or(0);
}

} // namespace

std::optional<std::string> FrequencyText(const std::array<std::uint8_t, 5>& f) {
    static const char* digits = "0123456789";
    std::string s;
    auto put = [&](std::uint8_t b) {
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return false;
        s += digits[b >> 4];
        s += digits[b & 0x0F];
        return true;
    };
    if (!put(f[4]) || !put(f[3]))
        return std::nullopt;
    s += '.';
    if (!put(f[2]) || !put(f[1]) || !put(f[0]))
        return std::nullopt;
    return s;
}

std::string ChannelFileText(const std::vector<std::string>& frequencies) {
    std::string out;
    out.reserve(frequencies.size() * 16);
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        out += frequencies[i];
        out += ',';
        out += std::to_string(i + 1);
        out += "\r\n";
    }
    return out;
}

bool SaveChannelFile(const QString& path, const std::vector<std::string>& frequencies,
                     QString* error) {
    const std::string text = ChannelFileText(frequencies);
    QSaveFile file(path);
    auto fail = [&] {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    QString reason;
    if (!platform::writeAll(file, text.data(), static_cast<qint64>(text.size()), &reason)) {
        file.cancelWriting();
        if (error)
            *error = reason;
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::string SentLine(const std::uint8_t* bytes, std::size_t count) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 0x0F];
        s += ' ';
    }
    return s;
}

int DefaultPortNumber(const std::vector<platform::SerialPortInfo>& ports) {
    for (const auto& p : ports)
        if (const auto n = platform::comPortNumber(p.name); n && *n <= kPortCount)
            return *n;
    return 0;
}

TMemLoader::TMemLoader(QObject* parent)
    : QObject(parent), port_(DefaultPortNumber(platform::enumerateSerialPorts())) {
    ZComm1.Port = port_ > 0 ? "COM" + std::to_string(port_) : std::string();
    ZComm1.BaudRate = kLineBaud;
    ZComm1.DataBits = transport::databits8;
    ZComm1.Parity = transport::no_parity;
    ZComm1.StopBits = transport::stop1;
    // CI-V frames are binary: no software flow control.
    ZComm1.XOuputFlowCtl = false;
    ZComm1.XInputFlowCtl = false;
    ZComm1.OnDataAvailable = [this](transport::TZComm*) { ZComm1DataAvailable(); };
    ZComm1.OnErrorOccurred = [this](transport::TZComm*, int error, const std::string&) {
        ZComm1ErrorOccurred(error);
    };

    GetBankName.CmdName = "GetBankName";
    GetBankName.SetType(transport::COMTYPE::HEX);
    GetBankName.SetCommand("FEFE4AE01A0300FD");
    GetBankName.TimeOut = kCommandTimeOutMs;
    GetBankName.OnGoodData = [this](TSerialCommand*, const std::uint8_t* msg, int len,
                                    bool& gotIt) { GetBankNameGoodData(msg, len, gotIt); };

    GetMemFreq.CmdName = "GetMemFreq";
    GetMemFreq.SetType(transport::COMTYPE::HEX);
    GetMemFreq.SetCommand("FEFE4AE01A01000000FD");
    GetMemFreq.TimeOut = kCommandTimeOutMs;
    GetMemFreq.OnGoodData = [this](TSerialCommand*, const std::uint8_t* msg, int len, bool& gotIt) {
        GetMemFreqGoodData(msg, len, gotIt);
    };
    GetMemFreq.OnTimeOut = [this](TSerialCommand*) { GetMemFreqTimeOut(); };

    CommandTimer.setSingleShot(true);
    connect(&CommandTimer, &QTimer::timeout, this, [this] { CommandTimerTimer(); });
    DwnLoadTimer.setInterval(kDownloadTickMs);
    connect(&DwnLoadTimer, &QTimer::timeout, this, [this] { DwnLoadTimerTimer(); });
}

TMemLoader::~TMemLoader() {
    CommandTimer.stop();
    DwnLoadTimer.stop();
    ZComm1.CloseConnection();
}

void TMemLoader::Changed() {
    if (OnChanged)
        OnChanged();
}

// ---- settings ----------------------------------------------------------------------------

void TMemLoader::SetPortNumber(int n) {
    if (n < 1 || n > kPortCount)
        return;
    const bool wasOpen = PortOpen();
    if (wasOpen)
        ClosePort();
    port_ = n;
    ZComm1.Port = "COM" + std::to_string(n);
    if (wasOpen)
        ConnectExecute();
    Changed();
}

void TMemLoader::SetRxAddress(int address) {
    if (address >= 1 && address <= kMaxRxAddress)
        rxAddress_ = address;
}

void TMemLoader::SetBank(int bank) {
    if (bank < 0 || bank > kMaxBank)
        return;
    bank_ = bank;
    ReadBankName();
}

// ---- port ---------------------------------------------------------------------------------

void TMemLoader::ClosePort() {
    CommandTimer.stop();
    EndDownload();
    ZComm1.CloseConnection();
    inProgress_ = nullptr;
    replies_.reset();
}

bool TMemLoader::ConnectExecute() {
    if (PortOpen()) {
        ClosePort();
        Changed();
        return false;
    }
    if (!ZComm1.OpenConnection()) {
        Changed();
        platform::ask(kOpenFailedCaption, kOpenFailedText, platform::Buttons::Ok,
                      platform::Icon::Error);
        return false;
    }
    replies_.reset();
    Changed();
    ReadBankName();
    return true;
}

void TMemLoader::ZComm1ErrorOccurred(int error) {
    if (!(error & transport::CE_IOE) || !PortOpen())
        return;
    // The device is gone: nothing more will come, so nothing is left waiting for it.
    ClosePort();
    Changed();
    platform::ask(kOpenFailedCaption, kPortLostText, platform::Buttons::Ok, platform::Icon::Error);
}

// ---- sending ------------------------------------------------------------------------------

void TMemLoader::SendLoaderCommand(TSerialCommand& command) {
    if (!PortOpen()) {
        inProgress_ = nullptr;
        return;
    }
    CommandTimer.stop();
    CommandTimer.setInterval(command.TimeOut);
    command.Answered = false;
    otherChannelAnswered_ = false;
    command.Sent =
        ZComm1.WriteComm(command.GetCmdStr(), static_cast<std::uint32_t>(command.CmdLength())) != 0;
    timerCommand_ = &command;
    inProgress_ = &command;
    CommandTimer.start();
    if (sent_.size() > kMaxSentLines)
        sent_.pop_front();
    sent_.push_back(SentLine(command.GetCmdStr(), command.CmdLength()));
    Changed();
}

void TMemLoader::ReadBankName() {
    if (!PortOpen())
        return;
    std::uint8_t* b = GetBankName.GetCmdStr();
    b[2] = static_cast<std::uint8_t>(rxAddress_);
    b[6] = Bcd(bank_);
    SendLoaderCommand(GetBankName);
    freq_.clear();
    Changed();
}

void TMemLoader::GetBankNameGoodData(const std::uint8_t* msg, int len, bool& gotIt) {
    // FE FE E0 rx 1A 03 bb name FD. Only a reply to the PC from the receiver carries the name
    // (an echoing CI-V bus repeats the command itself, addressed the other way).
    if (len > kNameStart && msg[kSubByte] == dfproto::civ::kReadBankNameSub && msg[2] == kPc &&
        msg[kFromByte] == rxAddress_ && msg[kCommandByte] == dfproto::civ::kMemoryBank) {
        bankName_.assign(reinterpret_cast<const char*>(msg + kNameStart),
                         static_cast<std::size_t>(len - 1 - kNameStart));
        Changed();
    }
    gotIt = true;
}

void TMemLoader::GetFreq() {
    if (!PortOpen()) {
        platform::ask(kPortClosedCaption, kPortClosedText, platform::Buttons::Ok,
                      platform::Icon::Warning);
        return;
    }
    freq_.clear();
    channels_.clear();
    fileName_.clear();
    std::uint8_t* b = GetMemFreq.GetCmdStr();
    b[2] = static_cast<std::uint8_t>(rxAddress_);
    b[6] = Bcd(bank_);
    b[7] = 0;
    b[8] = Bcd(0);
    GetMemFreq.Tag = 0;
    GetMemFreq.Answered = false;
    EnterBusy();
    SendLoaderCommand(GetMemFreq);
    DwnLoadTimer.start();
}

void TMemLoader::GetMemFreqGoodData(const std::uint8_t* msg, int len, bool& gotIt) {
    // FE FE E0 rx 1A 01 bb c c f1 f2 f3 f4 f5 ... FD, f1 at byte 9. Only the answer to the
    // channel asked for counts: an echo, a late answer to an earlier read or anything after
    // the download ended is not taken.
    if (!busy_ || len <= kFirstFreqByte || msg[2] != kPc || msg[kFromByte] != rxAddress_ ||
        msg[kCommandByte] != dfproto::civ::kMemoryBank ||
        msg[kSubByte] != dfproto::civ::kReadBankChannelSub)
        return;
    const std::uint8_t* asked = GetMemFreq.GetCmdStr();
    if (msg[kBankByte] != asked[6] || msg[7] != asked[7] || msg[8] != asked[8]) {
        otherChannelAnswered_ = true;
        return;
    }
    if (msg[kFirstFreqByte] == kBlank) {
        // A blank channel ends the list.
        GetMemFreq.Tag = -1;
        CommandTimer.stop();
        EndDownload();
        Changed();
        return;
    }
    if (len < kFirstFreqByte + 5 + 1)
        return;
    std::array<std::uint8_t, 5> f{};
    std::copy(msg + kFirstFreqByte, msg + kFirstFreqByte + 5, f.begin());
    const auto text = FrequencyText(f);
    if (!text) {
        gotIt = true; // answered, if not usefully: no time-out message follows
        const int channel = GetMemFreq.Tag;
        GetMemFreq.Tag = -1;
        CommandTimer.stop();
        EndDownload();
        Changed();
        platform::ask(kRefusedCaption,
                      kNotAFrequencyText + std::to_string(channel) + ".\nThe download stopped.",
                      platform::Buttons::Ok, platform::Icon::Error);
        return;
    }
    channels_.push_back(*text);
    freq_ = *text;
    chanNum_ = GetMemFreq.Tag;
    gotIt = true;
    Changed();
}

void TMemLoader::GetMemFreqTimeOut() {
    EndDownload();
    Changed();
}

// ---- timers -------------------------------------------------------------------------------

void TMemLoader::DwnLoadTimerTimer() {
    if (!inProgress_ || !inProgress_->Answered)
        return;
    DwnLoadTimer.stop();
    if (GetMemFreq.Tag < 0)
        return;
    ++GetMemFreq.Tag;
    if (GetMemFreq.Tag >= kChannelsPerBank) {
        EndDownload();
        Changed();
        return;
    }
    GetMemFreq.GetCmdStr()[8] = Bcd(GetMemFreq.Tag);
    SendLoaderCommand(GetMemFreq);
    DwnLoadTimer.start();
}

void TMemLoader::CommandTimerTimer() {
    CommandTimer.stop();
    TSerialCommand* c = timerCommand_;
    if (!PortOpen() || !c || c->Answered)
        return;
    // The chain stops before the message, so the download timer does not tick behind it.
    if (c == &GetMemFreq)
        DwnLoadTimer.stop();
    if (c == &GetMemFreq && otherChannelAnswered_)
        platform::ask(kOtherChannelCaption,
                      std::string(kOtherChannelText) + " (bank " + std::to_string(bank_) +
                          ", channel " + std::to_string(GetMemFreq.Tag) +
                          ").\nThe download stopped.",
                      platform::Buttons::Ok, platform::Icon::Warning);
    else
        platform::ask(kNoResponseCaption, kNoResponseText, platform::Buttons::Ok,
                      platform::Icon::Warning);
    c->TimedOut();
}

// ---- receiving ----------------------------------------------------------------------------

void TMemLoader::ZComm1DataAvailable() {
    std::uint8_t buf[100];
    const std::uint32_t n = ZComm1.ReadComm(buf, sizeof buf);
    for (std::uint32_t i = 0; i < n; ++i) {
        const dfproto::Bytes* reply = replies_.step(buf[i]);
        if (!reply)
            continue;
        const dfproto::Bytes frame = *reply;
        if (frame.size() >= 2 && frame[frame.size() - 2] == kNak) {
            DwnLoadTimer.stop();
            CommandTimer.stop();
            EndDownload();
            Changed();
            platform::ask(kRefusedCaption, kRefusedText, platform::Buttons::Ok,
                          platform::Icon::Error);
            continue;
        }
        if (!inProgress_)
            continue;
        // Bytes before the frame's preamble (line noise, the tail of a broken reply) are not
        // part of it.
        std::size_t start = 0;
        while (start + 1 < frame.size() &&
               !(frame[start] == dfproto::kPreamble && frame[start + 1] == dfproto::kPreamble))
            ++start;
        inProgress_->Decode(frame.data() + start, static_cast<int>(frame.size() - start));
        if (!PortOpen())
            return; // a handler's prompt may have let the port go
    }
}

// ---- busy state ---------------------------------------------------------------------------

void TMemLoader::EnterBusy() {
    busy_ = true;
    Changed();
}

void TMemLoader::EndDownload() {
    DwnLoadTimer.stop();
    CommandTimer.stop();
    busy_ = false;
}

void TMemLoader::Abort() {
    DwnLoadTimer.stop();
    CommandTimer.stop();
    EndDownload();
    Changed();
}

// ---- saving -------------------------------------------------------------------------------

bool TMemLoader::FileSave() {
    if (!CanSave())
        return false;
    if (fileName_.isEmpty()) {
        platform::FileRequest r;
        r.kind = platform::FileRequest::Kind::SaveFile;
        r.caption = "Save As";
        r.filter = kFileFilter;
        r.defaultExtension = "csv";
        r.confirmOverwrite = true;
        const auto chosen = platform::fileChooser().choose(r);
        if (!chosen)
            return false;
        fileName_ = *chosen;
    }
    QString error;
    if (!SaveChannelFile(fileName_, channels_, &error)) {
        platform::ask(kSaveFailedCaption,
                      "The channel file could not be written:\n" + platform::toCp1252(fileName_) +
                          "\n" + platform::toCp1252(error),
                      platform::Buttons::Ok, platform::Icon::Error);
        return false;
    }
    Changed();
    return true;
}

bool TMemLoader::FileSaveAs() {
    if (!CanSave())
        return false;
    fileName_.clear();
    return FileSave();
}

bool TMemLoader::FileNew() {
    if (busy_)
        return false;
    channels_.clear();
    freq_.clear();
    chanNum_ = 0;
    fileName_.clear();
    Changed();
    return true;
}

} // namespace memloader
