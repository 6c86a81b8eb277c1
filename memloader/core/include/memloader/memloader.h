#pragma once
// The memory loader's core: reads the memory channels of an ICOM IC-R8500 behind a DF unit
// (its CI-V port hangs on the unit's port 2) one after another, and writes them as a channel
// file the tracking console's channel editor imports.
//
// One read is in flight at a time. The chain: "Get Frequencies" sends the read of channel 0;
// each accepted channel reply lets the 10 ms download timer send the next channel, up to
// channel 99. A blank channel, an FA answer, a read the receiver leaves unanswered for its
// time-out, Abort, or a port that goes away end the download. Everything runs on the
// user-interface thread: the serial component's notifications and the two timers.
//
// No widgets here: the window shows what this class holds and calls its actions.
#include "dfproto/framers.h"
#include "platform/portmap.h"
#include "transport/commcommand.h"
#include "transport/zcomm.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace memloader {

inline constexpr int kDefaultPort = 1; // "COM1", when the machine has it
inline constexpr int kPortCount = 6;   // "COM1" ... "COM6"
inline constexpr int kDefaultRxAddress = 0x4A;
inline constexpr int kMaxRxAddress = 0x9F;
inline constexpr int kDefaultBank = 21;
inline constexpr int kMaxBank = 24;
inline constexpr int kChannelsPerBank = 100;
inline constexpr std::size_t kMaxSentLines = 500;
inline constexpr int kCommandTimeOutMs = 1000;
inline constexpr int kDownloadTickMs = 10;
inline constexpr int kLineBaud = 2400;

inline constexpr const char* kOpenFailedCaption = "COM Error";
inline constexpr const char* kOpenFailedText = "Unable to Open COM Port.";
inline constexpr const char* kPortClosedCaption = "COM Port Closed";
inline constexpr const char* kPortClosedText =
    "No COM port is open.  Select a COM Port from the menu.";
inline constexpr const char* kNoResponseCaption = "Receiver Not Responding";
inline constexpr const char* kNoResponseText =
    "The receiver did not respond to the last command.\nMake sure the serial cable is connected "
    "to the DF and \nthe CIV cable is connected to the Remote port on the receiver.\nMake sure "
    "the CIV address is correct.";
// A channel read answered only for another channel or bank (a late answer to an earlier read,
// a receiver still on another bank): the address is right, so the message does not send the
// operator after it.
inline constexpr const char* kOtherChannelCaption = "Receiver Answered Another Channel";
inline constexpr const char* kOtherChannelText =
    "The receiver answered for another channel or bank than the one asked for";
inline constexpr const char* kRefusedCaption = "RX Error";
inline constexpr const char* kRefusedText = "Receiver Responded with 0xFA";
// A channel's frequency bytes that are not decimal digits: the download stops there, rather
// than write a frequency that is none or blame the cable with "not responding".
inline constexpr const char* kNotAFrequencyText =
    "The receiver sent a frequency that is not a number for channel ";
// A port that vanished while open (adapter unplugged): the port is closed.
inline constexpr const char* kPortLostText =
    "The COM port stopped working and has been closed.\nCheck the serial cable and the adapter, "
    "then connect again.";
inline constexpr const char* kSaveFailedCaption = "File Error";
inline constexpr const char* kFileFilter = "Comma Separated (*.csv)|*.csv";

// The port chosen at start: the first of "COM1" ... "COM6" in the machine's port list (the port
// map's own names come first there, then the serial ports present), or 0 - none - when the list
// holds none of them, so that a ttyS node without a UART is never opened unasked.
int DefaultPortNumber(const std::vector<platform::SerialPortInfo>& ports);

// The channel's frequency text: f5, f4, ".", f3, f2, f1, each byte as its two BCD digits
// (f1..f5 in wire order, least significant first): 00 00 05 45 01 gives "0145.050000".
// Nothing when a byte is not BCD.
std::optional<std::string> FrequencyText(const std::array<std::uint8_t, 5>& f);

// The channel file: per line of the list, in order, the frequency text, ",", the line number
// counted from 1, CR LF. Line n holds memory channel n - 1.
std::string ChannelFileText(const std::vector<std::string>& frequencies);
// Writes the channel file atomically: a crash or a full disk leaves the old file whole or
// no file, never half of one. False with the reason on failure.
bool SaveChannelFile(const QString& path, const std::vector<std::string>& frequencies,
                     QString* error = nullptr);

// The command bytes as written to the "Sent" list: lower-case hexadecimal, a blank after each.
std::string SentLine(const std::uint8_t* bytes, std::size_t count);

class TMemLoader : public QObject {
public:
    explicit TMemLoader(QObject* parent = nullptr);
    ~TMemLoader() override;
    TMemLoader(const TMemLoader&) = delete;
    TMemLoader& operator=(const TMemLoader&) = delete;

    transport::TZComm ZComm1{transport::TZCommRevision::v1_0_8};
    transport::TSerialCommand GetBankName;
    transport::TSerialCommand GetMemFreq;
    QTimer CommandTimer;
    QTimer DwnLoadTimer;

    // ---- settings ----------------------------------------------------------------------
    int PortNumber() const { return port_; } // 0 when none is chosen
    // Choosing "COMn" from the menu: an open port is closed, the new one opened.
    void SetPortNumber(int n);
    int RxAddress() const { return rxAddress_; }
    void SetRxAddress(int address); // 1..0x9F
    int Bank() const { return bank_; }
    // Choosing a bank reads its name.
    void SetBank(int bank); // 0..24

    // ---- actions -----------------------------------------------------------------------
    bool PortOpen() const { return ZComm1.Connected() != 0; }
    // Opens the port (then reads the bank name) or closes it. True when the port is open after.
    bool ConnectExecute();
    void ReadBankName();
    void GetFreq();
    void Abort();
    // The save actions are enabled only when no download runs and the list is not empty.
    bool CanSave() const { return !busy_ && !channels_.empty(); }
    // Save: asks for a name when none is set (a cancelled dialog saves nothing).
    bool FileSave();
    // Save As: forgets the name first.
    bool FileSaveAs();
    // New: forgets the channel list, the channel shown and the save file name, so the next
    // Save asks for a name. Refused while a download runs.
    bool FileNew();

    // ---- what the window shows ---------------------------------------------------------
    bool Busy() const { return busy_; }
    const std::vector<std::string>& Channels() const { return channels_; }
    const std::deque<std::string>& SentLines() const { return sent_; }
    int ChanNum() const { return chanNum_; }
    const std::string& Freq() const { return freq_; }
    const std::string& BankName() const { return bankName_; }
    const QString& FileName() const { return fileName_; }
    // Something the window shows has changed.
    std::function<void()> OnChanged;

private:
    void SendLoaderCommand(transport::TSerialCommand& command);
    void ZComm1DataAvailable();
    void ZComm1ErrorOccurred(int error);
    void CommandTimerTimer();
    void DwnLoadTimerTimer();
    void GetBankNameGoodData(const std::uint8_t* msg, int len, bool& gotIt);
    void GetMemFreqGoodData(const std::uint8_t* msg, int len, bool& gotIt);
    void GetMemFreqTimeOut();
    void EnterBusy();
    // Leaves the busy state and stops the chain (both timers).
    void EndDownload();
    void ClosePort();
    void Changed();

    int port_ = kDefaultPort;
    int rxAddress_ = kDefaultRxAddress;
    int bank_ = kDefaultBank;
    bool busy_ = false;
    // The command in progress got a reply for another channel or bank, and none for its own.
    bool otherChannelAnswered_ = false;
    std::vector<std::string> channels_;
    std::deque<std::string> sent_;
    int chanNum_ = 0;
    std::string freq_;
    std::string bankName_;
    QString fileName_;
    dfproto::MemLoaderFramer replies_;
    transport::TSerialCommand* inProgress_ = nullptr;
    transport::TSerialCommand* timerCommand_ = nullptr;
};

} // namespace memloader
