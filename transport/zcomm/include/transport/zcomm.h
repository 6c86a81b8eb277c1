#pragma once
// TZComm, the serial-port component: opens a serial device by name, applies
// line settings and time-outs from its properties, reads and writes bytes and
// tells its owner on the user-interface thread that characters have arrived
// (OnDataAvailable). Two revisions share this class: "1.0.1" (the tracking
// console and the site server, base of their own serial classes) and "1.0.8"
// (the unit console, the memory loader and the modem setup tool).
//
// How the component runs on a POSIX terminal device
// -------------------------------------------------
// Opening. `Port` is a COM name ("COM1", any case), resolved through the
// suite's port map (platform/portmap.h), or a device path used as it is. A
// COM name is at most 15 characters; a longer one fails to open rather than
// being cut to a different name. Device paths are not cut either: a path
// (/dev/pts/12, /tmp/links/line2, /dev/serial/by-id/...) names a file, and
// opening a shortened path could open a different device. The device is
// opened read/write, non-blocking, without becoming the controlling terminal,
// and exclusively: flock(LOCK_EX|LOCK_NB) on the device, which every process
// of the suite honours, plus TIOCEXCL, which keeps other programs out as
// well. TIOCEXCL does not stop a process with CAP_SYS_ADMIN (root), so for
// root the lock is what makes a second open fail. Both are released at close.
//
// Line settings (SetConnection) go through termios2, so any baud rate works
// (BOTHER for rates without a B constant). Mark and space parity use CMSPAR,
// parity checking INPCK, XON/XOFF output and input IXON/IXOFF with the XON
// and XOFF characters as VSTART/VSTOP, CTS flow CRTSCTS (which is also what
// "RTS in handshake mode" does). Raw binary mode; reads never wait (VMIN 0,
// VTIME 0). Pseudo-terminals keep 8 data bits and no parity whatever is
// asked; real UARTs take all of it.
//
// Settings a terminal device cannot express are kept in the properties and
// treated as follows, never pretended:
// - XOnLimit / XOffLimit: the kernel chooses its own thresholds; stored only.
// - DSRFlowCtl, DSRSensitive, TXResume: no terminal equivalent; stored only.
//   With DSRFlowCtl the DTR line is left raised (no DTR handshake exists).
// - DTR/RTS control: RTS "disabled" (1.0.1) lowers the line at SetConnection,
//   "enabled" (1.0.8) raises it; RTS handshake is CRTSCTS. DTR is raised after
//   every open in both revisions, and SetConnection never lowers it: a modem
//   set to hang up on a DTR drop would lose its call at every change of line
//   settings (and at the settings applied by every open) while its link is up.
//   "Disabled" DTR therefore leaves the line as it is; only CloseConnection
//   (and CLRDTR) lowers it. Devices without modem lines (pseudo-terminals)
//   refuse the line changes, which is ignored.
// - ErrorReplace / ErrorChar: done by the component. Error bytes arrive
//   marked (PARMRK) and are replaced by ErrorChar when ErrorReplace is on,
//   else delivered as received; so the port's error character follows
//   ErrorChar.
// - DiscardNULL: done by the component in the read path (plain NUL bytes).
// - AbortOnError: done by the component: while a line error is pending (not
//   yet cleared by ReadComm, GetTransmissionStatus or GetQCountIn/Out),
//   writes fail. 1.0.1's WriteComm clears the error state when it fails.
// - InputQueueSize / OutputQueueSize: the kernel's buffers have fixed sizes;
//   stored only.
// - Time-outs: SetTimeouts stores the five values as the open port's
//   time-outs and GetTimeouts reads them back. Reads never wait for data (a
//   read asks only for what FIONREAD reports buffered), so the read time-outs
//   change nothing; the write time-outs bound 1.0.1's WriteComm.
// - Line errors: counted by the driver (TIOCGICOUNT on UARTs; pseudo-
//   terminals count none) and turned into CE_* bits by the difference to the
//   last clear. SetLineErrorSource replaces the source (tests inject counts).
//
// Notifications. A notification thread, one priority step below normal (its
// nice value is the process's plus one, set with setpriority on its thread
// id), waits in epoll for new characters on the device and for the wake-up
// descriptor that CloseConnection signals. The device is watched edge-
// triggered, so a wake-up means characters arrived, as a receive-character
// event does; bytes left unread do not wake it again. On new characters it
// posts the data notification (WM_USER, first parameter the number of this
// connection, second 0) to the notification window and then waits for the
// acknowledgement that MessageCOMM gives after OnDataAvailable has run, so at
// most one notification is outstanding (the first one never waits). When the
// handler has read some bytes but left others, one more notification follows
// for the rest; a handler that reads nothing is not called again until more
// characters come. Messages of an earlier connection are ignored.
//
// A device that vanishes while open (adapter unplugged, pseudo-terminal
// master closed: hang-up, error or a failing FIONREAD) ends the thread's
// loop after one last notification; the next ReadComm reports CE_IOE with
// "Read Error" through OnErrorOccurred, once, and reads and writes return 0
// from then on. Connected stays 1 until the owner calls CloseConnection;
// OpenConnection works again once the device is back.
//
// Reads. ReadComm asks for at most what is buffered, so a read never goes
// pending, and 1.0.8's "pending read into a released buffer" cannot happen.
// Writes. 1.0.1 writes the whole buffer within the total write time-out
// (TimeoutWriteConstant + TimeoutWriteMultiplier * count ms; both 0: no
// limit), as an overlapped write would end at its total time-out. 1.0.8
// writes byte by byte, each with a 2000 ms guard, and stops at the first
// byte that cannot be written (result 0); a byte that timed out is not sent.
//
// Notification window. 1.0.8 makes it in the constructor. 1.0.1 makes it
// through the virtual MakeWindow on first need (OpenConnection or
// NotificationWindow()), not from the constructor: a virtual called there
// would not reach a subclass's override. The window's procedure is the
// virtual WindowMessageProc, so a subclass handles its own message numbers by
// overriding it and passing everything else on; an override of MakeWindow
// may also install a window of its own with SetNotificationWindow.
//
// The destructor closes an open connection, so the thread never outlives the
// component.
#include "platform/messagewindow.h"
#include "transport/zcommline.h"

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace transport {

enum TParity { no_parity, odd_parity, even_parity, mark_parity, space_parity };
enum TDataBits { databits4, databits5, databits6, databits7, databits8 };
enum TStopBits { stop1, stop1x5, stop2 };

enum class TZCommRevision { v1_0_1, v1_0_8 };

// PurgeCommPort flags.
constexpr std::uint32_t PURGE_TXABORT = 0x0001;
constexpr std::uint32_t PURGE_RXABORT = 0x0002;
constexpr std::uint32_t PURGE_TXCLEAR = 0x0004;
constexpr std::uint32_t PURGE_RXCLEAR = 0x0008;

// EscapeComm functions.
constexpr std::uint32_t SETXOFF = 1; // output held as if XOFF had been received
constexpr std::uint32_t SETXON = 2;  // output resumed as if XON had been received
constexpr std::uint32_t SETRTS = 3;
constexpr std::uint32_t CLRRTS = 4;
constexpr std::uint32_t SETDTR = 5;
constexpr std::uint32_t CLRDTR = 6;
constexpr std::uint32_t RESETDEV = 7; // no serial device can be reset: result 0
constexpr std::uint32_t SETBREAK = 8;
constexpr std::uint32_t CLRBREAK = 9;

// Text of OnErrorOccurred.
inline constexpr const char* kReadErrorText = "Read Error";

// The line-error counters of an open device: true and the counters, or
// false when the device keeps none.
using LineErrorSource = std::function<bool(int fd, zcommline::LineErrorCounts& counts)>;
// The default source: TIOCGICOUNT.
bool readDriverErrorCounts(int fd, zcommline::LineErrorCounts& counts);

// Raises (on) or lowers a modem control line (TIOCM_DTR, TIOCM_RTS) of an open device; false
// when the device refuses.
using ModemLineControl = std::function<bool(int fd, int line, bool on)>;
// The default: TIOCMBIS / TIOCMBIC.
bool setDriverModemLine(int fd, int line, bool on);

class TZComm : public QObject {
public:
    using TDataAvailableEvent = std::function<void(TZComm* Sender)>;
    using TErrorOccurredEvent =
        std::function<void(TZComm* Sender, int error, const std::string& errorstr)>;

    explicit TZComm(TZCommRevision revision, QObject* owner = nullptr);
    ~TZComm() override;
    TZComm(const TZComm&) = delete;
    TZComm& operator=(const TZComm&) = delete;

    // Published properties (read by OpenConnection, SetConnection and
    // SetTimeouts; changing one changes nothing on an open port by itself).
    std::string Port;
    std::int32_t BaudRate = 9600;
    TParity Parity = no_parity;
    TDataBits DataBits = databits8;
    TStopBits StopBits = stop1;
    bool EnableParity = true;
    bool CTSFlowCtl = false;
    bool DSRFlowCtl = false;
    bool DSRSensitive = false;
    bool TXResume = false;
    bool XOuputFlowCtl = true;
    bool XInputFlowCtl = true;
    char XOnChar = 17;
    char XOffChar = 19;
    std::int32_t XOnLimit = 150;
    std::int32_t XOffLimit = 150;
    bool ErrorReplace;
    char ErrorChar = '~';
    bool DiscardNULL = false;
    bool AbortOnError = true;
    std::int32_t InputQueueSize;
    std::int32_t OutputQueueSize;
    std::int32_t MaxReadLength = 8192;
    std::uint32_t TimeoutReadInterval;
    std::uint32_t TimeoutReadMultiplier;
    std::uint32_t TimeoutReadConstant;
    std::uint32_t TimeoutWriteMultiplier;
    std::uint32_t TimeoutWriteConstant;

    TDataAvailableEvent OnDataAvailable;
    TErrorOccurredEvent OnErrorOccurred;

    // Read-only properties.
    int State() const { return state_; }
    int Connected() const { return connected_; }
    std::string Version() const;
    void SetVersion(const std::string&) {} // accepted, changes nothing
    TZCommRevision Revision() const { return revision_; }
    std::uint32_t QCountIn() { return GetQCountIn(); }
    std::uint32_t QCountOut() { return GetQCountOut(); }
    // The last non-empty text GetText returned.
    const std::string& LastText() const { return lastText_; }
    // The system error (errno) of the last open that failed, 0 after one that
    // succeeded: ENOENT for a missing device or an unmapped COM name, EBUSY
    // for a line another program holds, EACCES, ENOTTY for a file that is not
    // a terminal, EINVAL for settings the line cannot take.
    int LastError() const { return lastError_; }

    int OpenConnection();
    int CloseConnection();
    int SetConnection();
    int SetTimeouts();
    int GetTimeouts();
    int SetFlowCtl(int on);
    std::uint32_t ReadComm(void* buffer, std::uint32_t count);
    int WriteComm(const void* data, std::uint32_t count);
    int WriteCommByte(std::uint8_t value);
    int PurgeCommPort(std::uint32_t flags);
    int EscapeComm(std::uint32_t function);
    std::string GetText();
    void SetText(const std::string& text);

    bool CheckIDE() const { return true; }
    int ClearDTR() { return EscapeComm(CLRDTR); }
    int SetDTR() { return EscapeComm(SETDTR); }
    int ClearRTS() { return EscapeComm(CLRRTS); }
    int SetRTS() { return EscapeComm(SETRTS); }
    // Query and clear the line-error state; bytes in the input (received,
    // not yet read) and output (not yet sent) queues; 0 when closed.
    std::uint32_t GetQCountIn();
    std::uint32_t GetQCountOut();
    // Query and clear the line-error state; the error bits (CE_IOE stays set
    // while the device is lost).
    int GetTransmissionStatus();

    // The notification window (made on first need in 1.0.1). Workers of
    // subclasses post their own messages to it.
    platform::WindowHandle NotificationWindow();

    // Replaces the line-error counter source (default readDriverErrorCounts).
    void SetLineErrorSource(LineErrorSource source);
    // Replaces how modem control lines are set (default setDriverModemLine); tests watch DTR
    // on pseudo-terminals, which have no modem lines.
    void SetModemLineControl(ModemLineControl control) { modemLines_ = std::move(control); }

protected:
    // 1.0.1: makes the notification window; the base makes a MessageWindow
    // whose procedure is WindowMessageProc.
    virtual void MakeWindow();
    void SetNotificationWindow(std::unique_ptr<platform::MessageWindow> window);
    // Procedure of the notification window: the data notification goes to
    // MessageCOMM; anything else is left to the default handling (result 0;
    // the end-session messages are then answered with 1).
    virtual platform::LResult WindowMessageProc(unsigned msg, platform::WParam w,
                                                platform::LParam l);
    // Handles the data notification: nothing (result 0) when not connected or
    // when the message belongs to an earlier connection; otherwise raises
    // OnDataAvailable, acknowledges and returns 1.
    virtual int MessageCOMM(platform::WParam w, platform::LParam l);
    // Called by ReadComm when a read fails at once; `error` is the errno.
    virtual void ReadFailed(int error) {}

    // For subclasses that open the port their own way: open the device and
    // apply time-outs and line settings (no thread, Connected unchanged) /
    // close it; the descriptor of the open device, else -1.
    bool OpenPort();
    void ClosePort();
    int PortHandle() const { return fd_; }
    void SetConnected(int connected) { connected_ = connected; }

private:
    struct Shared;
    struct PortTimeouts {
        std::uint32_t readInterval = 0, readMultiplier = 0, readConstant = 0;
        std::uint32_t writeMultiplier = 0, writeConstant = 0;
    };

    bool ensureWindow();
    zcommline::LineSettings lineSettings() const;
    void setModemLine(int bit, bool on);
    void sampleErrors();
    std::uint32_t takeErrors();
    bool writeBlocked();
    void markLost();
    void reportLoss();
    std::uint32_t inputCount();
    bool waitWritable(std::int64_t timeoutMs);

    const TZCommRevision revision_;
    int state_ = 2;
    int connected_ = 0;
    std::string lastText_;
    int lastError_ = 0;

    int fd_ = -1;
    std::unique_ptr<platform::MessageWindow> window_;
    std::shared_ptr<Shared> shared_; // of the running notification thread
    std::thread thread_;
    std::uint64_t connectionId_ = 0; // of the current connection, 0 when none
    std::uint64_t nextConnectionId_ = 1;

    PortTimeouts portTimeouts_;
    LineErrorSource errorSource_;
    ModemLineControl modemLines_ = setDriverModemLine;
    zcommline::LineErrorCounts errorBaseline_;
    std::uint32_t pendingErrors_ = 0;
    bool lost_ = false;
    bool lossReported_ = false;
    zcommline::ReceiveFilter receiveFilter_;
};

// The reason a failed open gives the operator: the system's text of `error`
// (an errno from LastError()), and for a port that exists but is not
// permitted also the cure: "Permission denied: add the user to the 'dialout'
// group".
std::string OpenErrorText(int error);
// The box every program shows when its serial port cannot be opened: the program's own text,
// a blank line, then the port and the reason with its cure:
//   "<text>\n\n<port>: <OpenErrorText(error)>"
// ("No serial port is chosen." in place of the last line when the port is empty).
std::string OpenErrorMessage(std::string_view text, std::string_view port, int error);

} // namespace transport
