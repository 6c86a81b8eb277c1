#pragma once
// The window's end-to-end tests: the device simulator serving a scenario whose serial line is
// named "main", with every command frame the console wrote to that line recorded.
#include "sim/simulator.h"

#include "dfproto/framers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace consoletest {

class RecordingLine {
public:
    explicit RecordingLine(sim::Scenario scenario) {
        sim::SimulatorOptions o;
        o.linkDir = links_.path().toStdString();
        o.verbose = true;
        o.log = [this](const std::string& text) { record(text); };
        sim_ = std::make_unique<sim::Simulator>(std::move(scenario), std::move(o));
        std::string err;
        started_ = sim_->start(&err);
        EXPECT_TRUE(started_) << err;
    }
    ~RecordingLine() { sim_->stop(); }
    RecordingLine(const RecordingLine&) = delete;
    RecordingLine& operator=(const RecordingLine&) = delete;

    bool ok() const { return started_; }
    sim::Simulator& sim() { return *sim_; }
    std::string path() { return sim_->line("main")->path(); }

    // How often a whole command frame (FE FE to FD) was heard.
    std::size_t heardCount(const dfproto::Bytes& frame) {
        dfproto::Bytes bytes;
        {
            std::lock_guard lock(mutex_);
            bytes = heard_;
        }
        dfproto::DeviceFramer f;
        std::size_t n = 0;
        for (const auto& got : f.feed(bytes))
            n += got == frame ? 1 : 0;
        return n;
    }

protected:
    std::unique_ptr<sim::Simulator> sim_;

private:
    // The simulator's verbose log: "main < FE FE ..." for what the program wrote.
    void record(const std::string& text) {
        const std::string prefix = "main < ";
        if (text.rfind(prefix, 0) != 0)
            return;
        std::istringstream in(text.substr(prefix.size()));
        std::string hex;
        std::lock_guard lock(mutex_);
        while (in >> hex)
            heard_.push_back(static_cast<std::uint8_t>(std::strtoul(hex.c_str(), nullptr, 16)));
    }
    QTemporaryDir links_;
    bool started_ = false;
    std::mutex mutex_;
    dfproto::Bytes heard_;
};

} // namespace consoletest
