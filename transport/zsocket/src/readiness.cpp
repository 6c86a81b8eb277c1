#include "readiness.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace transport::detail {
namespace {

// The calling thread's epoll set: made with the first watch, gone with the last.
struct EpollSet {
    int epfd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unordered_map<int, std::vector<ReadinessWatch*>> watches; // by descriptor
    std::unordered_map<int, std::uint32_t> armed; // the events registered per descriptor
    std::size_t count = 0;
    int depth = 0;           // dispatches running (a callback may run a nested event loop)
    unsigned dispatches = 0; // dispatches started

    void dispatch();
    // Brings the descriptor's registration in line with its enabled watches. Lazily, only
    // events are added at once: one switched off stays registered until it is reported (then
    // it goes), so that a watch switched off and on again within a callback, as a read
    // watch is for every chunk received, costs no system call.
    void update(int fd, bool lazy);
    std::uint32_t wanted(int fd) const;
};

thread_local EpollSet* tSet = nullptr;

void releaseIfUnused() {
    EpollSet* set = tSet;
    if (!set || set->count != 0 || set->depth != 0)
        return;
    tSet = nullptr;
    // Deleting the notifier from inside its own activation is safe: it guards its emission.
    set->notifier.reset();
    ::close(set->epfd);
    delete set;
}

std::uint32_t eventsFor(ReadinessWatch::Kind kind) {
    return kind == ReadinessWatch::Kind::Read ? EPOLLIN : EPOLLOUT;
}

std::uint32_t EpollSet::wanted(int fd) const {
    std::uint32_t want = 0;
    if (auto it = watches.find(fd); it != watches.end())
        for (const ReadinessWatch* w : it->second)
            if (w->isEnabled())
                want |= eventsFor(w->kind());
    return want;
}

void EpollSet::update(int fd, bool lazy) {
    const std::uint32_t want = wanted(fd);
    const auto had = armed.find(fd);
    const std::uint32_t have = had == armed.end() ? 0 : had->second;
    if (want == have || (lazy && (want & ~have) == 0))
        return;
    if (want == 0) {
        // Removed rather than kept with no events: a hung-up descriptor would be reported
        // again and again.
        ::epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
        armed.erase(fd);
        return;
    }
    epoll_event ev{};
    ev.events = want;
    ev.data.fd = fd;
    // A descriptor closed and opened again under the same number has left the set by itself.
    int op = have ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(epfd, op, fd, &ev) != 0) {
        op = errno == ENOENT ? EPOLL_CTL_ADD : errno == EEXIST ? EPOLL_CTL_MOD : 0;
        if (op == 0 || ::epoll_ctl(epfd, op, fd, &ev) != 0) {
            armed.erase(fd);
            return;
        }
    }
    armed[fd] = want;
}

bool stillReady(int fd, ReadinessWatch::Kind kind) {
    pollfd p{fd, static_cast<short>(kind == ReadinessWatch::Kind::Read ? POLLIN : POLLOUT), 0};
    return ::poll(&p, 1, 0) == 1 && p.revents != 0;
}

void EpollSet::dispatch() {
    std::array<epoll_event, 64> ready{};
    const int n = ::epoll_wait(epfd, ready.data(), static_cast<int>(ready.size()), 0);
    ++depth;
    const unsigned mine = ++dispatches;
    for (int i = 0; i < n; ++i) {
        const int fd = ready[static_cast<std::size_t>(i)].data.fd;
        const std::uint32_t ev = ready[static_cast<std::size_t>(i)].events;
        const bool in = ev & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP);
        const bool out = ev & (EPOLLOUT | EPOLLHUP | EPOLLERR);
        auto it = watches.find(fd);
        if (it == watches.end())
            continue;
        const std::vector<ReadinessWatch*> snapshot = it->second;
        for (ReadinessWatch* w : snapshot) {
            // An earlier callback may have destroyed or switched off this watch.
            auto now = watches.find(fd);
            if (now == watches.end() ||
                std::find(now->second.begin(), now->second.end(), w) == now->second.end() ||
                !w->isEnabled())
                continue;
            const bool kindReady = w->kind() == ReadinessWatch::Kind::Read ? in : out;
            if (!kindReady)
                continue;
            // A nested event loop since the wait may have taken what was ready.
            if (dispatches != mine && !stillReady(fd, w->kind()))
                continue;
            w->fire();
        }
        // Events nobody wants any longer (a watch switched off lazily): unregistered now.
        if (auto a = armed.find(fd); a != armed.end() && a->second != wanted(fd))
            update(fd, false);
    }
    --depth;
    releaseIfUnused();
}

} // namespace

ReadinessWatch::ReadinessWatch(int fd, Kind kind, std::function<void()> onReady)
    : fd_(fd), kind_(kind), onReady_(std::move(onReady)) {
    if (!tSet) {
        auto set = std::make_unique<EpollSet>();
        set->epfd = ::epoll_create1(EPOLL_CLOEXEC);
        set->notifier = std::make_unique<QSocketNotifier>(set->epfd, QSocketNotifier::Read);
        EpollSet* raw = set.get();
        QObject::connect(set->notifier.get(), &QSocketNotifier::activated,
                         [raw] { raw->dispatch(); });
        tSet = set.release();
    }
    tSet->watches[fd_].push_back(this);
    ++tSet->count;
}

ReadinessWatch::~ReadinessWatch() {
    EpollSet* set = tSet;
    if (!set)
        return;
    enabled_ = false;
    if (auto it = set->watches.find(fd_); it != set->watches.end()) {
        std::erase(it->second, this);
        if (it->second.empty())
            set->watches.erase(it);
    }
    set->update(fd_, false); // the descriptor may be closed next: no registration left behind
    --set->count;
    releaseIfUnused();
}

void ReadinessWatch::setEnabled(bool on) {
    if (enabled_ == on)
        return;
    enabled_ = on;
    if (tSet)
        tSet->update(fd_, true);
}

} // namespace transport::detail
