#pragma once
// The network link of a site: socket, locked command queue, link thread. Internal to the site.
//
// The link thread serves the queue one command at a time: it waits until it is resumed and a
// command is waiting, asks the site (a message to the site's window, handled on the window
// thread) to send the head command, waits until the site has done so, then waits for the
// answer or the command's time-out, and removes the command. Every wait also ends when the
// thread is told to end, so ending it never waits for a reply or a time-out. One lock guards
// the queue and the thread's state; the thread never touches the socket.
//
// Policies:
// - A sent command whose answer does not come within its TimeOut is dropped without notice:
//   the console's retry prompts belong to the serial line, and the operating cycle asks again
//   (frequency checks, a site that stays silent is seen in its bearings).
// - A command that could not be written (nothing went out) is dropped, so that a socket that
//   refuses one send does not make the thread ask for the same command without end.
// - Closing the link drops every queued command once the thread has ended: nobody waits any
//   longer for the answer to one that was sent.
#include "sites/site.h"

#include "dfproto/framers.h"
#include "platform/messagewindow.h"
#include "platform/winmsg.h"
#include "transport/zsocket.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace sites {

// The link thread asks the site to send the head command.
inline constexpr unsigned kLinkSendMessage = platform::WM_USER + 10;

class TSite::Link {
public:
    explicit Link(platform::WindowHandle window) : window_(std::move(window)) {}
    ~Link() { EndThread(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    std::unique_ptr<transport::TZSocket> socket;
    dfproto::NetworkSiteFramer framer;

    // ---- the queue (each call takes the lock) ----
    void Push(std::unique_ptr<TSerialCommand> command);
    // The thread's request to send is being answered: true once per request (a request left
    // over from a thread that has ended since is no request).
    bool TakeSendRequest();
    // The head command when it has not been sent yet, else null.
    TSerialCommand* UnsentHead();
    // Marks the head sent (when written; otherwise it leaves the queue) and lets the thread go
    // on.
    void Sent(TSerialCommand* command, bool written);
    // The head has been sent and this reply answers it: marked answered, thread released.
    bool AnswerHead(std::span<const std::uint8_t> payload);
    void DropUnsent();
    void DropAll();
    std::size_t Count() const;

    // ---- the thread ----
    // Created suspended.
    void StartThread();
    void Resume();
    // The send failed: the thread is released and suspended.
    void ReleaseSuspended();
    // Ends the thread (resuming it first) and waits for it.
    void EndThread();
    bool Running() const;
    bool HasThread() const { return thread_.joinable(); }
    // Changes whenever a thread starts or ends (window thread only).
    unsigned Generation() const { return generation_; }

private:
    void Run();

    platform::WindowHandle window_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<TSerialCommand>> queue_;
    bool resumed_ = false;
    bool terminated_ = false;
    bool released_ = false;
    bool sendRequested_ = false;
    // What became of the command the thread asked to be sent. The thread reads this, never the
    // command itself, once it has been released: a command that did not go out may already be
    // gone from the queue.
    bool written_ = false;
    std::thread thread_;
    unsigned generation_ = 0;
};

} // namespace sites
