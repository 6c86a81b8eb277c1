#include "hostlookup.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <thread>

namespace transport {

HostLookupResult SystemResolveHost(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    errno = 0;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    HostLookupResult r;
    if (rc != 0) {
        r.error = WinsockErrorFromLookup(rc, errno);
        return r;
    }
    r.error = WSANO_DATA;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            sockaddr_in sin{};
            std::memcpy(&sin, a->ai_addr, sizeof sin);
            r.address = sin.sin_addr;
            r.error = 0;
            break;
        }
    }
    ::freeaddrinfo(list);
    return r;
}

namespace {
// Read and written on the user-interface thread only (a test installs its
// resolver there before starting look-ups).
HostResolver& resolverSlot() {
    static HostResolver slot;
    return slot;
}
} // namespace

ScopedHostResolver::ScopedHostResolver(HostResolver resolver) : previous_(resolverSlot()) {
    resolverSlot() = std::move(resolver);
}

ScopedHostResolver::~ScopedHostResolver() {
    resolverSlot() = std::move(previous_);
}

namespace detail {

HostResolver currentResolver() {
    const HostResolver& r = resolverSlot();
    return r ? r : HostResolver(&SystemResolveHost);
}

std::shared_ptr<LookupJob> startLookup(const std::string& name, HostResolver resolver,
                                       platform::WindowHandle target, platform::WParam id) {
    auto job = std::make_shared<LookupJob>();
    std::thread worker([job, name, resolver = std::move(resolver), target, id] {
        HostLookupResult r = resolver(name);
        {
            std::lock_guard lock(job->mutex);
            job->result = r;
        }
        job->done.set();
        if (target)
            target.post(platform::WM_SOCKET_DNS, id,
                        MakeSelectReply(0, static_cast<unsigned>(r.error)));
    });
    worker.detach();
    return job;
}

} // namespace detail
} // namespace transport
