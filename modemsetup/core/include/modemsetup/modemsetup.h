#pragma once
// The modem setup tool's core: the serial line to one modem, the four stored set-up strings
// and free commands sent on it, and the modem's answer cut into lines. Nothing checks what
// the modem answers; the user reads it. Everything runs on the user-interface thread.
//
// No widgets here: the window shows the lines and routes the buttons.
#include "dfproto/framers.h"
#include "transport/commcommand.h"
#include "transport/zcomm.h"

#include <QObject>
#include <functional>
#include <string>

namespace modemsetup {

inline constexpr const char* kOrigCmdText = "AT &F &D0 -SMS=1 #VLS=5 $SB2400 &E3 E0  X4 &W";
inline constexpr const char* kAnsCmdText = "AT &F &D0 -SMS=1 #VLS=5 $SB2400 &E3 E0 S0=1 &W";
inline constexpr const char* kOrigCmdPCPCText = "AT &F &D0 -SMS=1 #VLS=5 $SB38400 &E3 E0  X4 &W";
inline constexpr const char* kAnsCmdPCPCText = "AT &F &D0 -SMS=1 #VLS=5 $SB38400 &E3 E0 S0=1 &W";

inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kOpenFailedText =
    "Error in opening the COM Port. \nCheck to see if another application is using it.";
inline constexpr const char* kNoConnectionText = "No connection";
// The port vanished while open (adapter unplugged): it is closed.
inline constexpr const char* kPortLostText =
    "The COM port stopped working and has been closed.\nCheck the cable and the adapter, then "
    "use \"Setup COM Port\" to connect again.";
inline constexpr const char* kConnectedStatus = "Connected";
inline constexpr const char* kNotConnectedStatus = "Not Connected";

// The longest free command, without the line end the tool adds.
inline constexpr std::size_t kMaxCommandLength = 80;
// Most bytes one notification reads.
inline constexpr std::uint32_t kReadSize = 127;

class TModemSetup : public QObject {
public:
    explicit TModemSetup(QObject* parent = nullptr);
    ~TModemSetup() override;
    TModemSetup(const TModemSetup&) = delete;
    TModemSetup& operator=(const TModemSetup&) = delete;

    transport::TZComm ZComm1{transport::TZCommRevision::v1_0_8};
    transport::TSerialCommand OrigCmd;
    transport::TSerialCommand AnsCmd;
    transport::TSerialCommand OrigCmdPCPC;
    transport::TSerialCommand AnsCmdPCPC;

    // The line settings every showing of the connection dialog starts from: "Com1", 2400
    // baud, 8 data bits, no parity, 1 stop bit.
    void ResetLineSettings();
    // Opens the port with the component's settings (closing it first when open). On failure
    // the error message; the status follows the outcome.
    bool OpenConnection();
    void CloseConnection();
    bool Connected() const { return connected_; }
    const std::string& Status() const { return status_; }

    // A set-up button: its text, then CR LF. False ("No connection") when not connected.
    bool SendSetup(transport::TSerialCommand& command);
    // "Send": the text (at most 80 characters), then CR LF.
    bool SendText(const std::string& text);

    // Text written (newest first in the "Sent" list), a line the modem sent (newest first in
    // "Received"), the status bar's text.
    std::function<void(const std::string& text)> OnSent;
    std::function<void(const std::string& line)> OnReceived;
    std::function<void(const std::string& status)> OnStatus;

private:
    void SerFrame1ZComm1DataAvailable();
    void ZComm1ErrorOccurred(int error);
    bool CheckConnected();
    bool WriteLine(const std::string& text);
    void SetStatus(bool connected);

    bool connected_ = false;
    std::string status_ = kNotConnectedStatus;
    dfproto::ModemLineFramer lines_;
};

} // namespace modemsetup
