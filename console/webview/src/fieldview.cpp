#include "webview/fieldview.h"

#include "geo/mapsource.h"

#include "server/accesslist.h"
#include "webview/tiles.h"

#include <QAbstractHttpServer>
#include <QCache>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <cstdio>
#include <map>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace webview {

namespace {

constexpr const char* kCookie = "fieldview";
// Updates waiting in a viewer's socket beyond which it misses updates until it catches up.
constexpr qint64 kBacklogBytes = 256 * 1024;
// Tiles kept once cut (kB of PNG).
constexpr int kTileCacheKb = 32 * 1024;

bool SameSecret(const std::string& a, const QString& b) {
    const QByteArray bytes = b.toUtf8();
    if (a.empty() || static_cast<std::size_t>(bytes.size()) != a.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ bytes[static_cast<qsizetype>(i)]);
    return diff == 0;
}

QString CookieValue(const QByteArray& cookies, const char* name) {
    for (const QByteArray& part : cookies.split(';')) {
        const QByteArray item = part.trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq > 0 && item.left(eq) == name)
            return QString::fromUtf8(item.mid(eq + 1));
    }
    return {};
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TAsset {
    QByteArray Type;
    QByteArray Body;
};

} // namespace

// What outlives a restart of the server (new settings): the page's files, the map, the latest
// snapshot's text. Used on the view's thread only.
struct TPageData {
    std::map<std::string, TAsset> Assets;
    TMapTiles Map;
    int MapGen = 0;
    QCache<QString, QByteArray> Tiles;
    QByteArray Latest;

    explicit TPageData(const QString& leafletDir) {
        auto asset = [&](const char* name, const QString& path, const char* type) {
            Assets[name] = {type, ReadFile(path)};
        };
        asset("/", QStringLiteral(":/webview/index.html"), "text/html; charset=utf-8");
        asset("/fieldview.js", QStringLiteral(":/webview/fieldview.js"),
              "text/javascript; charset=utf-8");
        asset("/fieldview.css", QStringLiteral(":/webview/fieldview.css"),
              "text/css; charset=utf-8");
        const QDir leaflet(leafletDir);
        asset("/leaflet/leaflet.js", leaflet.filePath(QStringLiteral("leaflet.js")),
              "text/javascript; charset=utf-8");
        asset("/leaflet/leaflet.css", leaflet.filePath(QStringLiteral("leaflet.css")),
              "text/css; charset=utf-8");
        for (const char* image : {"layers.png", "layers-2x.png", "marker-icon.png",
                                  "marker-icon-2x.png", "marker-shadow.png"})
            asset((std::string("/leaflet/images/") + image).c_str(),
                  leaflet.filePath(QStringLiteral("images/") + QLatin1String(image)), "image/png");
        if (Assets["/leaflet/leaflet.js"].Body.isEmpty())
            std::fprintf(stderr, "Azimark: the field view finds no Leaflet in %s\n",
                         qPrintable(leafletDir));
        Tiles.setMaxCost(kTileCacheKb);
    }
};

TAdmission Admit(const std::string& token, const server::AccessList& allow,
                 const QHostAddress& peer, const QUrlQuery& query, const QByteArray& cookies) {
    if (!allow.empty()) {
        bool v4 = false;
        const quint32 address = peer.toIPv4Address(&v4);
        if (!v4 || !allow.allows(address))
            return TAdmission::NotAllowed;
    }
    // A token in the query decides alone: a wrong one is not made good by the cookie.
    const QString given = query.hasQueryItem(QStringLiteral("token"))
                              ? query.queryItemValue(QStringLiteral("token"))
                              : CookieValue(cookies, kCookie);
    return SameSecret(token, given) ? TAdmission::Admitted : TAdmission::NoToken;
}

// The HTTP and WebSocket side, created, run and deleted on the view's thread.
class TPageServer : public QAbstractHttpServer {
public:
    TPageServer(TFieldView& view, TPageData& data) : view_(view), data_(data) {
        QObject::connect(this, &QAbstractHttpServer::newWebSocketConnection, this,
                         [this] { TakeViewers(); });
    }

    ~TPageServer() override {
        // Closing a socket tells its end (Drop), which must not run while the list goes.
        std::vector<std::unique_ptr<QWebSocket>> closing = std::move(viewers_);
        for (auto& v : closing)
            QObject::disconnect(v.get(), nullptr, this, nullptr);
        closing.clear();
        view_.viewers_ = 0;
    }

    // "" when listening, else why not.
    std::string Listen(const TFieldViewSettings& s, quint16& port) {
        std::string bad;
        const auto allow = server::AccessList::parse(s.Allow, &bad);
        if (!allow)
            return "the allow-list does not read at \"" + bad + "\"";
        allow_ = *allow;
        token_ = s.Token;
        const QHostAddress address(QString::fromStdString(s.Address).trimmed());
        if (address.isNull())
            return "\"" + s.Address + "\" is no IP address";
        auto* tcp = new QTcpServer(this);
        if (!tcp->listen(address, static_cast<quint16>(s.Port))) {
            const std::string why = tcp->errorString().toStdString();
            delete tcp;
            return why;
        }
        port = tcp->serverPort();
        bind(tcp);
        return {};
    }

    void MapChanged() {
        const QString text = QString::fromUtf8(MapJson());
        for (auto& v : viewers_)
            v->sendTextMessage(text);
    }

    void Send(const QByteArray& json) {
        const QString text = QString::fromUtf8(json);
        std::uint64_t sent = 0;
        for (auto& v : viewers_) {
            if (v->bytesToWrite() > kBacklogBytes)
                continue;
            v->sendTextMessage(text);
            ++sent;
        }
        view_.sent_ += sent;
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        const bool get = request.method() == QHttpServerRequest::Method::Get;
        const TAdmission admission =
            Admit(token_, allow_, socket->peerAddress(), request.query(), request.value("cookie"));
        const QString path = request.url().path();
        // Taken without an answer: the server makes the connection a WebSocket (TakeViewers).
        if (get && admission == TAdmission::Admitted && path == QLatin1String("/ws") &&
            request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return true;
        QHttpServerResponder responder = makeResponder(request, socket);
        if (!get && !head) {
            responder.write(QByteArrayLiteral("Only reading is possible here\n"), "text/plain",
                            QHttpServerResponder::StatusCode::MethodNotAllowed);
            return true;
        }
        switch (admission) {
        case TAdmission::NotAllowed:
            responder.write(QByteArrayLiteral("This address is not allowed\n"), "text/plain",
                            QHttpServerResponder::StatusCode::Forbidden);
            return true;
        case TAdmission::NoToken:
            responder.write(QByteArrayLiteral("The field view's link with its token is needed\n"),
                            "text/plain", QHttpServerResponder::StatusCode::Unauthorized);
            return true;
        case TAdmission::Admitted:
            break;
        }
        std::vector<std::pair<QByteArray, QByteArray>> headers{
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Content-Security-Policy",
             "default-src 'self'; img-src 'self' data: blob:; connect-src 'self'; "
             "style-src 'self' 'unsafe-inline'"}};
        QByteArray type, body;
        if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
            type = data_.Assets["/"].Type;
            body = data_.Assets["/"].Body;
            headers.push_back({"Set-Cookie", QByteArray(kCookie) + "=" + token_.c_str() +
                                                 "; Path=/; HttpOnly; SameSite=Strict"});
            headers.push_back({"Cache-Control", "no-store"});
        } else if (path == QLatin1String("/state")) {
            type = "application/json";
            body = data_.Latest.isEmpty() ? QByteArrayLiteral("null") : data_.Latest;
            headers.push_back({"Cache-Control", "no-store"});
        } else if (path == QLatin1String("/map")) {
            type = "application/json";
            body = MapJson();
            headers.push_back({"Cache-Control", "no-store"});
        } else if (path.startsWith(QLatin1String("/tiles/"))) {
            body = Tile(path);
            if (body.isEmpty()) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return true;
            }
            type = "image/png";
            headers.push_back({"Cache-Control", "private, max-age=86400"});
        } else if (auto it = data_.Assets.find(path.toStdString());
                   it != data_.Assets.end() && !it->second.Body.isEmpty()) {
            type = it->second.Type;
            body = it->second.Body;
            headers.push_back({"Cache-Control", "private, max-age=3600"});
        } else {
            responder.write(QByteArrayLiteral("Not found\n"), "text/plain",
                            QHttpServerResponder::StatusCode::NotFound);
            return true;
        }
        headers.push_back({"Content-Type", type});
        headers.push_back({"Content-Length", QByteArray::number(body.size())});
        responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        for (const auto& [key, value] : headers)
            responder.writeHeader(key, value);
        if (!head)
            responder.writeBody(body);
        else
            responder.writeBody(QByteArray());
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    QByteArray MapJson() const {
        QJsonObject o = data_.Map.Description();
        o.insert("gen", data_.MapGen);
        return QJsonDocument(QJsonObject{{"map", o}}).toJson(QJsonDocument::Compact);
    }

    // "/tiles/gen/z/x/y.png": the tile's PNG, empty for none.
    QByteArray Tile(const QString& path) {
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() != 5 || !parts[4].endsWith(QLatin1String(".png")))
            return {};
        bool ok[4] = {};
        const int gen = parts[1].toInt(&ok[0]);
        const int z = parts[2].toInt(&ok[1]);
        const int x = parts[3].toInt(&ok[2]);
        const int y = parts[4].chopped(4).toInt(&ok[3]);
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || gen != data_.MapGen)
            return {};
        const QString key = path;
        if (const QByteArray* cached = data_.Tiles.object(key))
            return *cached;
        QByteArray png = data_.Map.TilePng(z, x, y);
        if (png.isEmpty())
            return {};
        data_.Tiles.insert(key, new QByteArray(png), std::max<qsizetype>(1, png.size() / 1024));
        return png;
    }

    void TakeViewers() {
        while (hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
            if (!socket)
                continue;
            const QUrlQuery query(socket->requestUrl());
            const QByteArray cookies = socket->request().rawHeader("Cookie");
            if (Admit(token_, allow_, socket->peerAddress(), query, cookies) !=
                TAdmission::Admitted) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                              QStringLiteral("refused"));
                socket.release()->deleteLater();
                continue;
            }
            // The page sends nothing the console takes; small messages only.
            socket->setMaxAllowedIncomingMessageSize(1024);
            QWebSocket* raw = socket.get();
            QObject::connect(raw, &QWebSocket::disconnected, this, [this, raw] { Drop(raw); });
            raw->sendTextMessage(QString::fromUtf8(MapJson()));
            if (!data_.Latest.isEmpty())
                raw->sendTextMessage(QString::fromUtf8(data_.Latest));
            viewers_.push_back(std::move(socket));
            view_.viewers_ = static_cast<int>(viewers_.size());
        }
    }

    void Drop(QWebSocket* socket) {
        for (auto it = viewers_.begin(); it != viewers_.end(); ++it) {
            if (it->get() != socket)
                continue;
            it->release()->deleteLater();
            viewers_.erase(it);
            break;
        }
        view_.viewers_ = static_cast<int>(viewers_.size());
    }

    TFieldView& view_;
    TPageData& data_;
    std::string token_;
    server::AccessList allow_;
    std::vector<std::unique_ptr<QWebSocket>> viewers_;
};

TFieldView::TFieldView(QString leafletDir) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this, leafletDir] { Run(leafletDir); });
    Call([] {});
}

TFieldView::~TFieldView() {
    Post([this] { loop_->quit(); });
    thread_.join();
    ::close(wake_);
}

void TFieldView::Run(const QString& leafletDir) {
    QEventLoop loop;
    loop_ = &loop;
    data_ = std::make_unique<TPageData>(leafletDir);
    QSocketNotifier wake(wake_, QSocketNotifier::Read);
    QObject::connect(&wake, &QSocketNotifier::activated, [this] {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        Drain();
    });
    Drain();
    loop.exec();
    delete server_;
    server_ = nullptr;
    data_.reset();
    loop_ = nullptr;
}

void TFieldView::Drain() {
    for (;;) {
        std::function<void()> command;
        {
            std::lock_guard lock(mutex_);
            if (commands_.empty())
                return;
            command = std::move(commands_.front());
            commands_.pop_front();
        }
        command();
    }
}

void TFieldView::Post(std::function<void()> command) {
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(command));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void TFieldView::Call(const std::function<void()>& command) {
    bool finished = false;
    Post([&] {
        command();
        std::lock_guard lock(mutex_);
        finished = true;
        done_.notify_all();
    });
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished; });
}

std::string TFieldView::Apply(const TFieldViewSettings& settings) {
    std::string why;
    quint16 port = 0;
    Call([&] {
        // A new server for new settings: the viewers of the old address and token go.
        delete server_;
        server_ = nullptr;
        if (!settings.Enabled)
            return;
        server_ = new TPageServer(*this, *data_);
        why = server_->Listen(settings, port);
        if (!why.empty()) {
            delete server_;
            server_ = nullptr;
        }
    });
    port_ = why.empty() ? port : 0;
    return why;
}

void TFieldView::Stop() {
    Apply(TFieldViewSettings{});
}

void TFieldView::SetMap(const QImage& picture, const geo::MAPCOORD& edges) {
    Post([this, picture, edges] {
        data_->Map = TMapTiles(picture, edges);
        ++data_->MapGen;
        data_->Tiles.clear();
        if (server_)
            server_->MapChanged();
    });
}

void TFieldView::SetMapFile(const QString& path, const geo::MAPCOORD& edges) {
    Post([this, path, edges] {
        geo::MapSource::Options options;
        options.cacheFolder.clear();
        QString why;
        std::shared_ptr<const geo::MapSource> map = geo::MapSource::open(path, options, &why);
        if (!map)
            std::fprintf(stderr, "Azimark: the field view shows no map: %s\n", qPrintable(why));
        data_->Map = TMapTiles(std::move(map), edges);
        ++data_->MapGen;
        data_->Tiles.clear();
        if (server_)
            server_->MapChanged();
    });
}

void TFieldView::Publish(TViewSnapshot snapshot) {
    snapshot.Seq = ++seq_;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        wake = !pending_;
        pending_ = std::make_shared<TViewSnapshot>(std::move(snapshot));
    }
    if (wake)
        Post([this] { SendPending(); });
}

// On the view's thread: the newest snapshot waiting, as text kept for new viewers and sent
// to those connected.
void TFieldView::SendPending() {
    std::shared_ptr<TViewSnapshot> snap;
    {
        std::lock_guard lock(mutex_);
        snap = std::move(pending_);
    }
    if (!snap)
        return;
    data_->Latest = SnapshotJson(*snap);
    if (server_)
        server_->Send(data_->Latest);
}

} // namespace webview
