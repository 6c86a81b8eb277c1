#pragma once
// The network link of a site: socket, locked command queue and the time-out of the command in
// flight. Internal to the site.
//
// The link serves the queue one command at a time on the window's own thread, so that a
// console with many networked sites needs no thread per site: a command pushed while nothing
// is in flight asks the site (a message to the site's window) to send the head command; once
// it has gone out the link waits, with a timer on the window's thread, for the answer or the
// command's time-out, removes the command and asks for the next one. Stopping the link stops
// the wait at once, so ending it never waits for a reply or a time-out. One lock guards the
// queue and the link's state, so that commands may be pushed from any thread.
//
// Policies:
// - A sent command whose answer does not come within its TimeOut is dropped without notice:
//   the console's retry prompts belong to the serial line, and the operating cycle asks again
//   (frequency checks, a site that stays silent is seen in its bearings).
// - A command that could not be written (nothing went out) is dropped, so that a socket that
//   refuses one send does not make the link ask for the same command without end.
// - Closing the link drops every queued command once it has stopped: nobody waits any longer
//   for the answer to one that was sent.
#include "sites/site.h"

#include "dfproto/framers.h"
#include "platform/messagewindow.h"
#include "platform/winmsg.h"
#include "transport/zsocket.h"

#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <span>

namespace sites {

// The link asks the site to send the head command.
inline constexpr unsigned kLinkSendMessage = platform::WM_USER + 10;

class TSite::Link {
public:
    explicit Link(platform::WindowHandle window);
    ~Link() { Stop(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    std::unique_ptr<transport::TZSocket> socket;
    dfproto::NetworkSiteFramer framer;

    // ---- the queue (each call takes the lock) ----
    void Push(std::unique_ptr<TSerialCommand> command);
    // The link's request to send is being answered: true once per request (a request left
    // over from a link that has stopped since is no request).
    bool TakeSendRequest();
    // The head command when it has not been sent yet, else null.
    TSerialCommand* UnsentHead();
    // Marks the head sent and starts waiting for its answer (when written; otherwise it leaves
    // the queue and the next one is asked for). Window thread only.
    void Sent(TSerialCommand* command, bool written);
    // The head has been sent and this reply answers it: it leaves the queue and the next one
    // is asked for. Window thread only.
    bool AnswerHead(std::span<const std::uint8_t> payload);
    void DropUnsent();
    void DropAll();
    std::size_t Count() const;

    // ---- serving the queue (window thread only) ----
    // Started held: nothing is sent until Resume.
    void Start();
    void Resume();
    // The send failed: held again, nothing in flight.
    void ReleaseSuspended();
    // Stops serving the queue, ends the wait for an answer and forgets a request to send.
    void Stop();
    bool Running() const;
    bool Started() const;
    // Changes whenever the link starts or stops (window thread only).
    unsigned Generation() const { return generation_; }

private:
    // Asks the site to send the head when the link is resumed, idle and has an unsent head.
    // Called with the lock held.
    void RequestSendLocked();
    // The wait for the command in flight is over (answered or timed out).
    void Finished(TSerialCommand* command);

    platform::WindowHandle window_;
    mutable std::mutex mutex_;
    std::deque<std::unique_ptr<TSerialCommand>> queue_;
    bool started_ = false;
    bool resumed_ = false;
    bool sendRequested_ = false;
    // The command sent and not yet answered or timed out (the queue's head), else null.
    TSerialCommand* inFlight_ = nullptr;
    QTimer timeout_;
    unsigned generation_ = 0;
};

} // namespace sites
