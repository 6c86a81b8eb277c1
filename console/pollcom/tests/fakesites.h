#pragma once
// A stand-in for the site collection and its sites, holding just what the poll engine uses,
// with reply handlers that accept what the real ones accept (by address, length and code)
// and record every frame offered to them.
#include "pollcom/pollsites.h"
#include "pollcom/sinks.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace polltest {

using pollcom::TSerialCommand;

class FakeSite : public pollcom::TPollSite {
public:
    FakeSite(std::string name, std::uint8_t df, std::uint8_t rx = 0)
        : name_(std::move(name)), df_(df), rx_(rx) {}

    const std::string& Name() const override { return name_; }
    bool Enabled() const override { return enabled; }
    std::uint8_t DFAddress() const override { return df_; }
    std::uint8_t RXAddress() const override { return rx_; }
    bool IPEnabled() const override { return ipEnabled; }
    bool ModemEnabled() const override { return modemEnabled; }
    bool ModemReady() const override { return modemReady; }
    const std::string& SWVersion() const override { return swVersion; }
    int Bearing() const override { return bearing; }
    int MissedPolls() const override { return missedPolls; }
    void SetMissedPolls(int count) override { missedPolls = count; }
    void MarkDown() override {
        bearing = pollcom::kSiteDownBearing;
        ++markDownCalls;
    }
    bool QueueNetworkCommand(const TSerialCommand& command) override;

    bool enabled = true;
    bool ipEnabled = false;
    bool ipConnected = true;
    bool modemEnabled = false;
    bool modemReady = false;
    std::string swVersion;
    int bearing = -1;
    int signal = -1;
    int missedPolls = 0;
    int markDownCalls = 0;
    int bearingsReceived = 0;
    // Copies handed to the network path: name, address byte, time-out.
    struct Queued {
        std::string name;
        std::uint8_t address;
        std::uint32_t timeOut;
    };
    std::vector<Queued> networkQueue;

private:
    std::string name_;
    std::uint8_t df_;
    std::uint8_t rx_;
};

class FakeSites : public pollcom::TPollSites {
public:
    FakeSite& add(std::string name, std::uint8_t df, std::uint8_t rx = 0);

    pollcom::TPollSite* FindDFSite(std::uint32_t address) override;
    pollcom::TPollSite* FindRXSite(std::uint32_t address) override;
    pollcom::TPollSite* GetFirstPolledSite() override;
    pollcom::TPollSite* NextPolledSite(pollcom::TPollSite* site) override;
    int GetSitesDown() override;

    void BrgRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) override;
    void FBRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) override;
    void HWRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) override;
    void SWRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) override;
    void DFParamRcv(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) override;
    void RXFBToFreqRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) override;
    void RXAORToFreqRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n,
                         bool& g) override;

    // Every frame offered to a handler: the command's name and address, the frame, accepted.
    struct Offer {
        std::string command;
        std::uint8_t commandAddress;
        std::vector<std::uint8_t> frame;
        bool accepted;
    };
    std::vector<Offer> offers;
    int firstPolledCalls = 0; // poll cycles started

    std::deque<std::unique_ptr<FakeSite>> sites;

private:
    FakeSite* find(std::uint32_t address, bool rx);
    void record(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool accepted);
};

// Communications view and event log that remember everything.
class RecordingSinks : public pollcom::TCommViewSink, public pollcom::TEventLogSink {
public:
    void LogSent(std::span<const std::uint8_t> frame) override {
        sent.emplace_back(frame.begin(), frame.end());
    }
    void LogReceived(std::span<const std::uint8_t> frame) override {
        received.emplace_back(frame.begin(), frame.end());
    }
    bool LogEventsOn() const override { return logEvents; }
    void WriteEvent(const std::string& text) override { events.push_back(text); }

    std::size_t eventsContaining(const std::string& part) const;
    // The sent frames as "name@address" is not known here; as command code bytes instead.
    bool logEvents = true;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::vector<std::uint8_t>> received;
    std::vector<std::string> events;
};

} // namespace polltest
