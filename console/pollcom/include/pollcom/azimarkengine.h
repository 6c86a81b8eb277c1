#pragma once
// The tracking console's side of the poll engine: the prebuilt command objects, routing of a
// command to a site (serial line or the site's own network queue), the configuration sequence
// around DF settings, the poll cycle paced by PollTimer, the reply reader with its frame
// assembler, and the time-out handlers with their retry prompts.
//
// These are members of the console's main window; they live here, in a class that needs no
// screen, under the same names, and the main window delegates to them. The engine reaches the
// sites only through TPollSites / TPollSite, the event log and the communications view only
// through their sinks, and asks the user only through the prompt service.
#include "pollcom/pollcom.h"
#include "pollcom/pollsites.h"
#include "pollcom/sinks.h"
#include "transport/comcommand.h"

#include "dfproto/framers.h"
#include "platform/messagewindow.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {
class IniFile;
}

namespace pollcom {

class TAzimarkEngine : public QObject {
public:
    explicit TAzimarkEngine(TPollSites& sites, QObject* parent = nullptr);
    ~TAzimarkEngine() override;
    TAzimarkEngine(const TAzimarkEngine&) = delete;
    TAzimarkEngine& operator=(const TAzimarkEngine&) = delete;

    // ---- collaborators -------------------------------------------------------------------
    TPollCom PollCom;
    TPollSites& Sites;
    TEventLogSink* EventLog = nullptr; // may be null: nothing is logged
    // The main window's check timer; SendRXCommand pauses it around a receiver command.
    QTimer* CheckTimer = nullptr;
    // The main window's status bar is to be repainted (a missed poll changes a site's panel).
    std::function<void()> OnStatusBarChanged;
    // Start the down-site sound timer with this interval (ms).
    std::function<void(int interval)> OnStartSoundTimer;
    // The administrator check for the "Sampling Delay" items (lock flag SAMPCHECK); true
    // when the change may go ahead. Unset: always allowed.
    std::function<bool()> SamplingDelayCheck;
    // Shows / hides the busy cursor around ClosePort.
    std::function<void(bool busy)> OnBusyCursor;

    // The main window's message window. WM_START_POLL is handled here; every other message
    // goes to OnMainMessage (the main window's own handling of the site messages).
    platform::MessageWindow MainMessages;
    std::function<platform::LResult(unsigned msg, platform::WParam w, platform::LParam l)>
        OnMainMessage;

    // ---- settings (section OPTIONS, and DELAY in COM) ---------------------------------------
    std::uint32_t DFRESPONSETIME = 500;
    std::uint32_t RXRESPONSETIME = 500;
    std::uint32_t IPDFRESPONSETIME = 5000;
    std::uint32_t IPRXRESPONSETIME = 5000;
    int RESPONSELIMIT = 10;
    // Shortest time between the starts of two poll cycles (PollTimer's tag).
    std::uint32_t POLLTIME = 500;
    bool SOUNDALERT = true;
    int ONESOUNDINTERVAL = 10000;
    int TWOSOUNDINTERVAL = 10000;
    std::uint32_t SamplingDelay = 0; // 0 (Auto), 25, 50, 100 or 150 ms

    // ---- state ------------------------------------------------------------------------------
    bool PollBusy = false;            // a poll cycle is in progress
    std::uint32_t LastCycleStart = 0; // tick count at the start of the last cycle
    std::uint64_t PollCycles = 0;     // cycles started so far
    // The Run button is down (Run mode). Hold and Off leave it up.
    bool RunButtonDown = false;
    // 50 ms; runs while the console is in Run mode. Its tick is PollTimerTimer.
    QTimer PollTimer;

    // ---- the prebuilt command objects ---------------------------------------------------------
    TSerialCommand PollCmd{"Poll"};
    TSerialCommand CalOnCmd{"Cal On"};
    TSerialCommand CalOffCmd{"Cal Off"};
    TSerialCommand CheckHardwareCmd{"Check Hardware"};
    TSerialCommand CheckSoftwareCmd{"Check Software"};
    TSerialCommand ParameterSettingsCmd{"Parameter Settings"};
    TSerialCommand AORRXCmd{"AOR RX"};
    TSerialCommand AOR8600RXCmd{"AOR8600 RX"};
    TSerialCommand ICOMRXCmd{"ICOM RX"};
    TSerialCommand SetVHFAntennaCmd{"Set VHF Antenna"};
    TSerialCommand SetUHFAntennaCmd{"Set UHF Antenna"};
    TSerialCommand SetUHF1AntennaCmd{"Set UHF1 Antenna"};
    TSerialCommand SetUHF2AntennaCmd{"Set UHF2 Antenna"};
    TSerialCommand AutoDataOutputCmd{"Automatic Data Output"};
    // Framed per channel before each send (receiver address, channel data).
    TSerialCommand SetFrequencyCmd{"Set Frequency"};
    TSerialCommand SetAORFrequencyCmd{"Set AOR Frequency"};
    // Sent only to network sites; no events at all, matched there by ReplyCode.
    TSerialCommand PollFrequencyCmd{"Poll Frequency"};
    TSerialCommand PollAORFrequencyCmd{"Poll Frequency"};

    // ---- operations ---------------------------------------------------------------------------
    // Opens the port in threaded mode when it is closed; tells the user when it cannot. For a
    // command's own try (not the operator's) the same port and reason are told once, until
    // the port has opened or been closed on purpose: every command of a cycle tries to open
    // it, and each would ask again.
    bool EnsurePortOpen(bool operatorAsked = true);
    // Addresses the command to the site's DF unit and sends it by the site's path; false
    // without sending for a modem site whose link is not up.
    bool SendToSite(TSerialCommand& command, TPollSite& site);
    // "Cal On", the command, and for firmware 4.03 or lower (or unknown) "Cal Off".
    bool SendDFSetting(TSerialCommand& command, TPollSite& site);
    // A receiver command already framed to the site's receiver address.
    void SendRXCommand(TPollSite& site, TSerialCommand& command);
    // Queues one "Poll" per polled site; only while the Run button is down.
    void StartPollCycle();
    // PollTimer's tick: posts the start-poll-cycle message when the last cycle has finished
    // and more than POLLTIME ms have passed since it started.
    void PollTimerTimer();
    // OnDataAvailable of every console command.
    void ReadReply(TSerialCommand* command);
    // Runs the console's single frame assembler over the bytes of one read; the completed
    // reply frames in order (sender's address first, without E0 and FD).
    std::vector<dfproto::Bytes> AssembleFrame(const std::uint8_t* data, std::size_t len);
    // The OnTimeOut handlers.
    void PollTimedOut(TSerialCommand* command);
    void DFCommandTimedOut(TSerialCommand* command);
    void RXCommandTimedOut(TSerialCommand* command);
    // Stops the engine's threads, closes the port and empties the queue.
    void ClosePort();
    // The console is closing: polling ends for good. The port is closed, its worker has
    // ended, and every message the worker posted has been handled, all before this returns,
    // while the logs and views it reports to still exist. From now on the port is never
    // opened again (a reply handled meanwhile, or a late timer, may still ask for a command).
    void Shutdown();
    bool IsShutDown() const { return shutDown_; }

    // ---- sampling delay (Setup menu, key DELAY in section COM) --------------------------------
    // The menu item a value selects: 0 Auto, 1 "25 ms", 2 "50 ms", 3 "100 ms", 4 "150 ms";
    // any value but 25, 50, 100 and 150 selects Auto.
    static int SamplingDelayItem(std::uint32_t ms);
    static std::uint32_t SamplingDelayOfItem(int item);
    // A menu item chosen: after the administrator check, set SamplingDelay. False (nothing
    // changed) when the check fails.
    bool ChooseSamplingDelay(int item);
    void ReadSamplingDelay(const platform::IniFile& ini);
    void WriteSamplingDelay(platform::IniFile& ini) const;

private:
    bool shutDown_ = false;
    std::string openErrorTold_; // the open error last told, until the port opens or is closed
    void BuildCommandTable();
    void BindDF(TSerialCommand& cmd, int code, std::uint8_t replyCode,
                void (TPollSites::*onGoodData)(TSerialCommand*, const std::uint8_t*, std::int32_t,
                                               bool&),
                bool withTimeOutPrompt);
    platform::LResult MainWindowMessage(unsigned msg, platform::WParam w, platform::LParam l);
    void WriteEvent(const std::string& text);

    dfproto::ConsoleSerialFramer Framer;
    bool StartPollPosted = false;
};

} // namespace pollcom
