#pragma once
// The worker side of a host look-up. One job is one look-up on its own
// detached thread. The job is shared between the thread and the component:
// the thread writes the result and sets `done`, then posts the completion to
// the component's window through a WindowHandle, which drops the message
// when the window is gone. So a component that is closed or destroyed while
// the look-up runs is never called back; it merely lets go of the job.
#include "platform/event.h"
#include "platform/messagewindow.h"
#include "transport/zsocket.h"

#include <memory>
#include <mutex>
#include <string>

namespace transport::detail {

struct LookupJob {
    platform::Event done{platform::Event::Reset::Manual};
    std::mutex mutex;
    HostLookupResult result; // valid once `done` is set
};

// The resolver in force (tests may replace it).
HostResolver currentResolver();

// Starts a look-up of `name` with `resolver`. When `target` is valid the
// completion is posted to it as WM_SOCKET_DNS with `id` as first parameter
// and the error in the high word of the second. Throws std::system_error
// when no thread can be started.
std::shared_ptr<LookupJob> startLookup(const std::string& name, HostResolver resolver,
                                       platform::WindowHandle target, platform::WParam id);

} // namespace transport::detail
