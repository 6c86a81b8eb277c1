#pragma once
// What the poll engine needs of the sites and of the site collection: the members it calls,
// under the names the site model and the site collection give them. The site model
// implements TPollSite and the site collection implements TPollSites; the engine knows
// nothing else about either.
#include "transport/comcommand.h"

#include <cstdint>
#include <string>

namespace pollcom {

// The bearing value that marks a site declared down.
inline constexpr int kSiteDownBearing = -10;

class TPollSite {
public:
    virtual ~TPollSite() = default;

    virtual const std::string& Name() const = 0;
    virtual bool Enabled() const = 0;
    virtual std::uint8_t DFAddress() const = 0;
    // 0: the site has no receiver to command.
    virtual std::uint8_t RXAddress() const = 0;
    // Reached over TCP through a site server (the network path) rather than the serial line.
    virtual bool IPEnabled() const = 0;
    // Reached through a dial-up modem; commands go to it only while ModemReady is set.
    virtual bool ModemEnabled() const = 0;
    virtual bool ModemReady() const = 0;
    // A modem site is reached only while its call is up; until then (and after the hang-up)
    // nothing is sent to it, polls included. Other sites are always reachable this way.
    bool LinkUp() const { return !ModemEnabled() || ModemReady(); }
    // The firmware version text last reported ("Check Software"); empty while unknown.
    virtual const std::string& SWVersion() const = 0;
    // 0..359 a bearing, -1 up without a bearing, kSiteDownBearing declared down.
    virtual int Bearing() const = 0;
    bool IsDown() const { return Bearing() == kSiteDownBearing; }

    virtual int MissedPolls() const = 0;
    virtual void SetMissedPolls(int count) = 0;
    virtual void MarkDown() = 0;

    // Network sites: put a copy of the command on the site's own queue. False (and nothing
    // queued) when the site's connection is not established.
    virtual bool QueueNetworkCommand(const TSerialCommand& command) = 0;
};

class TPollSites {
public:
    virtual ~TPollSites() = default;

    // First site with this DF address / receiver address, or null.
    virtual TPollSite* FindDFSite(std::uint32_t address) = 0;
    virtual TPollSite* FindRXSite(std::uint32_t address) = 0;
    // The sites polled over the serial line (enabled, not networked, and for a modem site
    // with its call up), in list order.
    virtual TPollSite* GetFirstPolledSite() = 0;
    virtual TPollSite* NextPolledSite(TPollSite* site) = 0;
    // Number of sites declared down.
    virtual int GetSitesDown() = 0;

    // Reply handlers bound to the console's commands (OnGoodData). Each finds its site by the
    // reply's address byte and sets gotIt when it accepts the reply.
    virtual void BrgRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                         bool& gotIt) = 0;
    virtual void FBRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                        bool& gotIt) = 0;
    virtual void HWRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                        bool& gotIt) = 0;
    virtual void SWRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                        bool& gotIt) = 0;
    virtual void DFParamRcv(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                            bool& gotIt) = 0;
    virtual void RXFBToFreqRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                                bool& gotIt) = 0;
    virtual void RXAORToFreqRcvd(TSerialCommand* Sender, const std::uint8_t* msg, std::int32_t len,
                                 bool& gotIt) = 0;
};

} // namespace pollcom
