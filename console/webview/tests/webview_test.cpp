// The field view without a window: who is let in, its settings, the map tiles, the snapshot's
// text, and the server on loopback with HTTP and WebSocket clients.
#include "webview/fieldview.h"
#include "webview/qrcode.h"
#include "webview/settings.h"
#include "webview/snapshot.h"
#include "webview/tiles.h"

#include "platform/inifile.h"
#include "qtwait.h"
#include "server/accesslist.h"
#include "sites/sites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::waitUntil;

const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(FieldViewAdmit, AddressFirstThenTheTokenOfTheQueryOrElseTheCookie) {
    struct Case {
        const char* allow;
        const char* peer;
        const char* query;
        const char* cookies;
        webview::TAdmission expected;
    };
    using A = webview::TAdmission;
    const std::string good = "token=" + kToken;
    const std::string cookie = "theme=dark; fieldview=" + kToken;
    const Case cases[] = {
        {"", "127.0.0.1", good.c_str(), "", A::Admitted},
        {"", "127.0.0.1", "", cookie.c_str(), A::Admitted},
        {"", "127.0.0.1", "", "", A::NoToken},
        {"", "127.0.0.1", "token=", "", A::NoToken},
        {"", "127.0.0.1", "token=0123456789abcdef0123456789abcdee", "", A::NoToken},
        {"", "127.0.0.1", "token=0123456789abcdef", "", A::NoToken},
        // An explicit wrong token is not made good by the cookie.
        {"", "127.0.0.1", "token=wrong", cookie.c_str(), A::NoToken},
        {"", "127.0.0.1", "", "fieldview=wrong", A::NoToken},
        {"10.1.0.0/16", "10.1.4.20", good.c_str(), "", A::Admitted},
        {"10.1.0.0/16", "::ffff:10.1.4.20", good.c_str(), "", A::Admitted},
        {"10.1.0.0/16", "10.2.4.20", good.c_str(), "", A::NotAllowed},
        {"10.1.0.0/16", "::1", good.c_str(), "", A::NotAllowed},
        {"192.168.4.20", "192.168.4.20", "", "", A::NoToken},
    };
    for (const Case& c : cases) {
        const auto allow = server::AccessList::parse(c.allow);
        ASSERT_TRUE(allow);
        EXPECT_EQ(webview::Admit(kToken, *allow, QHostAddress(QString::fromLatin1(c.peer)),
                                 QUrlQuery(QString::fromLatin1(c.query)), c.cookies),
                  c.expected)
            << c.allow << " | " << c.peer << " | " << c.query << " | " << c.cookies;
    }
    // No token set: nothing is let in.
    EXPECT_EQ(webview::Admit("", server::AccessList(), QHostAddress::LocalHost,
                             QUrlQuery(QStringLiteral("token=")), "fieldview="),
              A::NoToken);
}

TEST(FieldViewSettings, OffByDefaultWithATokenMadeOnceAndKept) {
    platform::IniFile ini;
    const webview::TFieldViewSettings first = webview::ReadFieldView(ini);
    EXPECT_FALSE(first.Enabled);
    EXPECT_EQ(first.Port, webview::kDefaultPort);
    EXPECT_EQ(first.Address, "127.0.0.1");
    EXPECT_EQ(first.Token.size(), 32u);
    EXPECT_EQ(first.Token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(webview::ReadFieldView(ini).Token, first.Token) << "a fresh token each time";

    webview::TFieldViewSettings s = first;
    s.Enabled = true;
    s.Port = 9000;
    s.Address = "0.0.0.0";
    s.Allow = "10.1.0.0/16";
    webview::WriteFieldView(ini, s);
    EXPECT_EQ(webview::ReadFieldView(ini), s);

    // A token that is not 32 hex digits, a port out of range: replaced.
    ini.writeString("WEBVIEW", "TOKEN", "secret");
    ini.writeInteger("WEBVIEW", "PORT", 70000);
    const webview::TFieldViewSettings bad = webview::ReadFieldView(ini);
    EXPECT_EQ(bad.Token.size(), 32u);
    EXPECT_NE(bad.Token, "secret");
    EXPECT_EQ(bad.Port, webview::kDefaultPort);
}

TEST(FieldViewSettings, ProblemsAndLink) {
    webview::TFieldViewSettings s;
    s.Token = kToken;
    EXPECT_EQ(webview::FieldViewProblem(s), "");
    EXPECT_EQ(webview::PageLink(s), "http://127.0.0.1:8480/?token=" + kToken);
    s.Address = "::1";
    EXPECT_EQ(webview::PageLink(s), "http://[::1]:8480/?token=" + kToken);
    s.Address = "field-laptop";
    EXPECT_NE(webview::FieldViewProblem(s), "");
    s.Address = "127.0.0.1";
    s.Allow = "10.1.0.0/33";
    EXPECT_NE(webview::FieldViewProblem(s).find("10.1.0.0/33"), std::string::npos);
    // The link scans as a QR code of the usual size.
    const QImage qr = webview::QrCode(QString::fromStdString(webview::PageLink(s)), 1);
    ASSERT_FALSE(qr.isNull());
    EXPECT_EQ(qr.width(), qr.height());
    EXPECT_GE(qr.width(), 21 + 8);
    EXPECT_EQ(qr.pixel(0, 0), qRgb(255, 255, 255)) << "quiet zone";
    EXPECT_EQ(qr.pixel(4, 4), qRgb(0, 0, 0)) << "finder pattern's corner";
}

TEST(FieldViewTiles, EachTilePixelTakesThePicturePixelUnderIt) {
    // Two degrees square about 0/0: the west half red, the east half blue.
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    picture.setPixel(199, 0, qRgb(0, 255, 0)); // the north-east corner
    const webview::TMapTiles tiles(picture, {-1, -1, 1, 1});
    ASSERT_TRUE(tiles.HasMap());
    EXPECT_EQ(tiles.NativeZoom(), 8); // 0.01 degrees a pixel; zoom 8 has 0.0055
    // Zoom 7: the tiles meeting at 0/0 are (63, 63) north-west, (64, 63) north-east, ...
    const QImage nw = tiles.Tile(7, 63, 63), ne = tiles.Tile(7, 64, 63);
    ASSERT_FALSE(nw.isNull());
    ASSERT_FALSE(ne.isNull());
    EXPECT_EQ(nw.pixel(255, 255), qRgb(255, 0, 0));
    EXPECT_EQ(ne.pixel(0, 255), qRgb(0, 0, 255));
    // Off the picture: transparent; one degree is 91 pixels at zoom 7.
    EXPECT_EQ(qAlpha(nw.pixel(100, 100)), 0);
    EXPECT_EQ(qAlpha(nw.pixel(200, 200)), 255);
    // The corner pixel lands at the tile's top-right part of the map.
    const QImage corner = tiles.Tile(10, 514, 509);
    ASSERT_FALSE(corner.isNull());
    bool green = false;
    for (int y = 0; y < 256 && !green; ++y)
        for (int x = 0; x < 256 && !green; ++x)
            green = corner.pixel(x, y) == qRgb(0, 255, 0);
    EXPECT_TRUE(green);
    // Outside the grid or away from the map: none.
    EXPECT_TRUE(tiles.Tile(7, 128, 0).isNull());
    EXPECT_TRUE(tiles.Tile(7, 0, 0).isNull());
    EXPECT_TRUE(tiles.Tile(-1, 0, 0).isNull());
    EXPECT_TRUE(webview::TMapTiles().Tile(0, 0, 0).isNull());
    EXPECT_FALSE(tiles.TilePng(7, 63, 63).isEmpty());
}

// Three sites and a virtual one around a transmitter at 47.5 N 122.3 W.
class SnapshotTest : public ::testing::Test {
protected:
    sites::TSite& add(const char* name, double lat, double lon, sites::TColor colour) {
        auto site = std::make_unique<sites::TSite>(geo::TLocation::fromDegrees(lat, lon));
        site->SetName(name);
        site->SetColour(colour);
        return sites_.AddSite(std::move(site));
    }
    sites::TSites sites_;
};

TEST_F(SnapshotTest, SitesWithTheirLookAndTheFixInFullPrecision) {
    sites::TSite& north = add("North", 47.8, -122.3, 0x0000FF);
    sites::TSite& east = add("East", 47.45, -121.85, 0x00FF00);
    sites::TSite& south = add("South", 47.15, -122.45, 0xFF0000);
    sites::TSite& off = add("Off", 47.6, -122.0, 0xFF0000);
    add("Quiet", 47.7, -122.6, 0x00FFFF);
    sites_.DisableSite(off);
    sites_.SetBearing(north, 180, 7);
    sites_.SetBearing(east, 265, 5);
    sites_.SetBearing(south, 18, 3);
    south.SetDisplayState(sites::TDisplayState::Dimmed);
    sites_.EstimatePosition();
    ASSERT_TRUE(sites_.GeoFix().Valid);

    webview::TViewSnapshot snap = webview::TakeSnapshot(
        sites_, QDateTime(QDate(2026, 12, 24), QTime(6, 15, 42, 123), Qt::UTC), "Ch \xe9");
    ASSERT_EQ(snap.Sites.size(), 4u) << "the disabled site is left out";
    snap.Seq = 9;
    const QJsonObject o = QJsonDocument::fromJson(webview::SnapshotJson(snap)).object();
    EXPECT_EQ(o["seq"].toInt(), 9);
    EXPECT_EQ(o["time"].toString(), "2026-12-24T06:15:42.123Z");
    EXPECT_EQ(o["channel"].toString(), QString::fromUtf8("Ch \xc3\xa9"));
    const QJsonArray s = o["sites"].toArray();
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ(s[0]["name"].toString(), "North");
    EXPECT_EQ(s[0]["colour"].toString(), sites::ToQColor(0x0000FF).name());
    EXPECT_EQ(s[0]["bearing"].toInt(), 180);
    EXPECT_EQ(s[0]["signal"].toInt(), 7);
    EXPECT_FALSE(s[0]["dimmed"].toBool());
    // The line starts at the site and heads south.
    const QJsonArray line = s[0]["line"].toArray();
    ASSERT_GE(line.size(), 2);
    EXPECT_DOUBLE_EQ(line[0][0].toDouble(), 47.8);
    EXPECT_LT(line[1][0].toDouble(), 47.8);
    EXPECT_NEAR(line[1][1].toDouble(), -122.3, 1e-6);
    EXPECT_TRUE(s[2]["dimmed"].toBool());
    EXPECT_EQ(s[3]["name"].toString(), "Quiet");
    EXPECT_TRUE(s[3]["bearing"].isNull());
    EXPECT_FALSE(s[3].toObject().contains("line"));

    const QJsonObject fix = o["fix"].toObject();
    EXPECT_EQ(fix["lat"].toDouble(), sites_.GeoFix().Latitude);
    EXPECT_EQ(fix["lon"].toDouble(), sites_.GeoFix().Longitude);
    EXPECT_EQ(fix["used"].toArray().size(), 3);
    EXPECT_GT(fix["ellipse"].toArray().size(), 8);
    EXPECT_TRUE(o["track"].toArray().isEmpty());
}

TEST_F(SnapshotTest, ARejectedBearingIsMarkedAndNoFixIsNull) {
    sites_.SetRejectBadBearings(true);
    const double lats[] = {47.8, 47.45, 47.15, 47.6};
    const double lons[] = {-122.3, -121.85, -122.45, -122.7};
    const int bearings[] = {180, 265, 18, 10}; // the last far off the others' fix
    const char* names[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i)
        add(names[i], lats[i], lons[i], 0xFF);
    {
        const QJsonObject o = QJsonDocument::fromJson(webview::SnapshotJson(webview::TakeSnapshot(
                                                          sites_, QDateTime::currentDateTimeUtc())))
                                  .object();
        EXPECT_TRUE(o["fix"].isNull());
    }
    for (int i = 0; i < 4; ++i)
        sites_.SetBearing(*sites_.SiteWithIndex(i), bearings[i], 5);
    sites_.EstimatePosition();
    ASSERT_TRUE(sites_.GeoFix().Valid);
    const QJsonObject o =
        QJsonDocument::fromJson(
            webview::SnapshotJson(webview::TakeSnapshot(sites_, QDateTime::currentDateTimeUtc())))
            .object();
    const QJsonArray s = o["sites"].toArray();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(s[i]["rejected"].toBool()) << i;
    EXPECT_TRUE(s[3]["rejected"].toBool());
    EXPECT_EQ(o["fix"]["used"].toArray().size(), 3);
}

// ---- the server on loopback -------------------------------------------------------------------

struct Got {
    int status = 0; // 0: no answer
    QByteArray body;
    QByteArray cookie; // the Set-Cookie header's "name=value"
};

// One HTTP/1.1 request on a connection of its own (no client thread of the network module's).
Got Fetch(const QString& url, const QByteArray& verb = "GET", const QByteArray& cookie = {}) {
    const QUrl u(url);
    QTcpSocket socket;
    socket.connectToHost(u.host(), static_cast<quint16>(u.port()));
    Got got;
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return got;
    QByteArray request = verb + " " + u.path(QUrl::FullyEncoded).toLatin1();
    if (u.hasQuery())
        request += "?" + u.query(QUrl::FullyEncoded).toLatin1();
    request += " HTTP/1.1\r\nHost: " + u.host().toLatin1() + "\r\nConnection: close\r\n";
    if (!cookie.isEmpty())
        request += "Cookie: " + cookie + "\r\n";
    socket.write(request + "\r\n");
    QByteArray reply;
    waitUntil(
        [&] {
            reply += socket.readAll();
            const qsizetype end = reply.indexOf("\r\n\r\n");
            if (end < 0)
                return socket.state() == QAbstractSocket::UnconnectedState;
            const qsizetype length = reply.indexOf("Content-Length: ");
            const qsizetype size =
                length < 0 ? 0
                           : reply.mid(length + 16, reply.indexOf('\r', length) - length - 16)
                                 .toLongLong();
            return reply.size() >= end + 4 + size ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    const qsizetype end = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.1 ") || end < 0)
        return got;
    got.status = reply.mid(9, 3).toInt();
    got.body = reply.mid(end + 4);
    if (const qsizetype c = reply.indexOf("Set-Cookie: "); c >= 0 && c < end)
        got.cookie = reply.mid(c + 12, reply.indexOf(';', c) - c - 12);
    return got;
}

// A WebSocket client that keeps every message.
struct Viewer {
    explicit Viewer(const QString& url) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { messages.push_back(m); });
        socket.open(QUrl(url));
    }
    QWebSocket socket;
    std::vector<QString> messages;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.Enabled = true;
        settings_.Port = 0; // any free port
        settings_.Token = kToken;
        ASSERT_EQ(view_.Apply(settings_), "");
        ASSERT_TRUE(view_.Serving());
    }
    QString url(const QString& path, bool token = true) const {
        return QStringLiteral("http://127.0.0.1:%1%2%3")
            .arg(view_.Port())
            .arg(path)
            .arg(token
                     ? QString::fromStdString((path.contains('?') ? "&token=" : "?token=") + kToken)
                     : QString());
    }
    QString wsUrl(const std::string& token) const {
        return QStringLiteral("ws://127.0.0.1:%1/ws?token=%2")
            .arg(view_.Port())
            .arg(QString::fromStdString(token));
    }
    webview::TViewSnapshot snapshot(int bearing) {
        webview::TViewSnapshot snap;
        snap.Time = QDateTime::currentDateTimeUtc();
        webview::TViewSite s;
        s.Name = "North";
        s.Latitude = 47.8;
        s.Longitude = -122.3;
        s.Bearing = bearing;
        snap.Sites.push_back(s);
        return snap;
    }

    webview::TFieldViewSettings settings_;
    webview::TFieldView view_;
};

TEST_F(ServerTest, OnlyReadingWithTheTokenFromAllowedAddresses) {
    view_.Publish(snapshot(120));
    EXPECT_TRUE(waitUntil([&] { return Fetch(url("/state")).body.contains("120"); }));
    struct Case {
        QString url;
        QByteArray verb;
        int status;
    };
    const Case cases[] = {
        {url("/"), "GET", 200},
        {url("/fieldview.js"), "GET", 200},
        {url("/leaflet/leaflet.js"), "GET", 200},
        {url("/map"), "GET", 200},
        {url("/", false), "GET", 401},
        {url("/state", false), "GET", 401},
        {url("/state?token=0123456789abcdef0123456789abcdee", false), "GET", 401},
        {url("/leaflet/leaflet.js", false), "GET", 401},
        {url("/state"), "POST", 405},
        {url("/state"), "PUT", 405},
        {url("/state"), "DELETE", 405},
        {url("/../../etc/passwd"), "GET", 404},
        {url("/tiles/1/0/0/0.png"), "GET", 404}, // no map
        {url("/nothing"), "GET", 404},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fetch(c.url, c.verb).status, c.status)
            << c.verb.data() << " " << c.url.toStdString();
    EXPECT_TRUE(Fetch(url("/")).body.contains("fieldview.js"));
    EXPECT_FALSE(Fetch(url("/state", false)).body.contains("North"));
    // The page's cookie stands for the token in the requests the page makes.
    const QByteArray cookie = Fetch(url("/")).cookie;
    EXPECT_EQ(cookie, QByteArray("fieldview=") + kToken.c_str());
    EXPECT_EQ(Fetch(url("/state", false), "GET", cookie).status, 200);
    EXPECT_EQ(Fetch(url("/state", false), "GET", "fieldview=0123").status, 401);

    // An allow-list without this address: refused even with the token.
    settings_.Allow = "10.1.0.0/16";
    ASSERT_EQ(view_.Apply(settings_), "");
    EXPECT_EQ(Fetch(url("/state")).status, 403);
    settings_.Allow = "127.0.0.0/8";
    ASSERT_EQ(view_.Apply(settings_), "");
    EXPECT_EQ(Fetch(url("/state")).status, 200);
}

TEST_F(ServerTest, ViewersGetTheMapThenEveryUpdateAndWrongTokensNothing) {
    QImage picture(100, 100, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    view_.SetMap(picture, {-123, 47, -121.5, 48});
    Viewer a(wsUrl(kToken)), b(wsUrl(kToken)), wrong(wsUrl("feedfacefeedfacefeedfacefeedface"));
    ASSERT_TRUE(waitUntil([&] { return view_.Viewers() == 2; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return !a.messages.empty(); }));
    const QJsonObject map =
        QJsonDocument::fromJson(a.messages[0].toUtf8()).object()["map"].toObject();
    EXPECT_EQ(map["bounds"].toArray()[0].toArray()[1].toDouble(), -123);
    const int gen = map["gen"].toInt();
    EXPECT_EQ(Fetch(url(QStringLiteral("/tiles/%1/8/41/89.png").arg(gen))).status, 200);
    EXPECT_EQ(Fetch(url(QStringLiteral("/tiles/%1/8/41/89.png").arg(gen + 1))).status, 404)
        << "a tile of an earlier map";

    for (int bearing : {10, 20, 30})
        view_.Publish(snapshot(bearing));
    for (Viewer* v : {&a, &b})
        ASSERT_TRUE(waitUntil(
            [&] { return !v->messages.empty() && v->messages.back().contains("\"bearing\":30"); }));
    EXPECT_TRUE(wrong.messages.empty());
    EXPECT_NE(wrong.socket.state(), QAbstractSocket::ConnectedState);

    // A viewer coming later gets the last picture at once.
    Viewer late(wsUrl(kToken));
    ASSERT_TRUE(waitUntil([&] { return late.messages.size() >= 2; }));
    EXPECT_TRUE(late.messages[1].contains("\"bearing\":30"));

    // Off: the viewers go, nobody is listening.
    const quint16 port = view_.Port();
    view_.Stop();
    EXPECT_FALSE(view_.Serving());
    EXPECT_TRUE(waitUntil([&] { return a.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(Fetch(QStringLiteral("http://127.0.0.1:%1/").arg(port)).status, 0);
}

TEST_F(ServerTest, APortInUseIsSaidAndTheViewStaysOff) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    settings_.Port = taken.serverPort();
    const std::string why = view_.Apply(settings_);
    EXPECT_NE(why, "");
    EXPECT_EQ(why.find(kToken), std::string::npos);
    EXPECT_FALSE(view_.Serving());
    settings_.Address = "field-laptop";
    EXPECT_NE(view_.Apply(settings_), "");
}

} // namespace
