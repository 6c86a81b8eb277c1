// Dial-up of the modem sites: the sites handed to the modem connection dialog, and their
// modem-ready marks.
#include "sites/sites.h"

#include <memory>

namespace sites {

std::vector<TSite*> TSites::ModemSites() const {
    std::vector<TSite*> list;
    for (const auto& site : sites_)
        if (site->Enabled() && site->ModemEnabled())
            list.push_back(site.get());
    return list;
}

bool TSites::ConnectModems(pollcom::TPollCom& com,
                           const std::function<void(pollcom::TModemConnect&)>& showModal,
                           pollcom::TDialClock clock) {
    std::vector<std::unique_ptr<TSiteModem>> modems;
    std::vector<pollcom::TModemSite*> calls;
    for (TSite* site : ModemSites()) {
        modems.push_back(std::make_unique<TSiteModem>(*site));
        calls.push_back(modems.back().get());
    }
    bool shown = false;
    pollcom::ConnectModems(
        com, calls,
        [&](pollcom::TModemConnect& dialog) {
            shown = true;
            if (showModal)
                showModal(dialog);
        },
        std::move(clock));
    return shown || calls.empty();
}

void TSites::ClearModemReady() {
    for (const auto& site : sites_)
        site->SetModemReady(false);
}

} // namespace sites
