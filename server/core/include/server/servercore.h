#pragma once
// The site server without its window: what the main window's handlers do (the names are
// the handlers' names), the client slots and the connections table, the start-up sequence
// with its firmware and receiver checks, receiver frequency polling and the relay in both
// directions. The window (TForm1) shows this state and forwards its controls' events here.
//
// Relay: each client's bytes are gathered by a framer of its own (ClientFramer) into whole
// commands; each whole command frame (or ASCII command) becomes one queued command for the DF
// unit ("AZ", reply wait 200 ms), taken in turn with the other clients' (TServCom::SendRelay);
// the keep-alive "PING" is swallowed. Every chunk read from the serial line (at most 1024
// bytes) goes, unchanged, to every open client, in slot order, with one send each.
//
// Policies where the behaviour is ours to choose (each for the reason given):
// - A client that stops reading is dropped, never waited for: a send that cannot take the
//   whole chunk (socket buffer full: a short send, or the would-block error) closes that
//   client (its row shows "Closed", its slot is reused); any other failed send is an error
//   and removes the slot. The serial side and the other clients never wait for a slow
//   client.
// - Only whole commands reach the line: a chunk holding several is relayed as several
//   commands, a command split over several receives is joined, an unfinished one is dropped
//   after ClientFramer::kPartialLimitMs, and bytes that belong to no command are dropped and
//   counted (JunkBytes). So a client's half frame never merges at the unit with the next
//   command of another client or of the server.
// - Clients are served in turn: a client's n-th waiting command goes after every other
//   client's n-th, so a busy or flooding client holds another back by one command at most.
// - At most kMaxQueuedPerClient commands of one client wait in the queue (a client of this
//   system has one command out at a time); further commands from that client are discarded
//   and counted until the queue drains. A client that floods the server cannot make the
//   queue (and the memory) grow without bound.
// - Accepted connections use TCP keep-alive (probes after 60 s of silence, every 10 s, 6
//   probes), so a peer that vanished without closing is found within about two minutes and
//   its slot freed; a healthy idle client answers the probes and is never dropped. They also
//   send without delay (TCP_NODELAY): serial data arrives a few bytes at a time, and waiting
//   for the client's acknowledgement of one piece before sending the next would add the
//   client's delayed-acknowledgement time to a reply.
// - The listening socket's backlog is kListenBacklog, not 0 (see there).
// - A connection request when every slot is busy and the limit is reached is accepted and
//   closed at once (a clear refusal, counted in the connections table), never left waiting:
//   a client left in the listen backlog would be taken seconds later and its stale command
//   written to the line. A client whose address the allow-list ([IP] ALLOW) does not name is
//   refused the same way. The listening address is [IP] LISTEN when given.
// - The rig-control port ([RIGCTL], off by default) listens while serving, through the same
//   checks and listening code as the main port. Its clients' receiver requests are clients'
//   commands like any other: queued in turn with the main port's clients (each rig client has a
//   client id of its own), one command on the line at a time, held until the receiver's answer
//   (or kFreqReplyWaitMs, the receiver's reply wait). A rig-control port that cannot listen is
//   reported on standard error and the main port serves without it: a hamlib client's port is
//   never worth a site's DF service.
// - The start-up pauses (200 ms before the first command, 300 ms after the receiver port
//   command) are timers, not blocking sleeps, so the window and the clients keep being served;
//   "Configure" during a pause ends the sequence. The settings file and the local address are
//   done at once in Run. No pause follows an accepted client's frequency query.
// - The local address shown is the one clients must use (see ChooseLocalAddress): the
//   listening address, else this computer's first address on a working network interface;
//   the address of the host's name only when there is none (on Debian that name stands for
//   127.0.1.1, and resolving it can wait on a name server). It is read again at each retry.
// - Message boxes that follow a stop (firmware, time-outs, a vanished device) are shown once
//   the handler that decided the stop has returned: the stop happens first, then the box, and
//   no box opens inside the serial or time-out handling.
// - A frame is a bearing reply by its length (address and two bytes), so bearings that start
//   with a zero byte and receiver replies with a zero byte in them are told apart correctly.
// - The serial device failing while serving (a read error, or the device vanishing) is
//   reported once in a "GetLastError" box with the system's text and serving stops (and is
//   retried, below). The serial-port box adds the system's reason for the failed open.
// - Every start and stop of serving is one line: "serving ..." on standard output once the
//   unit has passed its start-up checks (its firmware version read and fine, and the receiver
//   answered when one is selected), with the TCP port actually bound, and "stopped
//   serving: <reason>" / "not serving: <reason>" on standard error (on standard output when
//   the user stopped it). A run on an unattended site must be visible to a supervisor.
// - With RUNS set in the settings file (every Run sets it), a failed start or a lost serving
//   state is retried, first after kRetryFirstMs, the wait doubling up to kRetryMaxMs, until
//   serving again. A retry logs a line only when the reason changes and shows no box (a box
//   is shown for a failure of Run itself and for the loss of a confirmed serving state, and
//   never while another of the server's boxes is open). While a retry waits, "Configure" is
//   enabled and ends the retries; Run is disabled.
// - A listening socket that cannot be made (the TCP port is held by another program, the
//   port or the listening address is not valid) releases the serial line again, reports why
//   and is retried like any failed start; a port that is not a number in 1..65535 is never
//   passed to the system (which would listen on a port of its own choice).
// - The automatic start (RUNS) happens at the first activation of the window only, and only
//   while stopped: a later activation after "Configure" must not start serving again behind
//   the user's back.
#include "dfproto/framers.h"
#include "server/accesslist.h"
#include "server/clientframer.h"
#include "server/rigctlport.h"
#include "server/servcom.h"
#include "server/servframes.h"
#include "server/servsettings.h"
#include "transport/comcommand.h"
#include "transport/zsocket.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

// Columns of the connections table.
struct ConnectionRow {
    std::string number;
    std::string status;
    std::string address;
    bool operator==(const ConnectionRow&) const = default;
};

inline constexpr const char* kStatusOpen = "Open";
inline constexpr const char* kStatusClosed = "Closed";
inline constexpr const char* kStatusRefused = "Refused";
inline constexpr int kInitialTableRows = 10; // the header row included
inline constexpr std::size_t kMaxQueuedPerClient = 8;
// Tag of the receiver frequency queries in the serial queue (client chunks carry the client id,
// which starts at 1).
inline constexpr int kFrequencyQueryTag = -1;
// Connections the system completes before the server accepts them. A backlog of 0 would let
// the system take only one at a time and drop the others' first attempts, so that clients
// connecting together (ten consoles after a network outage) would wait seconds for retries.
inline constexpr int kListenBacklog = 16;
inline constexpr int kKeepAliveIdleS = 60;
inline constexpr int kKeepAliveIntervalS = 10;
inline constexpr int kKeepAliveProbes = 6;
// Waits between attempts to serve again after a failure.
inline constexpr int kRetryFirstMs = 2000;
inline constexpr int kRetryMaxMs = 60000;

// The texts of the server's message boxes.
namespace texts {
inline constexpr const char* kSerialCaption = "Error";
inline constexpr const char* kSerialText =
    "The serial port cannot be opened.\nPlease check your cables and make\nsure no other "
    "application is using the \nselected port.";
inline constexpr const char* kFirmwareCaption = "Direction Finder Error";
inline constexpr const char* kFirmwareText =
    "The direction finder connected to this\ncomputer requires a firmware upgrade \nto be used "
    "with Azimark Server.\nContact the factory for the EPROM upgrade.";
inline constexpr const char* kAorCaption = "DF Error";
inline constexpr const char* kAorText =
    "The firmware in your direction finder does not support the AOR receiver.\nPlease contact "
    "the factory to obtain a firmware upgrade.";
inline constexpr const char* kDfCaption = "DF Error";
inline constexpr const char* kDfText =
    "The direction finder is not responding.\nPlease make sure it is properly connected\nto the "
    "COM port and its address is correct.";
inline constexpr const char* kRxCaption = "RX Error";
inline constexpr const char* kRxText =
    "The receiver is not responding.\nPlease make sure it is properly connected\n and its "
    "address is correct.";
inline constexpr const char* kReadFailureCaption = "GetLastError";
inline constexpr const char* kListenCaption = "Error";
// "The server cannot listen for clients on TCP port <port>." and the reason on a second line.
std::string ListenText(const std::string& port, const std::string& reason);
} // namespace texts

class TServerCore : public QObject {
public:
    explicit TServerCore(QObject* parent = nullptr);
    ~TServerCore() override;

    // ---- the window's handlers ----
    // Reads the settings file into the fields and builds the command templates.
    void FormCreate();
    // First activation: Run when the settings file's RUNS is nonzero (and stopped).
    void FormActivate();
    void RunClick();
    // "Configure": stops serving.
    void StopClick();
    // Quit: stops serving first when serving.
    void QuitClick();
    // A new receiver choice: clears the stored DF version.
    void RXAddrChange(int index);
    void RXTimerTimer();
    void ZSocket1ConnectionRequest(transport::TZSocket* sender);
    void ReadSocketData(transport::TZSocket* sender);
    void CloseSocket(transport::TZSocket* sender);
    void ZSocket1Error(transport::TZSocket* sender, int error, const std::string& text,
                       transport::TSocket socket);
    // OnDataAvailable of the serial component.
    void ReadComData(transport::TZComm* sender);
    // Time-out handlers of the CALON and GETFREQ templates.
    void DFTimeOut(TSerialCommand* sender);
    void ReceiverNotResponding(TSerialCommand* sender);

    // ---- fields of the window (what Run uses and writes) ----
    ServerSettings& Fields() { return fields_; }
    const ServerSettings& Fields() const { return fields_; }
    QString SettingsPath() const;

    // ---- what the window shows ----
    bool Serving() const { return serving_; }
    // Serving, or waiting to try again.
    bool Retrying() const { return retryTimer_.isActive(); }
    bool ConfigureEnabled() const { return serving_ || Retrying(); }
    bool RunEnabled() const { return !ConfigureEnabled(); }
    // Serving and past the start-up checks (the "serving" line has been written).
    bool Confirmed() const { return confirmed_; }
    // The reason of the last failure reported, "" while serving or stopped by the user.
    const std::string& FailureReason() const { return lastReason_; }
    // Clients refused: over the connection limit / not on the allow-list.
    std::uint64_t RefusedFull() const { return refusedFull_; }
    std::uint64_t RefusedNotAllowed() const { return refusedNotAllowed_; }
    // The refusals row of the connections table, shown below the slots' rows once a client
    // has been refused: "", "Refused", the count.
    ConnectionRow RefusedRow() const;
    const std::vector<ConnectionRow>& Rows() const { return rows_; }
    const std::string& LocalIP() const { return localIp_; }
    int DfVersion() const { return version_; }
    bool ReceiverAnswered() const { return receiverAnswered_; }
    QTimer& RXTimer() { return rxTimer_; }
    // Called after anything the window shows has changed.
    std::function<void()> OnViewChanged;

    // ---- for tests and the benchmark ----
    TServCom& SerCom() { return serCom_; }
    transport::TZSocket& ZSocket1() { return zSocket1_; }
    std::size_t SlotCount() const { return slots_.size(); }
    int SlotState(std::size_t k) const;
    // Whole commands discarded (the client's queue share was full, or the line was closed).
    std::uint64_t DiscardedChunks() const { return discardedChunks_; }
    // Client bytes that formed no command, and unfinished commands that ran out of time.
    std::uint64_t JunkBytes() const { return junkBytes_; }
    std::uint64_t ExpiredFrames() const { return expiredFrames_; }
    // Waits between retries (tests shorten them).
    void SetRetryDelays(int firstMs, int maxMs);
    std::uint64_t DroppedSlowClients() const { return droppedSlow_; }
    // Sends one serial chunk to every open client (what ReadComData does after framing).
    void RelayToClients(const std::uint8_t* data, std::size_t len);
    const TSerialCommand& FrequencyTemplate() const { return freq_; }
    TRigCtlPort& RigCtl() { return rig_; }

private:
    struct Slot {
        QPointer<transport::TZSocket> socket;
        int id = 0; // tags this connection's relay commands
        ClientFramer framer;
    };
    // Why serving could not start or ended: the line's reason, and the box.
    struct Failure {
        std::string reason;
        const char* caption = nullptr;
        std::string text;
    };

    std::optional<Failure> AttemptStart();
    void Failed(Failure f);
    void RetryNow();
    void ConfirmServing();
    void UserStopped(const char* why);
    std::string PortLabel() const;
    void ShowLocalAddress();
    void Refuse(bool full);
    // Keep-alive and no-delay on an accepted client's connection, on either port.
    void PrepareClient(transport::TZSocket& s);
    void SweepFramers();
    void Configure();
    void BuildTemplates();
    void SendFrequencyQuery();
    void QueueNamed(const char* name);
    void StartSequence();
    void StartRigCtl();
    void HandleFrame(const dfproto::Bytes& frame);
    void SerialFailed(int error);
    void ShowLater(const char* caption, std::string text);
    void WriteSettings();
    int FindSlot(const transport::TZSocket* s) const;
    void SetRow(std::size_t slot, const std::string& status, const std::string& address);
    void RewriteTable();
    void Changed();

    ServerSettings fields_;
    TServCom serCom_;
    transport::TZSocket zSocket1_;
    QTimer rxTimer_;
    QTimer retryTimer_;
    QTimer sweepTimer_;
    transport::TZSocket refuser_; // takes a refused client and closes it
    std::vector<Slot> slots_;
    std::vector<ConnectionRow> rows_;

    std::vector<std::unique_ptr<TSerialCommand>> templates_; // CALON, SWVERSION, ...
    TSerialCommand freq_{"GETFREQ"};
    TSerialCommand relay_{"AZ"};
    TSerialCommand rigRequest_{kRigCtlName};
    TRigCtlPort rig_;
    dfproto::ServerFramer framer_;

    std::uint8_t dfAddress_ = 1;
    Receiver receiver_;
    int version_ = 0;
    bool receiverAnswered_ = false;
    bool serving_ = false;
    bool failureReported_ = false;
    bool activated_ = false;
    unsigned generation_ = 0; // ends a start-up sequence that a stop overtook
    int nextClientId_ = 1;
    std::string listenAddress_; // [IP] LISTEN as the listening socket takes it
    std::string localIp_;
    std::uint64_t discardedChunks_ = 0;
    std::uint64_t droppedSlow_ = 0;
    std::uint64_t junkBytes_ = 0;
    std::uint64_t expiredFrames_ = 0;
    std::uint64_t refusedFull_ = 0;
    std::uint64_t refusedNotAllowed_ = 0;

    AccessList access_;
    std::string listenError_; // the listening socket's last error, as "<code> <text>"
    bool confirmed_ = false;
    bool versionChecked_ = false; // this start's version reply passed the firmware checks
    bool attemptByUser_ = false;
    bool userStopped_ = false;
    bool boxOpen_ = false;
    std::string lastReason_;
    int retryFirstMs_ = kRetryFirstMs;
    int retryMaxMs_ = kRetryMaxMs;
    int retryDelayMs_ = kRetryFirstMs;
};

} // namespace server
