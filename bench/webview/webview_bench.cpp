// The field view under load: what viewers cost the console and how soon they see a reply.
//
//   latency   console reply to viewer update: one DF unit on a pseudo-terminal answers every
//             poll at once with the next bearing (0, 1, 2, ...); WebSocket viewers (in a
//             thread of their own, as browsers would be in processes of their own) note when
//             each bearing first reaches them. The time runs from the end of the reply's write
//             to the viewer's receipt (median, 99th percentile), with 1 and with 50 viewers.
//   cycle     the console's poll cycle (polls answered per second, the unit answering at once
//             and the poll time 0, so nothing but the console's own work sets the pace) with
//             the view on and no viewers, and with 50 viewers; goal: at most 1.05 x
//   cpu       processor time of the whole process in each of the three runs (the viewers'
//             thread is in it: an upper bound of what the view costs the console)
//   bytes     the size of an update: the benchmark's one site, and four sites with a fix
//   page      page load to the first map tiles drawn on the demo map, in headless Chromium
//             (skipped without chromium)
//
//   webview_bench [--replies N] [--seconds N]
#include "azimarkform.h"
#include "benchutil.h"
#include "browser.h"
#include "fastunit.h"

#include "platform/commandline.h"
#include "platform/programhome.h"
#include "webview/fieldview.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using benchutil::FastUnit;
using benchutil::nowNs;

const char* const kToken = "0123456789abcdef0123456789abcdef";
constexpr int kPort = 18511;

void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void writeText(const QString& path, const std::string& text) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// WebSocket viewers on a thread of their own: for every bearing the time it first reached
// each viewer, and the bytes of the updates.
class Viewers {
public:
    Viewers(int count, FastUnit& unit) : unit_(unit) {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [this, count] {
                for (int i = 0; i < count; ++i) {
                    auto* socket = new QWebSocket;
                    sockets_.push_back(socket);
                    const int viewer = i;
                    QObject::connect(socket, &QWebSocket::textMessageReceived,
                                     [this, viewer](const QString& m) { Received(viewer, m); });
                    socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?token=%2")
                                          .arg(kPort)
                                          .arg(QLatin1String(kToken))));
                }
            },
            Qt::BlockingQueuedConnection);
        last_.assign(static_cast<std::size_t>(count), -1);
    }
    ~Viewers() {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                for (QWebSocket* s : sockets_)
                    delete s;
                sockets_.clear();
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    void Start() {
        std::lock_guard lock(mutex_);
        ms_.clear();
        bytes_ = updates_ = 0;
        measuring_ = true;
    }
    std::vector<double> Latencies() {
        std::lock_guard lock(mutex_);
        return ms_;
    }
    double BytesPerUpdate() {
        std::lock_guard lock(mutex_);
        return updates_ ? static_cast<double>(bytes_) / static_cast<double>(updates_) : 0;
    }

private:
    void Received(int viewer, const QString& message) {
        const std::int64_t now = nowNs();
        static const QRegularExpression bearing(QStringLiteral("\"bearing\":(\\d+)"));
        const auto m = bearing.match(message);
        if (!m.hasMatch())
            return;
        const int b = m.captured(1).toInt();
        std::lock_guard lock(mutex_);
        if (!measuring_ || last_[static_cast<std::size_t>(viewer)] == b)
            return;
        last_[static_cast<std::size_t>(viewer)] = b;
        bytes_ += message.toUtf8().size();
        ++updates_;
        const std::int64_t written = unit_.writtenAt(b);
        if (written > 0)
            ms_.push_back(static_cast<double>(now - written) / 1e6);
    }

    FastUnit& unit_;
    QThread thread_;
    QObject context_;
    std::vector<QWebSocket*> sockets_;
    std::mutex mutex_;
    std::vector<int> last_;
    std::vector<double> ms_;
    long long bytes_ = 0, updates_ = 0;
    bool measuring_ = false;
};

struct Run {
    std::vector<double> ms;
    double pollsPerSecond = 0;
    double bytes = 0;
    double cpu = 0; // % of one core, the viewers' own thread included
};

Run measure(azimark::TAzimarkForm& form, FastUnit& unit, int viewers, int seconds) {
    Viewers clients(viewers, unit);
    pump(200);
    while (form.FieldView()->Viewers() < viewers)
        pump(50);
    clients.Start();
    const long polls0 = unit.answered();
    const double cpu0 = benchutil::cpuSeconds();
    QElapsedTimer t;
    t.start();
    pump(seconds * 1000);
    Run r;
    const double wall = static_cast<double>(t.nsecsElapsed()) / 1e9;
    r.pollsPerSecond = static_cast<double>(unit.answered() - polls0) / wall;
    r.cpu = 100.0 * (benchutil::cpuSeconds() - cpu0) / wall;
    r.ms = clients.Latencies();
    r.bytes = clients.BytesPerUpdate();
    std::sort(r.ms.begin(), r.ms.end());
    return r;
}

void report(const char* what, const Run& r) {
    if (r.ms.empty()) {
        std::printf("latency: %s: no update reached the viewers\n", what);
        return;
    }
    const double median = r.ms[r.ms.size() / 2];
    const double p99 = r.ms[std::min(r.ms.size() - 1, r.ms.size() * 99 / 100)];
    std::printf("latency: %-10s reply written to viewer update, %zu updates: median %.2f ms, 99th "
                "percentile %.2f ms, worst %.2f ms\n",
                what, r.ms.size(), median, p99, r.ms.back());
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd(QStringLiteral("webview_bench"),
                              QStringLiteral("Latency and cost of the field view's viewers."));
    cmd.addValueOption({QStringLiteral("seconds")}, QStringLiteral("N"),
                       QStringLiteral("Length of each measurement."), QStringLiteral("10"));
    cmd.addValueOption({QStringLiteral("demo-map")}, QStringLiteral("FILE"),
                       QStringLiteral("The demo map file."), QStringLiteral(DF_DEMO_MAP));
    if (auto exitCode = cmd.parse(argc, argv))
        return *exitCode;
    const auto seconds = cmd.intValue(QStringLiteral("seconds"), 1, 3600);
    if (!seconds)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    platform::ScopedProgramHome useHome(home.path());

    FastUnit unit;
    writeText(home.filePath("Azimark.INI"),
              "[SITES]\r\nNUMSITE=1\r\nNAME1=Site1\r\nLATITUDE1=" +
                  geo::TLatitude::fromDegrees(47.8).ToText() +
                  "\r\nLONGITUDE1=" + geo::TLongitude::fromDegrees(-122.3).ToText() +
                  "\r\nDFADDR1=01\r\n[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" +
                  cmd.value(QStringLiteral("demo-map")).toStdString() +
                  "\r\n[COM]\r\nCOMPORT=0\r\n[OPTIONS]\r\nPOLLTIME=0\r\nDFRESPONSETIME=100\r\n"
                  "[WEBVIEW]\r\nENABLED=1\r\nPORT=" +
                  std::to_string(kPort) + "\r\nTOKEN=" + kToken + "\r\n");
    qputenv("DFSUITE_PORTS", QByteArray("COM1=") + unit.path().c_str());
    azimark::TAzimarkForm form;
    form.resize(1280, 800);
    form.show();
    if (!form.FieldView() || !form.FieldView()->Serving()) {
        std::fprintf(stderr, "webview_bench: the field view does not serve on port %d\n", kPort);
        return 1;
    }
    pump(1500); // the first contact
    form.RunExecute();
    pump(1000);

    const int s = static_cast<int>(*seconds);
    const Run none = measure(form, unit, 0, s);
    const Run one = measure(form, unit, 1, s);
    const Run fifty = measure(form, unit, 50, s);
    report("1 viewer", one);
    report("50 viewers", fifty);
    std::printf("cycle: %.1f polls/s with no viewer, %.1f with 50 viewers: the cycle takes %.3f x "
                "as long\n",
                none.pollsPerSecond, fifty.pollsPerSecond,
                fifty.pollsPerSecond > 0 ? none.pollsPerSecond / fifty.pollsPerSecond : 0.0);
    std::printf("cpu: the process (console, view and the benchmark's viewers) %.1f %% of one core "
                "with no viewer, %.1f %% with 1, %.1f %% with 50\n",
                none.cpu, one.cpu, fifty.cpu);
    {
        // Four sites and their fix, as on a working network.
        sites::TSites four;
        const double lats[] = {47.8, 47.45, 47.15, 47.6};
        const double lons[] = {-122.3, -121.85, -122.45, -122.7};
        const int bearings[] = {180, 265, 18, 135};
        for (int i = 0; i < 4; ++i) {
            auto site =
                std::make_unique<sites::TSite>(geo::TLocation::fromDegrees(lats[i], lons[i]));
            site->SetName("Site" + std::to_string(i + 1));
            four.SetBearing(four.AddSite(std::move(site)), bearings[i], 5);
        }
        four.EstimatePosition();
        webview::TViewSnapshot snap = webview::TakeSnapshot(four, QDateTime::currentDateTimeUtc());
        snap.LineLength = 120000;
        std::printf("bytes: %.0f per update with one site, %lld with four sites and a fix\n",
                    one.bytes, static_cast<long long>(webview::SnapshotJson(snap).size()));
    }

    if (!webviewtest::Browser::Available()) {
        std::printf("page: skipped, chromium is not installed\n");
    } else {
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            webviewtest::Browser browser(
                QStringLiteral("http://127.0.0.1:%1/?token=%2").arg(kPort).arg(kToken), 1280, 800);
            if (!browser.Ok() ||
                !browser.WaitFor("window.fieldView && fieldView.firstMapAt !== null", 20000))
                continue;
            ms.push_back(browser.Eval("fieldView.firstMapAt").toDouble());
        }
        std::sort(ms.begin(), ms.end());
        if (ms.empty())
            std::printf("page: the map was not drawn\n");
        else
            std::printf("page: load to first map drawn (demo map, 1280 x 800): median %.0f ms, "
                        "best %.0f ms, worst %.0f ms of %zu loads (fresh browser profile each)\n",
                        ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
    }
    form.close();
    return 0;
}
