#pragma once
// TServCom: the site server's serial side. A serial component (revision 1.0.1) with one
// queue of commands shared by the server's own start-up and frequency commands and the
// clients' relayed bytes, and two workers:
//
// - the receive watcher (TServComThread) waits for received characters and posts "data
//   received" to the component's window, at most one at a time: before each post it waits
//   for the handshake event "AZ.RX", which ComDataRcvd signals once the data has been handled;
// - the transmitter (TServXmitThread) takes one queued command at a time, writes it, and waits
//   on the command's completion event for its reply wait; the frame reader on the user-
//   interface thread signals that event through ReleaseCurrent. A wait that runs out is
//   reported with a "command timed out" message that the transmitter waits on, so it waits
//   while the command's time-out handler runs (as a synchronous message would make it).
//
// Commands reach the unit strictly one at a time, in queue order.
//
// How this differs from a literal reading, and why:
// - The transmitter takes the command out of the queue when it starts on it and owns it until
//   it is done, so emptying the queue (FlushCommands, CloseConnection) never frees the command
//   it is waiting on.
// - "Look again after 10 ms" when the queue is empty is a wait of at most 10 ms that a new
//   command ends at once, so a relayed command does not sit up to 10 ms before it is written.
//   The 10 ms pause after each command is kept.
// - The completion event is reset before the command is written, not after, so a reply that
//   comes back very fast cannot be missed.
// - The transmitter writes on the descriptor itself, without the component's user-interface-
//   thread state, and never holds a lock while it waits for the line to take the bytes, so a
//   slow or stuck line never blocks the user-interface thread. A write must finish within 5 s
//   (the component's write time-out); a write that fails leaves the command's written flag
//   false and its reply wait still runs.
// - CloseConnection wakes both workers and waits for them (each at most 1000 ms) before it
//   closes the port, so no worker ever uses a closed descriptor. A time-out that is waiting
//   to be handled when the connection closes is let go without its handler: a stop on the
//   user-interface thread never waits for a transmitter that waits for that same thread.
//   Called from inside a time-out handler, it does not wait for the transmitter (which ends
//   as soon as the handler returns) and joins it later.
// - A device that vanishes (hang-up or error on the descriptor) ends the watcher after one
//   "device lost" message (WM_USER + 3, ours); the owner hears of it through OnDeviceLost.
//   A read that fails at once is reported through OnReadFailure with the errno (the server
//   shows it in a "GetLastError" box).
// - The current-command reference belongs to the component, not to the process, so two
//   servers in one process (tests) do not share it. Named events belong to the component's
//   own EventScope.
// - Write-through has no meaning on a terminal device: writes go straight to the driver.
#include "transport/comcommand.h"
#include "transport/zcomm.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace server {

using pollcom::TSerialCommand;

// Messages of the component's window.
constexpr unsigned WM_SERV_DATA = platform::WM_USER + 1;    // data received
constexpr unsigned WM_SERV_TIMEOUT = platform::WM_USER + 2; // command timed out
constexpr unsigned WM_SERV_LOST = platform::WM_USER + 3;    // the device vanished

class TServCom : public transport::TZComm {
public:
    using TFailureEvent = std::function<void(TServCom* Sender, int error)>;
    using TNotifyEvent = std::function<void(TServCom* Sender)>;

    explicit TServCom(QObject* owner = nullptr);
    ~TServCom() override;

    // Opens Port and starts both workers; nonzero on success.
    int OpenConnection();
    // Empties the queue, stops both workers and closes the port; the component's result (1).
    int CloseConnection();
    // Appends a copy of the command (its written and answered flags cleared); true.
    bool QueueCommand(TSerialCommand* cmd);
    // QueueCommand while Connected is 1; false otherwise, and nothing is queued.
    bool SendCommand(TSerialCommand* cmd);
    // Empties the queue.
    void FlushCommands();
    // A client's command (Tag > 0 names the client), queued in turn with the other clients':
    // the n-th waiting command of a client goes after the n-th waiting command of every other
    // client, so one busy client holds another back by at most one command. The order of one
    // client's commands, and of the server's own commands (Tag <= 0), is kept. Only while
    // Connected is 1; false otherwise, and nothing is queued.
    bool SendRelay(TSerialCommand* cmd);

    // Runs f(current) under the lock that guards the current-command reference; current is
    // the command the transmitter is working on, or null. The frame reader decides there and
    // calls ReleaseCurrent(current) to signal its completion.
    template <class F> void WithCurrent(F&& f) {
        std::lock_guard lock(currentMutex_);
        f(static_cast<TSerialCommand*>(current_));
    }
    static void ReleaseCurrent(TSerialCommand* current) {
        if (current)
            current->ReplyEvent.set();
    }

    // Waiting commands (not counting the one being worked on).
    std::size_t QueuedCount() const;
    // Waiting commands with this Tag.
    std::size_t QueuedWithTag(int tag) const;
    // Commands written since the component was made (the current one included).
    std::uint64_t WrittenCount() const { return written_.load(); }

    // A read that failed at once (errno) / the device vanished.
    TFailureEvent OnReadFailure;
    TNotifyEvent OnDeviceLost;

    platform::EventScope& Events() { return events_; }

protected:
    void MakeWindow() override;
    platform::LResult WindowMessageProc(unsigned msg, platform::WParam w,
                                        platform::LParam l) override;
    void ReadFailed(int error) override;

    // Data received: OnDataAvailable, then "AZ.RX".
    void ComDataRcvd(platform::WParam connection);
    // Command timed out: its time-out handler if it has one, then its completion event.
    void ComTimeOut(TSerialCommand* cmd);

private:
    struct Workers;

    void receiveLoop(std::shared_ptr<Workers> w);
    void transmitLoop(std::shared_ptr<Workers> w);
    bool writeFrame(Workers& w, const std::uint8_t* data, std::size_t len);
    void joinEnded();

    platform::EventScope events_;
    std::shared_ptr<platform::Event> azRx_;
    std::shared_ptr<platform::Event> rcvDead_;
    std::shared_ptr<platform::Event> xmitDead_;

    mutable std::mutex queueMutex_;
    std::deque<std::unique_ptr<TSerialCommand>> queue_;
    std::mutex currentMutex_;
    TSerialCommand* current_ = nullptr;

    std::shared_ptr<Workers> workers_;
    std::thread rcvThread_;
    std::thread xmitThread_;
    std::thread pendingJoin_; // a transmitter told to stop from inside its own time-out
    bool deliveringTimeout_ = false;
    std::uint64_t connection_ = 0;
    std::atomic<std::uint64_t> written_{0};
};

} // namespace server
