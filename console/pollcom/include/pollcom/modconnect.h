#pragma once
// Dial-up of modem sites: the screen-free core of the modem connection dialog TModemConnect,
// the console's ConnectModems step around it, and hanging the modems up.
//
// The sites that use a modem are called one after another before polling starts, each with
// its own local modem switched on in turn by the operator, over the console's one serial port
// opened in the poll engine's synchronous mode. For each site the dialog sends "Testing Modem"
// (AT, 1 s) and, when the modem answered OK, "Dialing" (AT D number, 90 s). Every failure asks
// "Modem Error" with Retry (the same site again at the next Connect) or Cancel (the next site).
// The links then outlast the dialog: the port stays open with DTR raised (the line is held,
// see TPollCom::HoldLine) until the hang-up, and polling takes it over in threaded mode.
//
// Time: the dialog's reply waits run on the poll engine's synchronous clock and its pauses
// (the status shown for a second) through a pause function; both come from TDialClock, so
// tests run the 90 s dial time-out without waiting for it. The hang-up's guard times are line
// timing, measured by the modem itself, and always wait for real.
#include "pollcom/pollcom.h"

#include "dfproto/framers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pollcom {

// What the dial-up needs of a site (the site model implements it).
class TModemSite {
public:
    virtual ~TModemSite() = default;
    virtual const std::string& Name() const = 0;
    // Used exactly as entered.
    virtual const std::string& TelephoneNumber() const = 0;
    // Commands go to a modem site only while its mark is set.
    virtual void SetModemReady(bool ready) = 0;
};

struct TDialClock {
    // Milliseconds, wrapping like the tick count (default: the tick count).
    std::function<std::uint32_t()> Ticks;
    // Holds the main thread for ms (default: a plain sleep, as the dialog has always done).
    std::function<void(std::uint32_t ms)> Pause;
};

inline constexpr std::uint32_t kModemTestTimeOutMs = 1000;
inline constexpr std::uint32_t kModemDialTimeOutMs = 90000;
inline constexpr std::uint32_t kModemStatusPauseMs = 1000;
inline constexpr std::size_t kModemReadSize = 80;
inline constexpr std::size_t kMaxDialCommandLength = 79;

inline constexpr const char* kModemErrorCaption = "Modem Error";
inline constexpr const char* kModemTestFailedText =
    "Modem test failed.  Make sure modem is ON and connected to the serial port.";
inline constexpr const char* kModemDialTimeOutText = "Modem failed to connect within 90 seconds";
// The port went away (adapter unplugged) while a site was being called.
inline constexpr const char* kModemPortLostText =
    "The serial port stopped working while the modem was being called.\nCheck the cable and "
    "the adapter to the modem.";
inline constexpr const char* kAllConnectedStatus = "All Sites Connected";
inline constexpr const char* kNotAllConnectedStatus = "Not all sites connected";

// The text shown for a failure result line of the dial, or null for any other line.
const char* DialFailureText(const std::string& line);
// "AT D" + number + CR LF, at most 79 characters in all (a longer number is cut).
std::string DialCommandText(const std::string& number);

// The dialog's logic. The dialog window shows Caption, Status and the two buttons as this
// class says, calls ConnectBtnClick for "Connect", and closes when OnClose is called.
class TModemConnect {
public:
    TModemConnect(TPollCom& com, std::vector<TModemSite*> sites, TDialClock clock = {});
    ~TModemConnect();
    TModemConnect(const TModemConnect&) = delete;
    TModemConnect& operator=(const TModemConnect&) = delete;

    void FormCreate();
    void ConnectBtnClick();
    // "Cancel": the dialog closes with the result cancel.
    void CancelBtnClick();

    // ---- what the dialog shows ---------------------------------------------------------
    std::string Caption = "Modem Connections";
    std::string Status;
    bool ConnectEnabled = true;
    bool CancelEnabled = true;
    bool CancelVisible = true;
    // "Connect" has become the final "OK" button (centred) that closes with the result OK.
    bool ConnectIsOk = false;
    // The status changed: the dialog repaints now (the calls below block the main thread).
    std::function<void()> OnRepaint;
    // The dialog closes with this result (true: OK, false: cancel).
    std::function<void(bool ok)> OnClose;

    int SitesConnected() const { return connected_; }
    int NextIndex() const { return next_; }
    // The last line the modem sent that was not the awaited one, without its line end.
    const std::string& LastLine() const { return lastLine_; }

    TSerialCommand TestCmd{"Testing Modem"};
    TSerialCommand DialCmd{"Dialing"};

private:
    void CallSite(TModemSite& site);
    void ShowStatus(std::string text);
    void ReadLines(TSerialCommand* command);
    void TestReply(TSerialCommand& command, const std::string& line);
    void DialReply(TSerialCommand& command, const std::string& line);
    void Failed(const std::string& text);

    TPollCom& com_;
    std::vector<TModemSite*> sites_;
    TDialClock clock_;
    int next_ = 0;
    int connected_ = 0;
    bool failed_ = false;
    bool modemOk_ = false;
    std::string lastLine_;
    dfproto::ModemLineFramer lines_;
    std::vector<TSerialCommand*> order_;
    std::function<std::uint32_t()> previousTicks_;
    transport::TZComm::TErrorOccurredEvent previousError_;
    bool lost_ = false;
};

// TSites::ConnectModems: closes the port if open (and waits 100 ms), opens it in synchronous
// mode and holds the line, waits 50 ms and purges it, runs the dialog through `showModal`
// (which returns when it has closed), and closes the port, which stays open for the calls
// with DTR raised. Without sites, or when the port cannot be opened, no dialog is shown.
// Returns the result of closing the port (always true). A site gets its modem-ready mark only
// when its call connected.
bool ConnectModems(TPollCom& com, const std::vector<TModemSite*>& sites,
                   const std::function<void(TModemConnect&)>& showModal, TDialClock clock = {});

// ---- hanging up -------------------------------------------------------------------------
//
// A modem leaves data mode on "+++" only between two guard times of silence on the line (S12,
// 50/50 s = 1 s, which the set-up strings leave as it is); an "ATH" sent before the modem has
// confirmed the escape with "OK" goes to the far end as data and the call stays up. So the
// hang-up keeps the line silent for the guard time plus a margin, writes "+++", waits for the
// modem's "OK" (it comes one guard time later), and only then writes "ATH" and waits for its
// answer.
enum class HangUpResult {
    HungUp,         // every modem confirmed the escape, "ATH" was answered
    NoEscape,       // no "OK" to "+++": no modem answered, or it stayed in data mode
    NoHangUpAnswer, // "ATH" was not answered
    PortFailed,     // the port could not be opened
};

struct THangUpTiming {
    std::uint32_t GuardMs = 1000;  // the modem's escape guard time (S12 = 50)
    std::uint32_t MarginMs = 250;  // on top of each guard time
    std::uint32_t AnswerMs = 2000; // for each answer beyond the guard time
};

// Hangs up the modems on the port. An open port (polling must be held first) is reopened in
// synchronous mode for the hang-up and then restored to its mode; a closed one is opened in
// synchronous mode and closed again. Either way the held line is let go (DTR drops).
HangUpResult HangUpModems(TPollCom& com, const THangUpTiming& timing = {});

inline constexpr const char* kHangUpCaption = "Disconnect Modems";
inline constexpr const char* kHangUpQuestion =
    "Are you sure you want to hang up\nthe modem connections";
// The message for a hang-up that did not end with the modems' confirmation; null for HungUp.
const char* HangUpFailureText(HangUpResult result);

// The modem button released: asks kHangUpQuestion (Yes/No). No: nothing is sent and the
// result is nothing (the button goes down again). Yes: the hang-up's result.
std::optional<HangUpResult> ModemButtonReleased(TPollCom& com, const THangUpTiming& timing = {});

} // namespace pollcom
