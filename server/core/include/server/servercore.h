#pragma once
// The site server without its window: what the main window's handlers do (the names are
// the handlers' names), the client slots and the connections table, the start-up sequence
// with its firmware and receiver checks, receiver frequency polling and the relay in both
// directions. The window (TForm1) shows this state and forwards its controls' events here.
//
// Relay: every chunk a client sends (one receive, at most 1024 bytes) becomes one queued
// command for the DF unit ("AZ", reply wait 200 ms), except the keep-alive "PING"; every
// chunk read from the serial line (at most 1024 bytes) goes, unchanged, to every open client,
// in slot order, with one send each.
//
// Policies where the behaviour is ours to choose (each for the reason given):
// - A client that stops reading is dropped, never waited for: a send that cannot take the
//   whole chunk (socket buffer full: a short send, or the would-block error) closes that
//   client (its row shows "Closed", its slot is reused); any other failed send is an error
//   and removes the slot. The serial side and the
//   other clients never wait for a slow client.
// - A command frame holds at most 256 bytes, so a chunk longer than that is relayed as
//   several commands of at most 256 bytes, in order (DF commands are far shorter; only
//   garbage is that long).
// - At most kMaxQueuedPerClient commands of one client wait in the queue (a client of this
//   system has one command out at a time); further chunks from that client are discarded
//   until the queue drains. A client that floods the server cannot
//   make the queue (and the memory) grow without bound or starve the other clients.
// - Accepted connections use TCP keep-alive (probes after 60 s of silence, every 10 s, 6
//   probes), so a peer that vanished without closing is found within about two minutes and
//   its slot freed; a healthy idle client answers the probes and is never dropped. They also
//   send without delay (TCP_NODELAY): serial data arrives a few bytes at a time, and waiting
//   for the client's acknowledgement of one piece before sending the next would add the
//   client's delayed-acknowledgement time to a reply.
// - The listening socket's backlog is kListenBacklog, not 0 (see there).
// - A connection request when every slot is busy and the limit is reached is left waiting
//   (the socket component offers it again twice a second) and is accepted as soon as a slot
//   frees.
// - The start-up pauses (200 ms before the first command, 300 ms after the receiver port
//   command) are timers, not blocking sleeps, so the window and the clients keep being served;
//   "Configure" during a pause ends the sequence. The settings file and the local address are
//   done at once in Run. No pause follows an accepted client's frequency query.
// - Message boxes that follow a stop (firmware, time-outs, a vanished device) are shown once
//   the handler that decided the stop has returned: the stop happens first, then the box, and
//   no box opens inside the serial or time-out handling.
// - A frame is a bearing reply by its length (address and two bytes), so bearings that start
//   with a zero byte and receiver replies with a zero byte in them are told apart correctly.
// - The serial device failing while serving (a read error, or the device vanishing) is
//   reported once in a "GetLastError" box with the system's text and serving stops; Run
//   works again once the device is back.
// - The automatic start (RUNS) happens at the first activation of the window only, and only
//   while stopped: a later activation after "Configure" must not start serving again behind
//   the user's back.
#include "dfproto/framers.h"
#include "transport/comcommand.h"
#include "server/servcom.h"
#include "server/servframes.h"
#include "server/servsettings.h"
#include "transport/zsocket.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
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
    bool Serving() const { return serving_; } // "Configure" enabled
    bool RunEnabled() const { return !serving_; }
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
    std::uint64_t DiscardedChunks() const { return discardedChunks_; }
    std::uint64_t DroppedSlowClients() const { return droppedSlow_; }
    // Sends one serial chunk to every open client (what ReadComData does after framing).
    void RelayToClients(const std::uint8_t* data, std::size_t len);
    const TSerialCommand& FrequencyTemplate() const { return freq_; }

private:
    struct Slot {
        QPointer<transport::TZSocket> socket;
        int id = 0; // tags this connection's relay commands
    };

    void Configure();
    void BuildTemplates();
    void SendFrequencyQuery();
    void QueueNamed(const char* name);
    void StartSequence();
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
    std::vector<Slot> slots_;
    std::vector<ConnectionRow> rows_;

    std::vector<std::unique_ptr<TSerialCommand>> templates_; // CALON, SWVERSION, ...
    TSerialCommand freq_{"GETFREQ"};
    TSerialCommand relay_{"AZ"};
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
    std::string localIp_;
    std::uint64_t discardedChunks_ = 0;
    std::uint64_t droppedSlow_ = 0;
};

} // namespace server
