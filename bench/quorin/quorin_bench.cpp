// Start-up benchmark of the unit console: from "New Connection..." to the direction-finder page
// filled by the four start-up queries (model, firmware version, parameters, panel), through
// the real window (offscreen) on a simulated serial line.
//
//   quorin_connect_bench [--rounds N]
//
// Each query is Cal On (6 bytes) answered by FB (6 bytes), then the code command (7 bytes)
// answered by its reply (model 11, version 10, parameters 11, panel 9 bytes): 117 bytes in all,
// and 8 unit turnarounds. The wire ideal at B baud is 117 x 10 / B s + 8 x turnaround; the
// window adds its 100 ms pause before the first query (the unit needs it after the port opens)
// and up to one 20 ms query-timer tick per query. Measured at 2400 baud (the J1 connector's
// fixed speed, the everyday case) and at 9600 baud (J4 at the unit's fastest setting). What it
// does not cover: a unit that drops replies (the queries then wait for the next connection),
// and the operator's time in the connection dialog (answered at once here).
#include "sim/simulator.h"

#include "platform/commandline.h"
#include "platform/prompts.h"
#include "quorinform.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class OkPrompts : public platform::PromptService {
public:
    platform::Answer ask(const platform::Prompt& p) override {
        if (p.caption != "Ready")
            std::fprintf(stderr, "prompt: [%s] %s\n", p.caption.c_str(), p.text.c_str());
        return platform::safeDefault(p.buttons);
    }
};

bool waitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

struct Result {
    double medianMs = 0, minMs = 0, maxMs = 0;
    int ok = 0;
};

Result run(int baud, int rounds) {
    constexpr double turnaroundMs = 15;
    QTemporaryDir links, home;
    sim::Scenario s;
    sim::TransmitterSpec t;
    t.name = "TX";
    t.position = {0.05, 0.15};
    t.frequencyMHz = 145.5;
    s.transmitters = {t};
    sim::LineSpec l;
    l.name = "bench";
    l.baud = baud;
    sim::UnitSpec u;
    u.address = 1;
    u.firmware = "4.23";
    u.turnaroundMs = turnaroundMs;
    u.connector = baud == 2400 ? "J1" : "J4";
    u.receiver.kind = sim::ReceiverSpec::Kind::IcR8500;
    l.units = {u};
    s.lines = {l};
    sim::SimulatorOptions o;
    o.linkDir = links.path().toStdString();
    sim::Simulator simulator(std::move(s), std::move(o));
    std::string err;
    if (!simulator.start(&err)) {
        std::fprintf(stderr, "simulator: %s\n", err.c_str());
        std::exit(1);
    }
    if (baud != 2400)
        simulator.withUnit("bench", 1, [](sim::DfUnit& du) { du.state().params.baudIndex = 3; });
    ::setenv("DFSUITE_PORTS", ("COM1=" + simulator.line("bench")->path()).c_str(), 1);
    ::setenv("DFSUITE_CONFIG_HOME", home.filePath("config").toLocal8Bit().constData(), 1);

    unitconsole::QuorinOptions opts;
    opts.settingsPath = home.filePath("Quorin.ini").toStdString();
    opts.startDelayMs = 0;
    unitconsole::QuorinForm form(opts);
    form.RunDialog = [baud](QDialog& d) {
        auto& p = static_cast<unitconsole::TComParm&>(d);
        p.PCPort->setCurrentIndex(p.PCPort->findText(QStringLiteral("COM1")));
        p.DFPort->setCurrentIndex(baud == 2400 ? 0 : 2);
        p.BaudRate->setCurrentIndex(baud == 2400 ? 1 : 3);
        if (p.ProtocolGroup->isEnabled())
            p.ProtocolGroup->Button(1)->click();
        p.DFAddress->setCurrentIndex(0);
        d.done(QDialog::Accepted);
        return static_cast<int>(QDialog::Accepted);
    };
    form.show();
    auto filled = [&] {
        return !form.Path()->QueriesRunning() && form.Path()->GetPanelCmd->Answered &&
               form.Path()->Sent().lines().size() >= 8;
    };
    waitFor(filled, 10000); // the first connection, at start-up

    std::vector<double> ms;
    Result r;
    for (int i = 0; i < rounds; ++i) {
        form.DFModelName->setText(QStringLiteral("DF Model"));
        form.Path()->ClearTraffic();
        QElapsedTimer clock;
        clock.start();
        form.NewConnection->trigger();
        if (!waitFor(filled, 10000) || form.DFModelName->text() != QLatin1String("H4700B")) {
            std::fprintf(stderr, "round %d: page not filled\n", i);
            continue;
        }
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        ++r.ok;
    }
    simulator.stop();
    if (ms.empty())
        return r;
    std::sort(ms.begin(), ms.end());
    r.medianMs = ms[ms.size() / 2];
    r.minMs = ms.front();
    r.maxMs = ms.back();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    platform::CommandLine cmd("quorin_connect_bench",
                              "Time from New Connection to a filled direction-finder page.");
    cmd.addValueOption({"rounds"}, "N", "Connections measured per speed (default 10).", "10");
    if (auto code = cmd.parse(argc, argv))
        return *code;
    const auto rounds = cmd.intValue("rounds", 1, 1000);
    if (!rounds)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OkPrompts prompts;
    platform::ScopedPromptService use(prompts);

    constexpr int bytes = 117;
    constexpr double turnarounds = 8 * 15.0;
    std::printf("%-6s %10s %10s %10s %10s %10s %8s\n", "baud", "wire ms", "ideal ms", "median",
                "min", "max", "ratio");
    for (int baud : {2400, 9600}) {
        const double wire = bytes * 10.0 * 1000.0 / baud;
        // The 100 ms pause before the first query belongs to the design, not the line.
        const double ideal = wire + turnarounds + 100.0;
        const Result r = run(baud, static_cast<int>(*rounds));
        if (r.ok == 0) {
            std::printf("%-6d no round completed\n", baud);
            continue;
        }
        std::printf("%-6d %10.1f %10.1f %10.1f %10.1f %10.1f %8.2f\n", baud, wire, ideal,
                    r.medianMs, r.minMs, r.maxMs, r.medianMs / ideal);
    }
    return 0;
}
