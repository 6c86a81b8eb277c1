#pragma once
// The unit console's command path: the command objects of its main window,
// how each is logged and written to the serial port or the TCP socket, how
// the incoming bytes are cut into replies and handed to the command object
// they belong to, the configuration sequence that wraps every DF code (Cal
// On, then the code) and the start-up queries (model, firmware version,
// parameters, panel) asked one after another after every connection.
//
// Replies are matched against the last command written; a reply that comes
// after another command was written is offered to the newer one. Nothing
// here times out: an unanswered command stays unanswered (the window shows
// that in its status line, see NoAnswer()).
//
// Framing keeps every reply of a read: two frames arriving together are both
// dispatched. An ASCII acknowledgement "$O" goes to the last command only; it
// is not offered to the bearing command as if it were a bearing line. In
// ASCII, binary frames on the link (a site server's own traffic) are passed
// over rather than mixed into the text lines.
#include "transport/commcommand.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dfproto/framers.h"

namespace transport {
class TZComm;
class TZSocket;
} // namespace transport

namespace unitconsole {

using transport::TSerialCommand;

enum class Protocol { ASCII = 0, CIV = 1 };
enum class LinkKind { Serial = 0, Tcp = 1 };

// The traffic lists below the pages.
class TrafficLog {
public:
    explicit TrafficLog(std::size_t limit) : limit_(limit) {}
    // Adds a line; when the list already held more than the limit, its first
    // line goes first (true).
    bool add(std::string line);
    void setLimit(std::size_t limit) { limit_ = limit; }
    const std::deque<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

private:
    std::size_t limit_;
    std::deque<std::string> lines_;
};

class TUnitCommandPath : public QObject {
    Q_OBJECT
public:
    explicit TUnitCommandPath(QObject* parent = nullptr);
    ~TUnitCommandPath() override;

    // ---- the window's command objects ----
    TSerialCommand* GetBearing;
    TSerialCommand* DFCommand;
    TSerialCommand* ASCIIDFCommand;
    TSerialCommand* DFModelCmd;
    TSerialCommand* SWVersionCmd;
    TSerialCommand* GetBearingASCII;
    TSerialCommand* CalOn;
    TSerialCommand* ASCIICalOn;
    TSerialCommand* GetRXFreqCommand;
    TSerialCommand* RXCommand;
    TSerialCommand* GetLimitsCommand;
    TSerialCommand* GetModeCommand;
    TSerialCommand* RecallMemoryCmd;
    TSerialCommand* WriteMemCmd;
    TSerialCommand* ParamCmd;
    TSerialCommand* GetPanelCmd;
    TSerialCommand* RXAFCCmd;
    TSerialCommand* RXAttenCmd;
    TSerialCommand* RXOnOffCmd;
    TSerialCommand* SMeterCmd;

    // ---- connection state ----
    void SetLink(LinkKind link, transport::TZComm* serial, transport::TZSocket* socket);
    LinkKind Link() const { return link_; }
    void SetProtocol(Protocol p);
    Protocol GetProtocol() const { return protocol_; }
    int DFAddress() const { return dfAddress_; }
    int RXAddress() const { return rxAddress_; }
    // Puts the DF address into the DF commands and the receiver address into
    // the receiver commands.
    void SetAddresses(int dfAddress, int rxAddress);
    void SetDFAddress(int dfAddress);

    // ---- sending ----
    // Logs and writes one command (nothing goes out on a socket that is not
    // connected; the line is logged all the same). False when nothing was
    // written.
    bool SendUnitCommand(TSerialCommand* cmd);
    // Replaces the to-address digits (characters 5 and 6) of the command.
    static void SetCommandAddress(TSerialCommand* cmd, int address);
    // The configuration sequence for one DF code: Cal On, and on its
    // acknowledgement the code command.
    void SendDFCode(int code);
    void BuildDFCodeCommand(int code);
    void BuildASCIICommand(int code);
    // Receiver frames: "FEFE", the receiver address, "E0", the payload, "FD".
    std::string ReceiverFrameText(const std::string& payloadDigits) const;
    // Sets the command's text to a receiver frame with the payload and
    // writes it; false when refused (not hexadecimal) or not written.
    bool SendReceiverPayload(TSerialCommand* cmd, const std::vector<std::uint8_t>& payload);

    TSerialCommand* LastCommand() const { return last_; }

    // Called after the code command of a configuration sequence was sent
    // (the port-parameter follow-up of the DF page).
    std::function<void(int code)> OnFollowPortParameters;

    // ---- receiving ----
    void ZComm1DataAvailable();
    void ZSocket1DataAvailable();
    void CollectBinaryReply(const std::uint8_t* data, std::size_t count);
    void CollectASCIILine(const std::uint8_t* data, std::size_t count);
    void DispatchBinaryReply(const std::uint8_t* frame, std::size_t len);
    void DispatchASCIIReply(const std::uint8_t* line, std::size_t len);

    // ---- start-up queries ----
    // Clears the four queries' flags, goes back to the first one and starts
    // the 20 ms timer.
    void StartQueries();
    void StopQueries();
    void InitialTimerTimer();
    bool QueriesRunning() const { return initialTimer_.isActive(); }
    int QueryIndex() const { return queryIndex_; }

    const TrafficLog& Sent() const { return sent_; }
    const TrafficLog& Received() const { return received_; }
    void ClearTraffic();
    // Frames / lines dispatched so far, and commands written.
    std::uint64_t RepliesDispatched() const { return repliesDispatched_; }
    std::uint64_t CommandsWritten() const { return commandsWritten_; }

signals:
    void sentAdded(const QString& line, bool firstDropped);
    void receivedAdded(const QString& line, bool firstDropped);
    // The last command written has had no accepted answer for NoAnswerMs.
    void noAnswer(const QString& what);
    void answered();

public:
    static constexpr int kNoAnswerMs = 2000;

private:
    TSerialCommand* make(const char* name, const char* command, transport::COMTYPE type, int tag,
                         int timeOut);
    void CalOnGoodData(TSerialCommand* s, const std::uint8_t* msg, int len, bool& gotIt);
    void ASCIICalOnGoodData(TSerialCommand* s, const std::uint8_t* msg, int len, bool& gotIt);
    void addReceived(const std::string& line);
    void noteDecoded(TSerialCommand* cmd);
    void checkAnswer();

    LinkKind link_ = LinkKind::Serial;
    transport::TZComm* serial_ = nullptr;
    transport::TZSocket* socket_ = nullptr;
    Protocol protocol_ = Protocol::CIV;
    int dfAddress_ = 1;
    int rxAddress_ = 0x4A;
    TSerialCommand* last_ = nullptr;

    dfproto::UnitBinaryFramer binaryFramer_;
    dfproto::UnitAsciiFramer asciiFramer_;
    dfproto::UnitBinaryFramer relayedFrame_; // ASCII: a binary frame being passed over
    TrafficLog sent_{500};
    TrafficLog received_{500};

    std::vector<TSerialCommand*> queries_;
    int queryIndex_ = 0;
    QTimer initialTimer_;
    QTimer answerTimer_;
    std::uint64_t repliesDispatched_ = 0;
    std::uint64_t commandsWritten_ = 0;
};

} // namespace unitconsole
