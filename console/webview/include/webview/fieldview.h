#pragma once
// The field view: the console's live picture served read-only to browsers (and any WebSocket
// client) on its own thread.
//
// The window owns a TFieldView. On the user-interface thread it hands over a snapshot after
// each repaint (Publish: a copy of a few values, nothing more) and the map picture when the
// map changes; the server's thread makes the JSON text once per snapshot, keeps the latest,
// and sends it to every viewer. Snapshots that come faster than they are sent are merged:
// only the newest is sent. A viewer that has not taken the last updates (more than a few
// updates waiting in its socket) misses updates until it has caught up, so a slow phone
// never holds memory or time of the others.
//
// What is served (GET and HEAD only; nothing the page asks changes anything in the console):
//   /                       the page (index.html), which sets the token as a cookie
//   /fieldview.js, /fieldview.css, /leaflet/...   the page's scripts, styles and images
//   /state                  the latest snapshot's JSON
//   /map                    {"gen": n, "bounds": ..., "native_zoom": n} ({"gen": n} without)
//   /tiles/gen/z/x/y.png    a tile of the map picture
//   /ws                     the WebSocket: the map description, then every snapshot
// Every request must come from an address the allow-list takes (else 403) and carry the
// token, as "token" in the query or else as the cookie (else 401). A WebSocket request that fails
// either gets the same answer and never becomes a WebSocket.
#include "geo/mapfile.h"
#include "webview/settings.h"
#include "webview/snapshot.h"

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QEventLoop;
class QUrlQuery;

namespace server {
class AccessList;
}

namespace webview {

enum class TAdmission { Admitted, NoToken, NotAllowed };

// Whether a request is let in: the allow-list (empty: every address) decides on the peer's
// address first, then the token must match the query's "token" or, when the query has none,
// the cookie "fieldview".
TAdmission Admit(const std::string& token, const server::AccessList& allow,
                 const QHostAddress& peer, const QUrlQuery& query, const QByteArray& cookies);

class TPageServer;
struct TPageData;

class TFieldView {
public:
    // `leafletDir`: the folder of Leaflet's leaflet.js, leaflet.css and images/.
    explicit TFieldView(QString leafletDir = QStringLiteral(DF_LEAFLET_DIR));
    ~TFieldView();
    TFieldView(const TFieldView&) = delete;
    TFieldView& operator=(const TFieldView&) = delete;

    // Serves as the settings say (stops while they are off). "" when that worked, else why
    // not (the address cannot be listened on, a bad allow-list); the view is then off. The
    // token is never part of the reason.
    std::string Apply(const TFieldViewSettings& settings);
    void Stop();
    bool Serving() const { return port_ != 0; }
    // The port listened on (0 while off): the settings' port, or the one chosen for port 0.
    quint16 Port() const { return port_; }

    // The map picture as the base layer (a null picture: no map).
    void SetMap(const QImage& picture, const geo::MAPCOORD& edges);
    // The map file the console shows, opened again for the view's own thread (no reduced
    // copies); a file that cannot be opened leaves the view without a map, said on standard
    // error.
    void SetMapFile(const QString& path, const geo::MAPCOORD& edges);
    // The console's picture changed: the snapshot goes to every viewer.
    void Publish(TViewSnapshot snapshot);

    // Viewers connected now; updates sent (one per viewer and snapshot) since the start.
    int Viewers() const { return viewers_.load(); }
    std::uint64_t UpdatesSent() const { return sent_.load(); }

private:
    // The view's thread: its event loop serves; commands come through a queue under mutex_ and
    // an event counter its loop watches (so every hand-over is a plain mutex and file
    // descriptor, seen as such by the thread checker).
    void Run(const QString& leafletDir);
    void Drain();
    void Post(std::function<void()> command);
    // Runs the command on the view's thread and waits until it has run.
    void Call(const std::function<void()>& command);
    void SendPending();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::function<void()>> commands_;
    int wake_ = -1;              // eventfd
    QEventLoop* loop_ = nullptr; // the view's thread's loop
    std::unique_ptr<TPageData> data_;
    std::shared_ptr<TViewSnapshot> pending_; // under mutex_
    TPageServer* server_ = nullptr;          // null while off
    quint16 port_ = 0;
    std::uint64_t seq_ = 0;
    std::atomic<int> viewers_{0};
    std::atomic<std::uint64_t> sent_{0};
    friend class TPageServer;
};

} // namespace webview
