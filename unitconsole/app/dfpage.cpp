// The "Direction Finder" page: its controls, what they send, and how the
// unit's replies show in them.
#include "quorinform.h"

#include "controls/floatintedit.h"
#include "dfproto/ascii.h"
#include "dfproto/firmware.h"
#include "platform/prompts.h"
#include "transport/zcomm.h"
#include "unitconsole/dfpanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace unitconsole {

namespace {
QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
QLabel* label(const char* name, const char* text, QWidget* parent) {
    auto* l = new QLabel(QLatin1String(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
std::span<const std::uint8_t> bytes(const std::uint8_t* msg, int len) {
    return {msg, static_cast<std::size_t>(len < 0 ? 0 : len)};
}
} // namespace

QWidget* QuorinForm::buildDFPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DirectionFinder"));
    auto* grid = new QGridLayout(page);

    Bearing = button("Bearing", "Bearing", page);
    DFModel = button("DFModel", "DF Model", page);
    SWVersion = button("SWVersion", "SW Version", page);
    GetDFSettings = button("GetDFSettings", "Get DF Settings", page);
    GetPanelSettings = button("GetPanelSettings", "Get Panel Settings", page);
    BearingReading = label("BearingReading", "NV", page);
    SMeter = label("SMeter", "NV", page);
    DFModelName = label("DFModelName", "DF Model", page);
    SWVersionName = label("SWVersionName", "SW Version", page);
    auto* reads = new QGridLayout;
    reads->addWidget(Bearing, 0, 0);
    reads->addWidget(BearingReading, 0, 1);
    reads->addWidget(new QLabel(QStringLiteral("S Meter"), page), 1, 0);
    reads->addWidget(SMeter, 1, 1);
    reads->addWidget(DFModel, 2, 0);
    reads->addWidget(DFModelName, 2, 1);
    reads->addWidget(SWVersion, 3, 0);
    reads->addWidget(SWVersionName, 3, 1);
    reads->addWidget(GetDFSettings, 4, 0, 1, 2);
    reads->addWidget(GetPanelSettings, 5, 0, 1, 2);
    grid->addLayout(reads, 0, 0, 2, 1);

    Averages = new TRadioGroup("Averages", "Averages", {"20", "10", "5", "2", "1"}, page);
    SweepRate =
        new TRadioGroup("SweepRate", "Sweep Rate", {"2400", "1200", "600", "300", "0"}, page);
    AutoOut = new TRadioGroup("AutoOut", "Auto Output", {"Off", "On"}, page);
    SelfTest = new TRadioGroup("SelfTest", "Self Test", {"Off", "On"}, page);
    Sync = new TRadioGroup("Sync", "Pulse Mode", {"Continous", "Pulse", "Sync Pulse"}, page);
    Antenna = new TRadioGroup("Antenna", "Antenna", {"UHF2", "UHF1", "VHF"}, page);
    FrontPanel = new TRadioGroup("FrontPanel", "Front Panel", {"Enable", "Disable"}, page);
    Update = new TRadioGroup("Update", "Update Rate", {"0.5", "1.0", "1.5"}, page);
    Update1 = new TRadioGroup("Update1", "Update Rate", {"0.45", "0.50", "1.00", "1.20"}, page);
    PulseTime = new TRadioGroup("PulseTime", "Pulse On Time", {"150", "180", "200"}, page);
    Disp4790 = new TRadioGroup("Disp4790", "4790 Display", {"Enable", "Disable"}, page);
    Update1->hide();
    grid->addWidget(Averages, 0, 1);
    grid->addWidget(SweepRate, 0, 2);
    grid->addWidget(Sync, 0, 3);
    grid->addWidget(Antenna, 0, 4);
    grid->addWidget(AutoOut, 1, 1);
    grid->addWidget(SelfTest, 1, 2);
    grid->addWidget(FrontPanel, 1, 3);
    grid->addWidget(Disp4790, 1, 4);
    auto* rates = new QHBoxLayout;
    rates->addWidget(Update);
    rates->addWidget(Update1);
    rates->addWidget(PulseTime);
    grid->addLayout(rates, 2, 1, 1, 2);

    Dim = new QCheckBox(QStringLiteral("Dim  Display"), page);
    Dim->setObjectName(QStringLiteral("Dim"));
    Attenuator = new QCheckBox(QStringLiteral("Attenuator"), page);
    Attenuator->setObjectName(QStringLiteral("Attenuator"));
    CalBearingZero = button("CalBearingZero", "Cal BRG 0", page);
    CalBearing = button("CalBearing", "Cal BRG to", page);
    CalBearingEdit = new controls::TIntEdit(page);
    CalBearingEdit->setObjectName(QStringLiteral("CalBearingEdit"));
    CalBearingEdit->setText(QStringLiteral("120"));
    CalSig9 = button("CalSig9", "Cal SIG = 9", page);
    CalSig0 = button("CalSig0", "Cal SIG = 0", page);
    TestLED = button("TestLED", "Test LEDs", page);
    FactDef = button("FactDef", "Factory Defaults", page);
    Reset = button("Reset", "Reset Processor", page);
    SNRatio = new QComboBox(page);
    SNRatio->setObjectName(QStringLiteral("SNRatio"));
    SNRatioLabel = label("SNRatioLabel", "S/N Ratio", page);
    AvgThresholdLabel = label("AvgThresholdLabel", "Avg Threshold", page);
    AvgThresholdLabel->hide();
    DFAddr = new QComboBox(page);
    DFAddr->setObjectName(QStringLiteral("DFAddr"));
    for (int a = 1; a <= 127; ++a)
        DFAddr->addItem(
            QString::fromStdString(dfproto::AddressLabel(static_cast<std::uint8_t>(a))));
    setThresholds(dfpanel::ThresholdList(0, false));

    auto* tools = new QGridLayout;
    tools->addWidget(Dim, 0, 0);
    tools->addWidget(Attenuator, 0, 1);
    tools->addWidget(CalBearingZero, 1, 0);
    tools->addWidget(CalBearing, 2, 0);
    tools->addWidget(CalBearingEdit, 2, 1);
    tools->addWidget(CalSig9, 3, 0);
    tools->addWidget(CalSig0, 3, 1);
    tools->addWidget(SNRatioLabel, 4, 0);
    tools->addWidget(AvgThresholdLabel, 4, 0);
    tools->addWidget(SNRatio, 4, 1);
    tools->addWidget(new QLabel(QStringLiteral("DF Address"), page), 5, 0);
    tools->addWidget(DFAddr, 5, 1);
    tools->addWidget(TestLED, 6, 0);
    tools->addWidget(FactDef, 6, 1);
    tools->addWidget(Reset, 7, 0);
    grid->addLayout(tools, 2, 3, 1, 2);

    connect(Bearing, &QPushButton::clicked, this, &QuorinForm::BearingClick);
    connect(DFModel, &QPushButton::clicked, this, [this] { sendCode(982); });
    connect(SWVersion, &QPushButton::clicked, this, [this] { sendCode(983); });
    connect(GetDFSettings, &QPushButton::clicked, this, [this] { sendCode(943); });
    connect(GetPanelSettings, &QPushButton::clicked, this, [this] { sendCode(997); });
    connect(Averages, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::AveragesCode(Averages->ItemIndex())); });
    connect(SweepRate, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::SweepRateCode(SweepRate->ItemIndex())); });
    connect(Dim, &QCheckBox::toggled, this, [this](bool on) { sendCode(dfpanel::DimCode(on)); });
    connect(Attenuator, &QCheckBox::toggled, this,
            [this](bool on) { sendCode(dfpanel::AttenuatorCode(on)); });
    connect(CalBearingZero, &QPushButton::clicked, this, &QuorinForm::CalBearingZeroClick);
    connect(CalBearing, &QPushButton::clicked, this, &QuorinForm::CalBearingClick);
    connect(CalSig9, &QPushButton::clicked, this, [this] { sendCode(19); });
    connect(CalSig0, &QPushButton::clicked, this, [this] { sendCode(18); });
    connect(AutoOut, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::AutoOutCode(AutoOut->ItemIndex())); });
    connect(SelfTest, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::SelfTestCode(SelfTest->ItemIndex())); });
    connect(Sync, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::SyncCode(Sync->ItemIndex())); });
    connect(Antenna, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::AntennaCode(Antenna->ItemIndex())); });
    connect(FrontPanel, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::FrontPanelCode(FrontPanel->ItemIndex())); });
    connect(Update, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::UpdateCode(Update->ItemIndex())); });
    connect(Update1, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::Update1Code(Update1->ItemIndex())); });
    connect(PulseTime, &TRadioGroup::Click, this,
            [this] { sendCode(dfpanel::PulseTimeCode(PulseTime->ItemIndex())); });
    connect(SNRatio, &QComboBox::currentIndexChanged, this,
            [this](int pos) { sendCode(dfpanel::SNRatioCode(pos, version_)); });
    connect(DFAddr, &QComboBox::currentIndexChanged, this,
            [this](int pos) { sendCode(dfpanel::DFAddrCode(pos)); });
    connect(Disp4790, &TRadioGroup::Click, this, &QuorinForm::Disp4790Click);
    connect(TestLED, &QPushButton::clicked, this, [this] { sendCode(996); });
    connect(FactDef, &QPushButton::clicked, this, [this] { sendCode(998); });
    connect(Reset, &QPushButton::clicked, this, [this] { sendCode(999); });
    return page;
}

void QuorinForm::setThresholds(const std::vector<std::string>& items) {
    const QSignalBlocker quiet(SNRatio);
    const int keep = SNRatio->currentIndex();
    SNRatio->clear();
    for (const auto& s : items)
        SNRatio->addItem(QString::fromStdString(s));
    if (keep >= 0 && keep < SNRatio->count())
        SNRatio->setCurrentIndex(keep);
}

void QuorinForm::BearingClick() {
    path_->SendUnitCommand(path_->GetProtocol() == Protocol::CIV ? path_->GetBearing
                                                                 : path_->GetBearingASCII);
}

void QuorinForm::CalBearingZeroClick() {
    sendCode(17);
    CalBearingEdit->setText(QStringLiteral("0"));
}

void QuorinForm::CalBearingClick() {
    const auto code = dfpanel::CalBearingCode(CalBearingEdit->text().toStdString());
    if (!code) {
        platform::ask("Illegal Bearing Entry",
                      "Bearing must be greater than or equal to zero and less than 360 degrees.",
                      platform::Buttons::Ok, platform::Icon::Warning);
        return;
    }
    sendCode(*code);
}

void QuorinForm::Disp4790Click() {
    const auto choice = dfpanel::Port2(version_, Disp4790->ItemIndex());
    sendCode(choice.code);
    const QSignalBlocker quiet(AutoOut);
    AutoOut->SetItemIndex(choice.autoOutPos);
    Baud[choice.baudMenuPos]->setChecked(true);
}

void QuorinForm::ShowFactoryState() {
    const auto f = dfpanel::FactoryState(version_);
    const QSignalBlocker q1(Averages), q2(SweepRate), q3(Disp4790), q4(Attenuator), q5(Dim),
        q6(SNRatio), q7(Sync), q8(AutoOut), q9(SelfTest), q10(FrontPanel), q11(Antenna),
        q12(Update), q13(PulseTime);
    Averages->SetItemIndex(f.averagesPos);
    SweepRate->SetItemIndex(f.sweepRatePos);
    Disp4790->SetItemIndex(f.disp4790Pos);
    Attenuator->setChecked(f.attenuator);
    Dim->setChecked(f.dim);
    Baud[f.baudMenuPos]->setChecked(true);
    Data[f.dataBitsMenuPos]->setChecked(true);
    ParityItem[f.parityMenuPos]->setChecked(true);
    Stop[f.stopBitsMenuPos]->setChecked(true);
    if (f.thresholdPos < SNRatio->count())
        SNRatio->setCurrentIndex(f.thresholdPos);
    Sync->SetItemIndex(f.syncPos);
    AutoOut->SetItemIndex(f.autoOutPos);
    SelfTest->SetItemIndex(f.selfTestPos);
    FrontPanel->SetItemIndex(f.frontPanelPos);
    Antenna->SetItemIndex(f.antennaPos);
    Update->SetItemIndex(f.updatePos);
    PulseTime->SetItemIndex(f.pulseTimePos);
}

void QuorinForm::FollowPortParameters(int code) {
    if (code >= 22 && code <= 25)
        comParm_->SetBaudPosition(code - 22);
    else if (code == 26 || code == 27)
        comParm_->SetDataBitsPosition(code - 26);
    else if (code == 28 || code == 29)
        comParm_->SetStopBitsPosition(code - 28);
    else if (code == 30)
        comParm_->SetParityPosition(0);
    else if (code == 31)
        comParm_->SetParityPosition(2); // even is the dialog's third entry
    else if (code == 32)
        comParm_->SetParityPosition(1);
    else if (code == 998) {
        ShowFactoryState();
        comParm_->SetBaudPosition(0);
        comParm_->SetParityPosition(0);
        comParm_->SetStopBitsPosition(0);
        comParm_->SetDataBitsPosition(1);
    } else
        return;
    if (comParm_->ChosenLink() == LinkKind::Serial &&
        (comParm_->Connector() == 1 || comParm_->Connector() == 2)) {
        // The unit now talks at its new settings: reopen the PC's port with
        // them once the unit has switched (the dialog shows them to confirm).
        QTimer::singleShot(options_.portFollowDelayMs, this, [this] {
            ZComm1->CloseConnection();
            ConnectUnit();
        });
    }
}

void QuorinForm::applyVersion(int version) {
    version_ = version;
    versionKnown_ = true;
    const auto l = dfpanel::LayoutFor(version);
    Disp4790->setVisible(l.disp4790Shown);
    // The group follows the version last reported, both ways: a New Connection may find an
    // older unit than the one before, and its positions mean other codes.
    const QStringList port2 = l.port2Items ? QStringList{"ICOM RX", "4790 Display", "AOR RX"}
                                           : QStringList{"Enable", "Disable"};
    if (Disp4790->Items() != port2) {
        const QSignalBlocker quiet(Disp4790);
        Disp4790->SetItems(port2);
        // The choice shown was the other unit's; the next parameter reply shows this one's.
        Disp4790->SetItemIndex(-1);
    }
    Disp4790->setTitle(l.port2Items ? QStringLiteral("PORT 2") : QStringLiteral("4790 Display"));
    Update1->setVisible(l.update1Shown);
    Update->setVisible(!l.update1Shown);
    AvgThresholdLabel->setVisible(l.avgThreshold);
    SNRatioLabel->setVisible(!l.avgThreshold);
    PulseTime->setVisible(!l.avgThreshold);
    setThresholds(dfpanel::ThresholdList(version, true));
}

void QuorinForm::wireDFReplies() {
    using transport::TSerialCommand;
    // The reply as shown: without its line end, nor the line feeds a unit
    // ending its ASCII lines with CR LF leaves at the start of the next one.
    auto text = [](const std::uint8_t* msg, int len) {
        std::string s(reinterpret_cast<const char*>(msg), static_cast<std::size_t>(len));
        while (!s.empty() && (s.back() == '\r' || s.back() == '\0'))
            s.pop_back();
        s.erase(0, s.find_first_not_of('\n'));
        return s;
    };
    // The reply's payload: binary payloads as they come, ASCII lines without
    // their line end (and stray line feeds before them).
    auto payload = [this](const std::uint8_t* msg, int len) {
        if (path_->GetProtocol() == Protocol::CIV)
            return dfproto::Bytes(msg, msg + len);
        return dfproto::ParseAsciiLine(bytes(msg, len)).payload;
    };
    path_->GetBearing->OnGoodData = [this](TSerialCommand*, const std::uint8_t* m, int n, bool& g) {
        const auto v = dfpanel::BearingFromPayload(bytes(m, n));
        BearingReading->setText(QString::fromStdString(v.bearing));
        SMeter->setText(QString::fromStdString(v.signal));
        g = true;
    };
    path_->GetBearingASCII->OnGoodData = [this](TSerialCommand*, const std::uint8_t* m, int n,
                                                bool& g) {
        const auto v = dfpanel::BearingFromAsciiLine(bytes(m, n));
        BearingReading->setText(QString::fromStdString(v.bearing));
        SMeter->setText(QString::fromStdString(v.signal));
        g = true;
    };
    path_->DFModelCmd->OnGoodData = [this, text](TSerialCommand*, const std::uint8_t* m, int n,
                                                 bool& g) {
        DFModelName->setText(QString::fromLatin1(text(m, n).c_str()));
        g = true;
    };
    path_->SWVersionCmd->OnGoodData = [this, text, payload](TSerialCommand*, const std::uint8_t* m,
                                                            int n, bool& g) {
        const std::string shown = text(m, n);
        SWVersionName->setText(QString::fromLatin1(shown.c_str()));
        const auto p = payload(m, n);
        const std::string_view chars(reinterpret_cast<const char*>(p.data()), p.size());
        applyVersion(chars.size() >= 5 ? dfproto::ParseFirmwareVersion(chars.substr(1, 4)) : 0);
        g = true;
    };
    path_->GetPanelCmd->OnGoodData = [this, payload](TSerialCommand*, const std::uint8_t* m, int n,
                                                     bool& g) {
        if (const auto v = dfpanel::PanelFromPayload(payload(m, n))) {
            const QSignalBlocker q1(Averages), q2(SweepRate), q3(Dim), q4(Attenuator);
            Averages->SetItemIndex(v->averagesPos);
            SweepRate->SetItemIndex(v->sweepRatePos);
            Dim->setChecked(v->dim);
            Attenuator->setChecked(v->attenuator);
        }
        g = true;
    };
    path_->ParamCmd->OnGoodData = [this, payload](TSerialCommand*, const std::uint8_t* m, int n,
                                                  bool& g) {
        if (const auto v = dfpanel::ParamsFromPayload(payload(m, n), version_)) {
            const QSignalBlocker q1(SNRatio), q2(FrontPanel), q3(Update), q4(Update1), q5(SelfTest),
                q6(AutoOut), q7(PulseTime), q8(Sync), q9(Antenna), q10(Disp4790);
            Baud[v->baudMenuPos]->setChecked(true);
            Data[v->dataBitsMenuPos]->setChecked(true);
            ParityItem[v->parityMenuPos]->setChecked(true);
            Stop[v->stopBitsMenuPos]->setChecked(true);
            if (v->thresholdPos < SNRatio->count())
                SNRatio->setCurrentIndex(v->thresholdPos);
            FrontPanel->SetItemIndex(v->frontPanelPos);
            if (v->updatePos)
                Update->SetItemIndex(*v->updatePos);
            if (v->update1Pos)
                Update1->SetItemIndex(*v->update1Pos);
            SelfTest->SetItemIndex(v->selfTestPos);
            AutoOut->SetItemIndex(v->autoOutPos);
            if (v->pulseTimePos)
                PulseTime->SetItemIndex(*v->pulseTimePos);
            Sync->SetItemIndex(v->syncPos);
            if (v->antennaPos)
                Antenna->SetItemIndex(*v->antennaPos);
            if (v->disp4790Pos)
                Disp4790->SetItemIndex(*v->disp4790Pos);
        }
        g = true;
    };
    path_->DFCommand->OnGoodData = [this](TSerialCommand* s, const std::uint8_t*, int, bool& g) {
        g = true;
        const auto sent = dfpanel::CodePayload(s->GetCmdStr(), s->CmdLength());
        if (sent.size() == 2 && sent[0] == 0x03 && sent[1] == 0xE6) {
            ShowFactoryState();
        } else if (sent.size() == 2 && sent[0] == 0x02 && sent[1] <= 0x9E) {
            // The unit took its new address: talk to it there from now on.
            const int address = DFAddr->currentIndex() + 1;
            comParm_->SetDFAddressValue(address);
            path_->SetDFAddress(address);
        }
    };
    path_->ASCIIDFCommand->OnGoodData = [this](TSerialCommand* s, const std::uint8_t* m, int n,
                                               bool& g) {
        g = n > 0 && m[0] == '$';
        if (dfproto::IsAsciiAck(
                std::string_view(reinterpret_cast<const char*>(m), static_cast<std::size_t>(n))))
            g = true;
        if (s->Command() == "$998\r")
            ShowFactoryState();
    };
}

} // namespace unitconsole
