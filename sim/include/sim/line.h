#pragma once
// One serial line served on a pseudo-terminal. The simulator owns the master side; the program
// under test opens the slave path (or the link to it). A thread per line reads what the program
// writes, hands it to the devices at the line's pace, and writes their answers at the line's
// pace. The two directions are paced independently, as on a full-duplex line: a byte the
// program writes reaches the devices 10 bit times after the byte before it has arrived, so a
// unit starts its turnaround only when the last byte of a command would have arrived.
#include "sim/bus.h"
#include "sim/modem.h"
#include "sim/pacer.h"
#include "sim/scenario.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <termios.h>
#include <thread>
#include <vector>

namespace sim {

// The terminal speed constant of a baud rate (2400 for rates the simulator does not offer).
speed_t TermiosSpeed(int baud);

using Logger = std::function<void(const std::string&)>;

class Line {
public:
    Line(const LineSpec& spec, const World& world, std::uint64_t seed, Logger log, bool verbose);
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // Opens the pseudo-terminal, makes the link (when linkDir is not empty) and starts the
    // thread. False with a message on failure.
    bool start(const std::string& linkDir, std::string& error);
    void stop();

    const std::string& name() const { return spec_.name; }
    std::string slavePath() const;
    std::string linkPath() const { return linkPath_; }
    // The path a program should open: the link when there is one, else the slave.
    std::string path() const { return linkPath_.empty() ? slavePath() : linkPath_; }

    // Runs f with the line's devices locked (tests inspect and change state this way).
    template <class F> auto locked(F&& f) {
        std::lock_guard<std::mutex> g(mutex_);
        return f(*this);
    }
    // These need the lock (use locked()).
    Bus* bus() { return bus_.get(); }
    std::vector<std::unique_ptr<Modem>>& modems() { return modems_; }
    DfUnit* unit(int address);
    FaultSet& faults() { return faults_; }
    void dropCarrier(size_t modemIndex);

    // The device vanishes for `ms` (the master closes; a new pseudo-terminal appears at the
    // link afterwards). Thread-safe.
    void vanish(double ms);
    bool present() const { return present_.load(); }
    bool hostConnected() const { return hostConnected_.load(); }
    std::vector<std::string> warnings() const;
    // Bytes the devices have written so far (all of them, from start).
    std::uint64_t bytesWritten() const { return bytesWritten_.load(); }
    // Bytes taken from the program so far, on their way to the devices or arrived there.
    std::uint64_t bytesRead() const { return bytesRead_.load(); }

private:
    void run();
    bool openPty(std::string& error);
    void closePty();
    // The device gone: the terminal closed and its link removed until it comes back.
    void vanishPty();
    // False with the reason when the link cannot be made.
    bool updateLink(std::string& error);
    void wake();
    void takeFromProgram(const std::uint8_t* data, size_t n, double nowMs);
    void deliverDue(double nowMs);
    void collect(std::vector<Emission>& out, bool applyLineFaults);
    void checkSettings();
    SerialSettings expectedSettings() const;
    void warn(const std::string& text);
    void flushSlaveInput();
    double nextTimerMs() const;

    LineSpec spec_;
    const World& world_;
    Logger log_;
    bool verbose_;
    Rng rng_;
    std::unique_ptr<Bus> bus_;
    std::vector<std::unique_ptr<Modem>> modems_;
    FaultSet faults_;
    Pacer pacer_;                     // devices to program
    Pacer arrival_;                   // program to devices
    std::vector<Emission> pending_;   // not yet ready to go on the wire
    std::vector<std::uint8_t> heard_; // from the program, not logged yet (verbose modem line)

    mutable std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    int master_ = -1;
    int wakeFd_[2] = {-1, -1};
    std::string slavePath_;
    std::string linkPath_;
    std::atomic<bool> present_{false};
    std::atomic<bool> hostConnected_{false};
    std::atomic<std::uint64_t> bytesWritten_{0};
    std::atomic<std::uint64_t> bytesRead_{0};
    double vanishUntilMs_ = -1;
    double vanishRequestMs_ = -1; // pending vanish duration
    bool settingsOk_ = true;
    std::set<std::string> warned_;
    std::vector<std::string> warnings_;
};

} // namespace sim
