#include "pollcom/azimarkengine.h"

#include "dfproto/commands.h"
#include "dfproto/firmware.h"
#include "dfproto/frame.h"
#include "platform/inifile.h"
#include "platform/prompts.h"
#include "platform/tickcount.h"
#include "platform/winmsg.h"
#include "transport/zcomm.h"

#include <QThread>
#include <array>

namespace pollcom {

namespace {

constexpr std::uint8_t kAckReply = 251;
constexpr std::array<std::uint32_t, 5> kSamplingDelays{0, 25, 50, 100, 150};

} // namespace

TAzimarkEngine::TAzimarkEngine(TPollSites& sites, QObject* parent)
    : QObject(parent), Sites(sites),
      MainMessages([this](unsigned m, platform::WParam w, platform::LParam l) {
          return MainWindowMessage(m, w, l);
      }) {
    // The console's line: 2400 baud, no XON/XOFF flow control either way, no parity check.
    PollCom.BaudRate = 2400;
    PollCom.XOuputFlowCtl = false;
    PollCom.XInputFlowCtl = false;
    PollCom.EnableParity = false;
    PollCom.MaxReadLength = 8192;
    PollCom.InputQueueSize = 8192;

    PollTimer.setInterval(50);
    QObject::connect(&PollTimer, &QTimer::timeout, this, [this] { PollTimerTimer(); });
    BuildCommandTable();
}

TAzimarkEngine::~TAzimarkEngine() {
    PollTimer.stop();
    if (PollCom.Connected())
        PollCom.CloseConnection();
}

void TAzimarkEngine::BindDF(TSerialCommand& cmd, int code, std::uint8_t replyCode,
                            void (TPollSites::*onGoodData)(TSerialCommand*, const std::uint8_t*,
                                                           std::int32_t, bool&),
                            bool withTimeOutPrompt) {
    // DF command frames are addressed to unit 1 at creation; SendToSite readdresses them.
    cmd.SetFrame(dfproto::BuildFrame(1, dfproto::EncodeCommandCode(code)));
    cmd.ReplyCode = replyCode;
    cmd.OnDataAvailable = [this](TSerialCommand* c) { ReadReply(c); };
    cmd.OnGoodData = [this, onGoodData](TSerialCommand* s, const std::uint8_t* msg,
                                        std::int32_t len,
                                        bool& gotIt) { (Sites.*onGoodData)(s, msg, len, gotIt); };
    if (withTimeOutPrompt)
        cmd.OnTimeOut = [this](TSerialCommand* c) { DFCommandTimedOut(c); };
}

void TAzimarkEngine::BuildCommandTable() {
    using dfproto::code::kCalOff;
    using dfproto::code::kCalOn;
    BindDF(PollCmd, dfproto::code::kPoll, 0, &TPollSites::BrgRcvd, false);
    PollCmd.OnTimeOut = [this](TSerialCommand* c) { PollTimedOut(c); };
    BindDF(CalOnCmd, kCalOn, kAckReply, &TPollSites::FBRcvd, true);
    BindDF(CalOffCmd, kCalOff, kAckReply, &TPollSites::FBRcvd, true);
    BindDF(CheckHardwareCmd, dfproto::code::kCheckHardware, 'H', &TPollSites::HWRcvd, true);
    BindDF(CheckSoftwareCmd, dfproto::code::kCheckSoftware, 'S', &TPollSites::SWRcvd, true);
    BindDF(ParameterSettingsCmd, dfproto::code::kParameterSettings, 'R', &TPollSites::DFParamRcv,
           true);
    BindDF(AORRXCmd, dfproto::code::kAorReceiver, kAckReply, &TPollSites::FBRcvd, true);
    BindDF(AOR8600RXCmd, dfproto::code::kAor8600Receiver, kAckReply, &TPollSites::FBRcvd, true);
    BindDF(ICOMRXCmd, dfproto::code::kIcomReceiver, kAckReply, &TPollSites::FBRcvd, true);
    BindDF(SetVHFAntennaCmd, dfproto::code::kSetVhfAntenna, kAckReply, &TPollSites::FBRcvd, true);
    // "Set UHF Antenna" and "Set UHF2 Antenna" share one code; the DF model decides which
    // name applies.
    BindDF(SetUHFAntennaCmd, dfproto::code::kSetUhf2Antenna, kAckReply, &TPollSites::FBRcvd, true);
    BindDF(SetUHF1AntennaCmd, dfproto::code::kSetUhf1Antenna, kAckReply, &TPollSites::FBRcvd, true);
    BindDF(SetUHF2AntennaCmd, dfproto::code::kSetUhf2Antenna, kAckReply, &TPollSites::FBRcvd, true);
    // Switching automatic output off completes silently when unanswered.
    BindDF(AutoDataOutputCmd, dfproto::code::kAutoOutputOff, kAckReply, &TPollSites::FBRcvd, false);

    // Receiver commands: framed per channel or per site just before each send.
    SetFrequencyCmd.ReplyCode = kAckReply;
    SetFrequencyCmd.OnDataAvailable = [this](TSerialCommand* c) { ReadReply(c); };
    SetFrequencyCmd.OnGoodData = [this](TSerialCommand* s, const std::uint8_t* m, std::int32_t n,
                                        bool& g) { Sites.RXFBToFreqRcvd(s, m, n, g); };
    SetFrequencyCmd.OnTimeOut = [this](TSerialCommand* c) { RXCommandTimedOut(c); };

    SetAORFrequencyCmd.ReplyCode = 'V';
    SetAORFrequencyCmd.OnDataAvailable = [this](TSerialCommand* c) { ReadReply(c); };
    SetAORFrequencyCmd.OnGoodData = [this](TSerialCommand* s, const std::uint8_t* m, std::int32_t n,
                                           bool& g) { Sites.RXAORToFreqRcvd(s, m, n, g); };
    SetAORFrequencyCmd.OnTimeOut = [this](TSerialCommand* c) { RXCommandTimedOut(c); };

    const std::uint8_t readFrequency[] = {0x03};
    PollFrequencyCmd.SetFrame(
        dfproto::BuildFrame(dfproto::kDefaultReceiverAddress, readFrequency, sizeof readFrequency));
    PollFrequencyCmd.ReplyCode = 3;
    const std::uint8_t readState[] = {'R', 'X', '\r', '\n'};
    PollAORFrequencyCmd.SetFrame(dfproto::BuildFrame(1 + 0x20, readState, sizeof readState));
    PollAORFrequencyCmd.ReplyCode = 'V';
}

platform::LResult TAzimarkEngine::MainWindowMessage(unsigned msg, platform::WParam w,
                                                    platform::LParam l) {
    if (msg == platform::WM_START_POLL) {
        StartPollPosted = false;
        StartPollCycle();
        return 1;
    }
    return OnMainMessage ? OnMainMessage(msg, w, l) : 0;
}

void TAzimarkEngine::WriteEvent(const std::string& text) {
    if (EventLog && EventLog->LogEventsOn())
        EventLog->WriteEvent(text);
}

bool TAzimarkEngine::EnsurePortOpen(bool operatorAsked) {
    if (PollCom.Connected())
        return true;
    if (shutDown_)
        return false;
    if (!PollCom.OpenConnection(true)) {
        const std::string text =
            transport::OpenErrorMessage("Com port could not be opened.  Check to see\nif "
                                        "another appicaion is using the port.",
                                        PollCom.Port, PollCom.LastError());
        if (operatorAsked || text != openErrorTold_) {
            openErrorTold_ = text;
            platform::ask("Communications Error", text, platform::Buttons::Ok,
                          platform::Icon::Error);
        }
        return false;
    }
    openErrorTold_.clear();
    // OpenConnection has purged both directions before its worker started (a purge here
    // could discard the first command the worker writes).
    QThread::msleep(50);
    return true;
}

bool TAzimarkEngine::SendToSite(TSerialCommand& command, TPollSite& site) {
    command.SetAddress(site.DFAddress());
    if (!site.LinkUp())
        return false;
    if (site.IPEnabled()) {
        command.TimeOut = IPDFRESPONSETIME;
        return site.QueueNetworkCommand(command);
    }
    if (!EnsurePortOpen(false))
        return false;
    command.TimeOut = DFRESPONSETIME;
    command.Delay = SamplingDelay;
    return PollCom.SendCommand(command) != 0;
}

bool TAzimarkEngine::SendDFSetting(TSerialCommand& command, TPollSite& site) {
    if (!site.LinkUp())
        return false;
    if (!SendToSite(CalOnCmd, site))
        return false;
    // A version text that is not a number counts as unknown, which needs Cal Off.
    const int version = dfproto::ParseFirmwareVersion(site.SWVersion());
    if (!dfproto::NeedsCalOff(version))
        return SendToSite(command, site);
    if (!SendToSite(command, site))
        return false;
    return SendToSite(CalOffCmd, site);
}

void TAzimarkEngine::SendRXCommand(TPollSite& site, TSerialCommand& command) {
    if (site.RXAddress() == 0 || !site.LinkUp())
        return;
    const bool checkWasOn = CheckTimer && CheckTimer->isActive();
    if (CheckTimer)
        CheckTimer->stop();
    if (site.IPEnabled()) {
        command.TimeOut = IPRXRESPONSETIME;
        site.QueueNetworkCommand(command);
        if (CheckTimer)
            CheckTimer->setInterval(static_cast<int>(IPRXRESPONSETIME));
    } else {
        command.TimeOut = RXRESPONSETIME;
        command.Delay = SamplingDelay;
        PollCom.SendCommand(command);
    }
    if (checkWasOn)
        CheckTimer->start();
}

void TAzimarkEngine::StartPollCycle() {
    if (!RunButtonDown)
        return;
    LastCycleStart = platform::tickCount();
    ++PollCycles;
    const std::uint8_t poll[] = {0x00};
    for (TPollSite* site = Sites.GetFirstPolledSite(); site;) {
        TPollSite* next = Sites.NextPolledSite(site);
        PollBusy = true;
        PollCmd.SetFrame(dfproto::BuildFrame(site->DFAddress(), poll, sizeof poll));
        PollCmd.Tag = next ? 0 : 1;
        PollCmd.Delay = SamplingDelay;
        PollCmd.TimeOut = DFRESPONSETIME;
        PollCom.SendCommand(PollCmd);
        site = next;
    }
}

void TAzimarkEngine::PollTimerTimer() {
    if (PollBusy)
        return;
    // One start message at a time: ticks that come while it waits in the queue (behind a
    // prompt, say) would otherwise start a second cycle right behind the first.
    if (StartPollPosted)
        return;
    if (platform::ticksSince(LastCycleStart) > POLLTIME) {
        StartPollPosted = MainMessages.post(platform::WM_START_POLL);
    }
}

std::vector<dfproto::Bytes> TAzimarkEngine::AssembleFrame(const std::uint8_t* data,
                                                          std::size_t len) {
    return Framer.feed(data, len);
}

// Several frames can complete in one read: a late acknowledgement of an earlier command
// followed by the awaited bearing, say. Each is offered to the command in turn until one is
// accepted. Frames after the accepted one are shown in the communications view and dropped,
// not kept for the next command: they came in before the next command was written, so none of
// them can be its reply, and a handler that matches by address alone (a bearing from any known
// site completes a poll) would take such a stale frame as the next command's answer and leave
// the real answer to be misrouted in turn. A partial frame at the end of the read stays in the
// assembler, so a reply split over reads is still put together.
void TAzimarkEngine::ReadReply(TSerialCommand* command) {
    std::array<std::uint8_t, 101> buffer{};
    const int n = PollCom.ReadComm(buffer.data(), 100);
    if (n <= 0)
        return;
    const auto frames = AssembleFrame(buffer.data(), static_cast<std::size_t>(n));
    if (frames.empty())
        return;
    bool accepted = false;
    for (const auto& frame : frames) {
        if (!accepted) {
            bool gotIt = false;
            if (command->OnGoodData)
                command->OnGoodData(command, frame.data(), static_cast<std::int32_t>(frame.size()),
                                    gotIt);
            if (gotIt) {
                accepted = true;
                command->GotIt = true;
            }
        }
        if (PollCom.CommView)
            PollCom.CommView->LogReceived(frame);
    }
    if (command->Tag != 0)
        PollBusy = false;
}

void TAzimarkEngine::PollTimedOut(TSerialCommand* command) {
    TPollSite* site = RunButtonDown ? Sites.FindDFSite(command->Address()) : nullptr;
    if (site) {
        site->SetMissedPolls(site->MissedPolls() + 1);
        if (OnStatusBarChanged)
            OnStatusBarChanged();
        if (site->MissedPolls() > RESPONSELIMIT && site->Enabled()) {
            site->SetMissedPolls(RESPONSELIMIT);
            if (!site->IsDown())
                WriteEvent(site->Name() + " declared down\r\n");
            site->MarkDown();
            if (SOUNDALERT && OnStartSoundTimer) {
                const int down = Sites.GetSitesDown();
                if (down > 1)
                    OnStartSoundTimer(TWOSOUNDINTERVAL);
                else if (down == 1)
                    OnStartSoundTimer(ONESOUNDINTERVAL);
            }
        } else if (site->Enabled()) {
            WriteEvent("Direction Finder at " + site->Name() +
                       " did not respond to the poll command\r\n");
        }
    }
    if (command->Tag != 0)
        PollBusy = false;
}

void TAzimarkEngine::DFCommandTimedOut(TSerialCommand* command) {
    TPollSite* site = Sites.FindDFSite(command->Address());
    if (!site || site->IsDown())
        return;
    const auto answer =
        platform::ask("DF Response Error",
                      "The direction finder at " + site->Name() + " did not respond to the last " +
                          command->CmdName + " command.\r\nWould you like to try again",
                      platform::Buttons::YesNo, platform::Icon::Question);
    if (answer == platform::Answer::Yes) {
        SendToSite(*command, *site); // a new copy, at the back of the queue
    } else {
        site->MarkDown();
        PollCom.RemoveSiteCommands(site->DFAddress(), site->RXAddress());
    }
}

void TAzimarkEngine::RXCommandTimedOut(TSerialCommand* command) {
    TPollSite* site = Sites.FindRXSite(command->Address());
    if (!site || site->IsDown())
        return;
    const auto answer =
        platform::ask("Receiver Response Error",
                      "The receiver at " + site->Name() + " did not respond to the last " +
                          command->CmdName + " command.\r\nWould you like to try again",
                      platform::Buttons::YesNo, platform::Icon::Question);
    if (answer == platform::Answer::Yes) {
        command->Delay = SamplingDelay;
        command->TimeOut = RXRESPONSETIME;
        PollCom.SendCommand(*command);
    } else {
        site->MarkDown();
    }
}

void TAzimarkEngine::ClosePort() {
    openErrorTold_.clear();
    if (OnBusyCursor)
        OnBusyCursor(true);
    PollCom.CloseConnection();
    PollCom.FlushCommands();
    if (OnBusyCursor)
        OnBusyCursor(false);
}

void TAzimarkEngine::Shutdown() {
    shutDown_ = true;
    RunButtonDown = false;
    PollTimer.stop();
    // What the worker posted is handled now; what that posts to the main window goes with the
    // engine's message window.
    PollCom.Shutdown();
    PollCom.FlushCommands();
}

int TAzimarkEngine::SamplingDelayItem(std::uint32_t ms) {
    for (std::size_t i = 1; i < kSamplingDelays.size(); ++i)
        if (kSamplingDelays[i] == ms)
            return static_cast<int>(i);
    return 0;
}

std::uint32_t TAzimarkEngine::SamplingDelayOfItem(int item) {
    if (item < 0 || item >= static_cast<int>(kSamplingDelays.size()))
        return 0;
    return kSamplingDelays[static_cast<std::size_t>(item)];
}

bool TAzimarkEngine::ChooseSamplingDelay(int item) {
    if (SamplingDelayCheck && !SamplingDelayCheck())
        return false;
    SamplingDelay = SamplingDelayOfItem(item);
    return true;
}

void TAzimarkEngine::ReadSamplingDelay(const platform::IniFile& ini) {
    const int value = ini.readInteger("COM", "DELAY", 0);
    SamplingDelay =
        value < 0 ? 0 : SamplingDelayOfItem(SamplingDelayItem(static_cast<std::uint32_t>(value)));
}

void TAzimarkEngine::WriteSamplingDelay(platform::IniFile& ini) const {
    ini.writeInteger("COM", "DELAY", static_cast<int>(SamplingDelay));
}

} // namespace pollcom
