#pragma once
// TPollCom: the tracking console's serial line, worked through one first-in-first-out queue
// of command copies so that at most one command is on the line at any time.
//
// Threaded mode (OpenConnection(true)): SendCommand only queues a copy. The worker,
// TPollThread, takes one copy at a time, writes it, hands it to the main thread for the
// communications view (WM_USER+3, sent: the worker waits until it is handled), and then waits
// for characters: TRcvThread signals "RCVThreadActive" when new characters arrive; the worker
// posts WM_USER+1 (data received) and waits on the copy's ReplyEvent until the main thread has
// run the copy's OnDataAvailable. When TimeOut ms pass without characters it posts WM_USER+2
// (time-out), waits the same way for OnTimeOut, and the copy is complete. The wait starts
// afresh after each batch of characters, so TimeOut bounds the silence on the line, not the
// whole exchange. After completion the worker pauses Delay ms and frees the copy.
//
// Synchronous mode (OpenConnection(false)), used while the modem and DF-settings tools hold the
// port: SendCommand writes the object itself, waits on the main thread for its reply (raising
// OnDataAvailable as characters arrive) or its time-out, and returns GotIt.
//
// Threads and ownership:
// - The queue's lock is the only lock. It guards the list, the copy in flight (the one whose
//   message the main thread may be handling) and the worker's stop request.
// - A copy is owned by the queue, then by the worker. The main thread touches a copy only
//   while the worker waits for it; every message handler first checks, under the lock, that
//   the copy in the message is the one in flight, so a message that outlived its exchange
//   (posted before a close, handled after it) is ignored and never touches freed memory.
// - Closing wakes the worker wherever it waits (queue, characters, ReplyEvent, Delay). A copy
//   whose message is still unhandled at that moment is not freed by the worker but kept by the
//   component until it is destroyed, because the main thread may still be inside its handler
//   (a retry prompt, say). While CloseConnection waits (at most 6000 ms) for the worker it
//   keeps delivering the worker's messages, so a worker blocked handing over the sent bytes
//   never makes the close wait out its limit.
// - The named events "KillRcv", "PollThreadActive" and "RCVThreadActive" belong to this
//   component's EventScope: one set per console, never shared between consoles.
//
// Receive events: TRcvThread waits in epoll on the device, edge-triggered, so a wake-up means
// that new characters arrived (as a received-character event does); characters left unread do
// not wake it again, and it never spins. A wake-up descriptor ends its wait at once on close.
// Before it writes a command the worker drops the characters still waiting (nothing received
// before a command is written can be its reply) and resets "RCVThreadActive"; it resets it
// again right after each wake-up, before it hands the characters over. Not before each wait:
// that would erase the signal for characters that came in while the main thread was reading,
// and the final byte of a reply would go unnoticed until the time-out.
#include "pollcom/sinks.h"
#include "transport/comcommand.h"

#include "platform/event.h"
#include "platform/messagewindow.h"
#include "transport/zcomm.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pollcom {

class TPollThread;
class TRxWatch;

// The thread-safe list of command copies.
class TCommandQueue {
public:
    void Add(std::unique_ptr<TSerialCommand> command);
    // The first copy, taken out of the list for the worker; null when the list is empty.
    std::unique_ptr<TSerialCommand> TakeFirst();
    // The worker has finished with the copy it took.
    void Done();
    // Nothing queued and no copy being worked on.
    bool Idle() const;
    // Waits at most ms for the list to have an entry (or for Wake).
    void WaitForEntry(std::uint32_t ms);
    void Wake() { added_.set(); }
    // Drops every copy the predicate holds for (in one pass under the lock).
    std::size_t RemoveIf(const std::function<bool(const TSerialCommand&)>& pred);
    void Clear();
    std::size_t Count() const;
    // The names and addresses queued, in order (for tests and diagnostics).
    std::vector<std::pair<std::string, std::uint8_t>> Snapshot() const;

    std::mutex& Lock() const { return mutex_; }

private:
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<TSerialCommand>> list_;
    bool working_ = false;
    platform::Event added_{platform::Event::Reset::Auto, false};
};

class TPollCom : public transport::TZComm {
public:
    explicit TPollCom(QObject* owner = nullptr);
    ~TPollCom() override;

    // Opens Port (a COM name of at most 14 characters, or a device path); in threaded mode
    // purges both directions and starts the worker. False with the port closed on any failure.
    bool OpenConnection(bool threaded);
    // Stops the threads (waiting at most 6000 ms for the worker) and closes the port. The
    // queue is kept. Always true.
    bool CloseConnection();
    // Threaded: queues a copy and returns 1. Synchronous: sends, waits, returns GotIt (1) or 0.
    std::uint8_t SendCommand(TSerialCommand& command);
    // Clears the object's GotIt and Sent and appends a copy to the queue. Always true.
    bool QueueCommand(TSerialCommand& command);
    // Drops the queued commands for one site except polls: those whose frame byte 2 is either
    // address. The copy being worked on is not in the queue and is not affected.
    void RemoveSiteCommands(std::uint32_t dfAddress, std::uint32_t rxAddress);
    void FlushCommands();

    // Holding the line: while dial-up calls are up, CloseConnection stops the threads but
    // leaves the device open with DTR raised, and OpenConnection on the held device only
    // applies the line settings and starts the mode asked for. A modem that hangs up when DTR
    // drops (its factory setting) keeps its call from the first dial to the hang-up. Holding
    // needs the port open (else nothing happens); releasing a line that is not connected
    // closes it, lowering DTR.
    void HoldLine(bool hold);
    bool LineHeld() const { return held_; }
    bool Threaded() const { return threaded_; }
    TCommandQueue Queue;
    // Where sent and received frames are shown; may be null.
    TCommViewSink* CommView = nullptr;
    // The scope of the engine's named events.
    platform::EventScope& Events() { return events_; }

    // The clock of the synchronous path's reply wait (default: the tick count). The dial-up
    // dialog's clock is installed here so that its 90 s dial wait can be tested without
    // waiting 90 s.
    std::function<std::uint32_t()> SyncTicks;

    // How long CloseConnection waits for the worker.
    static constexpr std::uint32_t kWorkerStopWaitMs = 6000;

protected:
    void MakeWindow() override;
    platform::LResult WindowMessageProc(unsigned msg, platform::WParam w,
                                        platform::LParam l) override;
    void ComDataRcvd(TSerialCommand* command);
    void ComTimeOut(TSerialCommand* command);
    void ComDataSent(TSerialCommand* command);

private:
    friend class TPollThread;

    std::uint8_t SendSynchronous(TSerialCommand& command);
    // The copy in the message, when it is the one in flight; else null.
    TSerialCommand* InFlight(platform::WParam w);
    bool WaitForWorker(std::uint32_t ms);
    void JoinWorker();

    void ReleasePort();

    bool threaded_ = false;
    bool held_ = false;
    std::string heldPort_; // the Port the held device was opened for
    platform::EventScope events_;
    platform::MessageWindow* window_ = nullptr; // owned by the base component
    std::unique_ptr<TPollThread> PollThread;
    std::unique_ptr<TRxWatch> syncWatch_; // received-character events of the synchronous path

    // Guarded by Queue.Lock().
    TSerialCommand* inFlight_ = nullptr;
    std::vector<std::unique_ptr<TSerialCommand>> orphans_;
};

} // namespace pollcom
