#pragma once
// What the site collection's tests stand in for: the main window that receives the site
// messages, and the event log.
#include "platform/messagewindow.h"
#include "pollcom/sinks.h"

#include <string>
#include <utility>
#include <vector>

namespace sitestest {

// The main window's messages as they arrive: (message, site).
struct MainWindow {
    platform::MessageWindow window{[this](unsigned m, platform::WParam w, platform::LParam) {
        got.emplace_back(m, w);
        return platform::LResult{1};
    }};
    std::vector<std::pair<unsigned, platform::WParam>> got;
    int count(unsigned msg) const {
        int n = 0;
        for (const auto& g : got)
            n += g.first == msg ? 1 : 0;
        return n;
    }
};

// An event log that is on and keeps its lines.
struct EventLog : pollcom::TEventLogSink {
    bool LogEventsOn() const override { return true; }
    void WriteEvent(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

} // namespace sitestest
