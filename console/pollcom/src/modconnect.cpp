#include "pollcom/modconnect.h"

#include "platform/prompts.h"
#include "platform/tickcount.h"

#include <QThread>

namespace pollcom {

namespace {

constexpr std::uint32_t kPurgeAll = transport::PURGE_TXABORT | transport::PURGE_RXABORT |
                                    transport::PURGE_TXCLEAR | transport::PURGE_RXCLEAR;
constexpr const char* kOkLine = "OK\r\n";
constexpr const char* kConnectLine = "CONNECT 2400\r\n";

void SetText(TSerialCommand& command, const std::string& text) {
    command.SetFrame(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The line without its last two characters (its CR LF).
std::string WithoutLineEnd(const std::string& line) {
    return line.size() >= 2 ? line.substr(0, line.size() - 2) : std::string();
}

// Reads at most 80 bytes and hands each completed line to `onLine` until it returns true.
void ReadModemLines(TPollCom& com, dfproto::ModemLineFramer& lines,
                    const std::function<bool(const std::string&)>& onLine) {
    std::uint8_t buf[kModemReadSize];
    const std::uint32_t n = com.ReadComm(buf, sizeof buf);
    for (std::uint32_t i = 0; i < n; ++i)
        if (const dfproto::Bytes* line = lines.step(buf[i]))
            if (onLine(std::string(line->begin(), line->end())))
                return;
}

} // namespace

const char* DialFailureText(const std::string& line) {
    struct Result {
        const char* line;
        const char* text;
    };
    static const Result results[] = {
        {"NO CARRIER\r\n", "NO CARRIER"},   {"ERROR\r\n", "MODEM ERROR"},
        {"NO ANSWER\r\n", "NO ANSWER"},     {"BUSY\r\n", "BUSY"},
        {"NO DIALTONE\r\n", "NO DIALTONE"},
    };
    for (const auto& r : results)
        if (line == r.line)
            return r.text;
    return nullptr;
}

std::string DialCommandText(const std::string& number) {
    std::string text = "AT D" + number;
    if (text.size() > kMaxDialCommandLength - 2)
        text.resize(kMaxDialCommandLength - 2);
    return text + "\r\n";
}

// ---- TModemConnect -------------------------------------------------------------------------

TModemConnect::TModemConnect(TPollCom& com, std::vector<TModemSite*> sites, TDialClock clock)
    : com_(com), sites_(std::move(sites)), clock_(std::move(clock)) {
    if (!clock_.Pause)
        clock_.Pause = [](std::uint32_t ms) { QThread::msleep(ms); };
    previousTicks_ = com_.SyncTicks;
    if (clock_.Ticks)
        com_.SyncTicks = clock_.Ticks;
    // A port that vanishes ends the call at once rather than at the end of its reply wait.
    previousError_ = com_.OnErrorOccurred;
    com_.OnErrorOccurred = [this](transport::TZComm*, int error, const std::string&) {
        if (error & transport::CE_IOE)
            lost_ = true;
    };

    SetText(TestCmd, "AT\r\n");
    TestCmd.TimeOut = kModemTestTimeOutMs;
    TestCmd.OnDataAvailable = [this](TSerialCommand* c) { ReadLines(c); };
    TestCmd.OnTimeOut = [this](TSerialCommand*) {
        failed_ = true;
        Failed(kModemTestFailedText);
    };
    DialCmd.TimeOut = kModemDialTimeOutMs;
    DialCmd.OnDataAvailable = [this](TSerialCommand* c) { ReadLines(c); };
    DialCmd.OnTimeOut = [this](TSerialCommand*) {
        failed_ = true;
        Failed(kModemDialTimeOutText);
    };
}

TModemConnect::~TModemConnect() {
    com_.SyncTicks = previousTicks_;
    com_.OnErrorOccurred = previousError_;
}

void TModemConnect::FormCreate() {
    order_ = {&TestCmd, &DialCmd};
    ShowStatus("Turn on Modem 1");
}

void TModemConnect::ShowStatus(std::string text) {
    Status = std::move(text);
    if (OnRepaint)
        OnRepaint();
}

void TModemConnect::CancelBtnClick() {
    if (OnClose)
        OnClose(false);
}

void TModemConnect::ConnectBtnClick() {
    if (ConnectIsOk) {
        if (OnClose)
            OnClose(true);
        return;
    }
    if (next_ < 0 || next_ >= static_cast<int>(sites_.size()))
        return;
    failed_ = false;
    TModemSite& site = *sites_[static_cast<std::size_t>(next_)];
    Caption = site.Name();
    CallSite(site);
    if (!failed_)
        ++connected_;
    ++next_;
    failed_ = false;
    if (next_ < static_cast<int>(sites_.size())) {
        ConnectEnabled = true;
        CancelEnabled = true;
        ShowStatus("Turn on Modem " + std::to_string(connected_ + 1));
        return;
    }
    ConnectIsOk = true;
    ConnectEnabled = true;
    CancelEnabled = false;
    CancelVisible = false;
    ShowStatus(connected_ == static_cast<int>(sites_.size()) ? kAllConnectedStatus
                                                             : kNotAllConnectedStatus);
}

void TModemConnect::CallSite(TModemSite& site) {
    ConnectEnabled = false;
    CancelEnabled = false;
    SetText(DialCmd, DialCommandText(site.TelephoneNumber()));
    modemOk_ = false;
    for (TSerialCommand* command : order_) {
        if (failed_)
            break;
        lines_.reset();
        ShowStatus(command->CmdName);
        com_.SendCommand(*command);
    }
    // Only a call that connected is a link to poll over: after a failed dial the local modem
    // is in command mode, and the site's commands would only reach it (or another site's
    // link) and time out.
    if (modemOk_ && !failed_)
        site.SetModemReady(true);
}

void TModemConnect::ReadLines(TSerialCommand* command) {
    ReadModemLines(com_, lines_, [&](const std::string& line) {
        if (command == &TestCmd)
            TestReply(*command, line);
        else
            DialReply(*command, line);
        return command->GotIt.load();
    });
    if (lost_ && !command->GotIt) {
        failed_ = true;
        command->GotIt = true;
        platform::ask(kModemErrorCaption, kModemPortLostText, platform::Buttons::Ok,
                      platform::Icon::Error);
    }
}

void TModemConnect::TestReply(TSerialCommand& command, const std::string& line) {
    if (line == kOkLine) {
        ShowStatus("Modem OK");
        modemOk_ = true;
        clock_.Pause(kModemStatusPauseMs);
        command.GotIt = true;
        return;
    }
    lastLine_ = WithoutLineEnd(line);
}

void TModemConnect::DialReply(TSerialCommand& command, const std::string& line) {
    if (line == kConnectLine) {
        ShowStatus("Connected");
        clock_.Pause(kModemStatusPauseMs);
        command.GotIt = true;
        return;
    }
    const char* failure = DialFailureText(line);
    if (!failure) {
        // Any other line, a connection at another speed among them: not the awaited one.
        lastLine_ = WithoutLineEnd(line);
        return;
    }
    failed_ = true;
    Failed(failure);
    command.GotIt = true;
}

void TModemConnect::Failed(const std::string& text) {
    const platform::Answer a = platform::ask(kModemErrorCaption, text,
                                             platform::Buttons::RetryCancel, platform::Icon::Error);
    if (a == platform::Answer::Retry)
        --next_; // the next "Connect" calls the same site again
}

bool ConnectModems(TPollCom& com, const std::vector<TModemSite*>& sites,
                   const std::function<void(TModemConnect&)>& showModal, TDialClock clock) {
    if (com.Connected()) {
        com.CloseConnection();
        QThread::msleep(100);
    }
    if (com.OpenConnection(false)) {
        // From here to the hang-up the calls depend on DTR: the line stays open.
        com.HoldLine(true);
        QThread::msleep(50);
        com.PurgeCommPort(kPurgeAll);
        TModemConnect dialog(com, sites, std::move(clock));
        dialog.FormCreate();
        if (showModal)
            showModal(dialog);
    }
    return com.CloseConnection();
}

// ---- hanging up ------------------------------------------------------------------------------

namespace {

// Writes `text` and waits up to timeOutMs for one of the awaited lines.
bool SendAndAwait(TPollCom& com, const char* name, const std::string& text, std::uint32_t timeOutMs,
                  std::initializer_list<const char*> awaited) {
    TSerialCommand command(name);
    SetText(command, text);
    command.TimeOut = timeOutMs;
    dfproto::ModemLineFramer lines;
    command.OnDataAvailable = [&](TSerialCommand* c) {
        ReadModemLines(com, lines, [&](const std::string& line) {
            for (const char* a : awaited)
                if (line == a)
                    c->GotIt = true;
            return c->GotIt.load();
        });
    };
    return com.SendCommand(command) == 1;
}

HangUpResult HangUpOpenPort(TPollCom& com, const THangUpTiming& t) {
    com.PurgeCommPort(transport::PURGE_RXCLEAR);
    // The guard time of silence before the escape characters.
    QThread::msleep(t.GuardMs + t.MarginMs);
    // The modem answers OK once the guard time after them has passed.
    if (!SendAndAwait(com, "Escape", "+++", t.GuardMs + t.MarginMs + t.AnswerMs, {kOkLine}))
        return HangUpResult::NoEscape;
    if (!SendAndAwait(com, "Hang Up", "ATH\r\n", t.AnswerMs, {kOkLine, "NO CARRIER\r\n"}))
        return HangUpResult::NoHangUpAnswer;
    return HangUpResult::HungUp;
}

} // namespace

HangUpResult HangUpModems(TPollCom& com, const THangUpTiming& timing) {
    const bool wasOpen = com.Connected() != 0;
    const bool wasThreaded = com.Threaded();
    if (wasOpen)
        com.CloseConnection();
    HangUpResult result = HangUpResult::PortFailed;
    if (com.OpenConnection(false)) {
        result = HangUpOpenPort(com, timing);
        com.CloseConnection();
    }
    // The calls are over: the line is let go, and DTR drops (which also ends a call that
    // missed the hang-up, on a modem set to hang up then).
    com.HoldLine(false);
    if (wasOpen)
        com.OpenConnection(wasThreaded);
    return result;
}

const char* HangUpFailureText(HangUpResult result) {
    switch (result) {
    case HangUpResult::HungUp:
        return nullptr;
    case HangUpResult::NoEscape:
        return "The modem did not answer the escape sequence \"+++\".\nIt may still be "
               "connected: check it and hang it up by hand.";
    case HangUpResult::NoHangUpAnswer:
        return "The modem did not answer the hang-up command.\nIt may still be connected: check "
               "it and hang it up by hand.";
    case HangUpResult::PortFailed:
        return "The serial port could not be opened to hang up the modems.";
    }
    return nullptr;
}

std::optional<HangUpResult> ModemButtonReleased(TPollCom& com, const THangUpTiming& timing) {
    if (platform::ask(kHangUpCaption, kHangUpQuestion, platform::Buttons::YesNo,
                      platform::Icon::Question) != platform::Answer::Yes)
        return std::nullopt;
    return HangUpModems(com, timing);
}

} // namespace pollcom
