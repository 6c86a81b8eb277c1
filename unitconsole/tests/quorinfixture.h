#pragma once
// The unit console's window against the device simulator: a simulated line with one DF unit
// and its receiver that records what the console wrote, the window configured through its
// connection dialog, and scripted prompts.
#include "serverfixture.h" // the simulator first (see there)

#include "controls/floatintedit.h"
#include "dfproto/commands.h"
#include "dfproto/framers.h"
#include "quorinform.h"
#include "server/servercore.h"

#include <QComboBox>
#include <QRadioButton>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quorintest {

using servertest::Bytes;
using servertest::SimLine;
using testsupport::TextMatch;
using testsupport::waitUntil;
using unitconsole::Protocol;
using unitconsole::QuorinForm;
using unitconsole::TComParm;

constexpr int kUnit = 1;

// A DF command frame as the console writes it.
inline Bytes codeFrame(int code, int address = kUnit) {
    Bytes b{0xFE, 0xFE, static_cast<std::uint8_t>(address), 0xE0};
    const auto c = dfproto::EncodeCommandCode(code);
    b.insert(b.end(), c.begin(), c.end());
    b.push_back(0xFD);
    return b;
}
inline Bytes rxFrame(std::initializer_list<std::uint8_t> payload) {
    Bytes b{0xFE, 0xFE, 0x4A, 0xE0};
    b.insert(b.end(), payload);
    b.push_back(0xFD);
    return b;
}

struct Link {
    Protocol protocol = Protocol::CIV;
    bool tcp = false;
    int connector = 0; // J1
};

class QuorinFixture : public servertest::HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        ::setenv("DFSUITE_CONFIG_HOME", home_.filePath("config").toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        form_.reset();
        core_.reset();
        line_.reset();
        ::unsetenv("DFSUITE_CONFIG_HOME");
        HomeFixture::TearDown();
    }
    void startLine(sim::UnitSpec unit) {
        line_ = std::make_unique<SimLine>(std::vector<sim::UnitSpec>{std::move(unit)});
        ASSERT_TRUE(line_->ok());
        pointCom1At(line_->path());
    }
    static sim::UnitSpec unit(const std::string& firmware = "4.23") {
        return servertest::unitSpec(kUnit, firmware);
    }
    // The site server on loopback, serving the line.
    void startServer() {
        writeSettings(settingsFor(kUnit, 0x4A + 1));
        core_ = std::make_unique<server::TServerCore>();
        core_->FormCreate();
        core_->RunClick();
        ASSERT_TRUE(core_->Serving());
        ASSERT_TRUE(waitUntil([&] { return core_->ReceiverAnswered(); }, 6000));
    }
    // Sets the dialog as the operator would for the link, then presses "Ok".
    void configure(TComParm& d, const Link& link) {
        d.Connection->SetItemIndex(link.tcp ? 1 : 0);
        if (link.tcp) {
            for (int i = 0; i < 4; ++i)
                d.Addr[i]->setText(QString::number(i == 0 ? 127 : (i == 3 ? 1 : 0)));
            d.IPPort->setText(QString::number(port_));
        } else {
            const auto& ports = d.PortDevices();
            const auto com1 = std::find(ports.begin(), ports.end(), "COM1");
            d.PCPort->setCurrentIndex(com1 == ports.end() ? -1
                                                          : static_cast<int>(com1 - ports.begin()));
            d.DFPort->setCurrentIndex(link.connector);
        }
        if (d.ProtocolGroup->isEnabled())
            d.ProtocolGroup->Button(link.protocol == Protocol::CIV ? 1 : 0)->click();
        d.DFAddress->setCurrentIndex(kUnit - 1);
    }
    // The window, connected through its dialog; waits until the start-up queries are done.
    void openForm(const Link& link, bool expectReady = true) {
        link_ = link;
        if (!link.tcp && expectReady)
            prompts_.expect("Ready", "Connection is made. Ready to transmit commands.",
                            platform::Answer::Ok);
        unitconsole::QuorinOptions o;
        o.settingsPath = home_.filePath("Quorin.ini").toStdString();
        o.startDelayMs = 0;
        o.portFollowDelayMs = 50;
        form_ = std::make_unique<QuorinForm>(o);
        form_->RunDialog = [this](QDialog& d) {
            if (auto* p = qobject_cast<TComParm*>(&d)) {
                dialogs_++;
                configure(*p, link_);
                if (onDialog)
                    onDialog(*p);
            } else if (onOtherDialog) {
                onOtherDialog(d);
            }
            d.done(QDialog::Accepted);
            return static_cast<int>(QDialog::Accepted);
        };
        form_->show();
    }
    bool populated(int ms = 8000) {
        return waitUntil(
            [&] {
                return form_->Path()->Sent().lines().size() >= 8 &&
                       !form_->Path()->QueriesRunning() && form_->Path()->GetPanelCmd->Answered;
            },
            ms);
    }
    // Commands for the DF unit the simulated line heard: binary frames to its address, or
    // ASCII lines (a site server in between adds its own receiver queries, not counted).
    std::size_t commandsHeard() {
        if (link_.protocol == Protocol::CIV) {
            std::size_t n = 0;
            for (const auto& f : line_->heardFrames())
                n += f.size() > 2 && f[2] == kUnit ? 1 : 0;
            return n;
        }
        const Bytes b = line_->heard();
        return static_cast<std::size_t>(std::count(b.begin(), b.end(), '$'));
    }
    bool heardCode(int code) {
        if (link_.protocol == Protocol::CIV)
            return line_->heardCount(codeFrame(code)) > 0;
        const Bytes b = line_->heard();
        const std::string s(b.begin(), b.end());
        return s.find("$" + std::to_string(code) + "\r") != std::string::npos;
    }
    template <class F> void withUnit(F&& f) {
        ASSERT_TRUE(line_->sim().withUnit("server", kUnit, f));
    }

    std::unique_ptr<SimLine> line_;
    std::unique_ptr<server::TServerCore> core_;
    std::unique_ptr<QuorinForm> form_;
    std::function<void(TComParm&)> onDialog;
    std::function<void(QDialog&)> onOtherDialog;
    Link link_;
    int dialogs_ = 0;
};

} // namespace quorintest
