#pragma once
// The poll engine's two threads and the received-character watch they share with the
// synchronous path. Internal to the poll engine.
#include "pollcom/threadpriority.h"
#include "transport/comcommand.h"

#include "platform/event.h"
#include "platform/messagewindow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace pollcom {

class TPollCom;

// Received-character events of one open device: epoll, edge-triggered on the device, plus an
// eventfd that ends a wait at once. A wake-up for characters means new characters arrived
// since the last one; characters left unread do not wake it again.
class TRxWatch {
public:
    enum class Result { Characters, Woken, TimedOut, Lost, Failed };

    explicit TRxWatch(int fd);
    ~TRxWatch();
    TRxWatch(const TRxWatch&) = delete;
    TRxWatch& operator=(const TRxWatch&) = delete;

    bool Valid() const { return epoll_ >= 0 && wake_ >= 0; }
    // timeoutMs < 0: without limit. A device that hung up or failed is reported once (Lost)
    // and no longer watched.
    Result Wait(int timeoutMs);
    // Ends the current or next wait with Woken (thread-safe).
    void Wake();
    // Characters received and not yet read (0 when the device has gone).
    std::uint32_t Buffered() const;

private:
    int fd_;
    int epoll_ = -1;
    int wake_ = -1;
    bool watching_ = false;
};

// Waits on the port and turns received-character events into "RCVThreadActive".
class TRcvThread {
public:
    TRcvThread(int fd, std::shared_ptr<platform::Event> rcvActive,
               std::shared_ptr<platform::Event> killRcv);
    ~TRcvThread();
    bool Start();
    void Terminate();
    void Join();

private:
    void Execute();

    TRxWatch watch_;
    std::shared_ptr<platform::Event> rcvActive_;
    std::shared_ptr<platform::Event> killRcv_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

// Works the queue: one copy at a time, written, handed to the main thread, awaited.
class TPollThread {
public:
    struct Config {
        int fd = -1;
        platform::WindowHandle window;
        std::uint32_t writeConstantMs = 5000;
        std::uint32_t writeMultiplierMs = 0;
    };

    TPollThread(TPollCom& com, Config config);
    ~TPollThread();
    bool Start();
    // Asks the worker to stop and wakes it wherever it waits. Main thread.
    void Terminate();
    bool Joinable() const { return thread_.joinable(); }
    void Join();

private:
    void Execute();
    void Work(std::unique_ptr<TSerialCommand> copy);
    bool WriteFrame(const TSerialCommand& copy);
    // Hands the copy to the main thread with this message and waits until it is done with it.
    // False when the worker was told to stop first (the copy then belongs to the component).
    bool HandOver(std::unique_ptr<TSerialCommand>& copy, unsigned msg);

    TPollCom& com_;
    Config config_;
    std::shared_ptr<platform::Event> rcvActive_;
    std::shared_ptr<platform::Event> pollActive_;
    std::shared_ptr<platform::Event> killRcv_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

} // namespace pollcom
