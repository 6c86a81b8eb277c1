#include "fakesites.h"

#include <algorithm>

namespace polltest {

bool FakeSite::QueueNetworkCommand(const TSerialCommand& command) {
    if (!ipConnected)
        return false;
    networkQueue.push_back({command.CmdName, command.Address(), command.TimeOut});
    return true;
}

FakeSite& FakeSites::add(std::string name, std::uint8_t df, std::uint8_t rx) {
    sites.push_back(std::make_unique<FakeSite>(std::move(name), df, rx));
    return *sites.back();
}

FakeSite* FakeSites::find(std::uint32_t address, bool rx) {
    for (auto& s : sites)
        if ((rx ? s->RXAddress() : s->DFAddress()) == address)
            return s.get();
    return nullptr;
}

pollcom::TPollSite* FakeSites::FindDFSite(std::uint32_t address) {
    return find(address, false);
}
pollcom::TPollSite* FakeSites::FindRXSite(std::uint32_t address) {
    return find(address, true);
}

pollcom::TPollSite* FakeSites::GetFirstPolledSite() {
    ++firstPolledCalls;
    return NextPolledSite(nullptr);
}

pollcom::TPollSite* FakeSites::NextPolledSite(pollcom::TPollSite* site) {
    auto it = sites.begin();
    if (site) {
        it = std::find_if(sites.begin(), sites.end(), [&](auto& s) { return s.get() == site; });
        if (it != sites.end())
            ++it;
    }
    for (; it != sites.end(); ++it)
        if ((*it)->enabled && !(*it)->ipEnabled)
            return it->get();
    return nullptr;
}

int FakeSites::GetSitesDown() {
    return static_cast<int>(
        std::count_if(sites.begin(), sites.end(), [](auto& s) { return s->IsDown(); }));
}

void FakeSites::record(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool accepted) {
    offers.push_back({s->CmdName, s->Address(), std::vector<std::uint8_t>(m, m + n), accepted});
}

void FakeSites::BrgRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) {
    // A bearing reply from any known DF site: address, low byte, high byte.
    FakeSite* site = n == 3 ? find(m[0], false) : nullptr;
    if (site) {
        site->missedPolls = 0;
        site->bearing = (m[2] >= 0x40 && m[2] <= 0x7F) ? (m[2] / 16) * 200 + m[1] - 800 : -1;
        ++site->bearingsReceived;
        g = true;
    }
    record(s, m, n, g);
}

void FakeSites::FBRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) {
    g = n == 2 && m[1] == 0xFB && (find(m[0], false) || find(m[0], true));
    record(s, m, n, g);
}

void FakeSites::HWRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) {
    g = n == 7 && m[1] == 'H' && find(m[0], false);
    record(s, m, n, g);
}

void FakeSites::SWRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) {
    FakeSite* site = n == 6 && m[1] == 'S' ? find(m[0], false) : nullptr;
    if (site) {
        site->swVersion.assign(reinterpret_cast<const char*>(m + 2), 4);
        g = true;
    }
    record(s, m, n, g);
}

void FakeSites::DFParamRcv(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) {
    g = n == 7 && m[1] == 'R' && find(m[0], false);
    record(s, m, n, g);
}

void FakeSites::RXFBToFreqRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) {
    g = n == 2 && m[1] == 0xFB && find(m[0], true);
    record(s, m, n, g);
}

void FakeSites::RXAORToFreqRcvd(TSerialCommand* s, const std::uint8_t* m, std::int32_t n, bool& g) {
    g = n > 2 && find(m[0], true);
    record(s, m, n, g);
}

std::size_t RecordingSinks::eventsContaining(const std::string& part) const {
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](auto& e) { return e.find(part) != std::string::npos; }));
}

} // namespace polltest
