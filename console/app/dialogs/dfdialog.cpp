#include "dfdialog.h"

#include "dialogs/dfsettingsrules.h"

#include "dfproto/commands.h"
#include "platform/cp1252.h"
#include "platform/prompts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

namespace dialogs {

namespace {

constexpr std::uint8_t kAck = 0xFB;

void Frame(TSerialCommand& cmd, int code) {
    cmd.SetFrame(dfproto::BuildFrame(1, dfproto::EncodeCommandCode(code)));
}

QButtonGroup* Radios(QGroupBox* box, std::initializer_list<const char*> items, int columns) {
    auto* group = new QButtonGroup(box);
    auto* grid = new QGridLayout(box);
    int i = 0;
    for (const char* text : items) {
        auto* b = new QRadioButton(QString::fromLatin1(text), box);
        group->addButton(b, i);
        grid->addWidget(b, i / columns, i % columns);
        ++i;
    }
    return group;
}

std::string AddressHex(std::uint8_t a) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", a);
    return buf;
}

} // namespace

TDFDialog::TDFDialog(sites::TSites& sites, pollcom::TAzimarkEngine& engine, QWidget* parent)
    : QDialog(parent), sites_(sites), engine_(engine) {
    setObjectName(QStringLiteral("DFDialog"));
    setWindowTitle(QStringLiteral("Direction Finder Settings"));
    setModal(true);
    auto* top = new QVBoxLayout(this);
    DFTabCtrl = new QTabBar(this);
    DFTabCtrl->setObjectName(QStringLiteral("DFTabCtrl"));
    top->addWidget(DFTabCtrl);
    auto* body = new QGridLayout;
    top->addLayout(body);
    DFAddr = new QLabel(this);
    DFAddr->setObjectName(QStringLiteral("DFAddr"));
    body->addWidget(DFAddr, 0, 0, 1, 2);
    Averages = new QGroupBox(QStringLiteral("Averages"), this);
    Averages->setObjectName(QStringLiteral("Averages"));
    AveragesGroup = Radios(Averages, {"20", "10", "5", "2", "1"}, 1);
    body->addWidget(Averages, 1, 0, 3, 1);
    SweepRate = new QGroupBox(QStringLiteral("Sweep Rate"), this);
    SweepRate->setObjectName(QStringLiteral("SweepRate"));
    SweepRateGroup = Radios(SweepRate, {"2400", "1200", "600", "300", "0"}, 1);
    body->addWidget(SweepRate, 1, 1, 3, 1);
    Dim = new QCheckBox(QStringLiteral("Dim  Display"), this);
    Dim->setObjectName(QStringLiteral("Dim"));
    Attenuator = new QCheckBox(QStringLiteral("Attenuator"), this);
    Attenuator->setObjectName(QStringLiteral("Attenuator"));
    SelfTest = new QCheckBox(QStringLiteral("Self Test"), this);
    SelfTest->setObjectName(QStringLiteral("SelfTest"));
    body->addWidget(Dim, 1, 2);
    body->addWidget(Attenuator, 2, 2);
    body->addWidget(SelfTest, 3, 2);
    Pulse = new QGroupBox(QStringLiteral("Mode"), this);
    Pulse->setObjectName(QStringLiteral("Pulse"));
    PulseGroup = Radios(Pulse, {"Cont", "Pulse", "Sync"}, 3);
    PulseGroup->button(0)->setChecked(true);
    body->addWidget(Pulse, 4, 0, 1, 3);
    CalBearing = new QPushButton(QStringLiteral("Cal BRG to"), this);
    CalBearing->setObjectName(QStringLiteral("CalBearing"));
    CalBearingEdit = new controls::TIntEdit(this);
    CalBearingEdit->setObjectName(QStringLiteral("CalBearingEdit"));
    CalSig9 = new QPushButton(QStringLiteral("Cal SIG = 9"), this);
    CalSig9->setObjectName(QStringLiteral("CalSig9"));
    CalSig0 = new QPushButton(QStringLiteral("Cal SIG = 0"), this);
    CalSig0->setObjectName(QStringLiteral("CalSig0"));
    body->addWidget(CalBearing, 5, 0);
    body->addWidget(CalBearingEdit, 5, 1);
    body->addWidget(CalSig9, 6, 0);
    body->addWidget(CalSig0, 6, 1);

    using dfproto::code::kPanelSettings;
    using dfproto::code::kParameterSettings;
    Bind(PanelSettingsCmd, kPanelSettings, 'P', &TDFDialog::ShowPanel);
    Bind(ParameterSettingsCmd, kParameterSettings, 'R', &TDFDialog::ShowParameters);
    for (auto* c :
         {&SetAveragesCmd, &SetSweepRateCmd, &DimCmd, &AttenuatorCmd, &PulseCmd, &SelfTestCmd})
        Bind(*c, 1, kAck, &TDFDialog::SettingAck);
    for (auto* c : {&CalBearingCmd, &CalSig9Cmd, &CalSig0Cmd})
        Bind(*c, dfset::kCalSig9Code, kAck, &TDFDialog::CalibrationAck);
    Bind(AutoOffCmd, 981, kAck, &TDFDialog::SettingAck);
    Bind(AutoOnCmd, 980, kAck, &TDFDialog::SettingAck);

    connect(DFTabCtrl, &QTabBar::currentChanged, this, &TDFDialog::DFTabCtrlChange);
    connect(AveragesGroup, &QButtonGroup::idClicked, this, &TDFDialog::AveragesClick);
    connect(SweepRateGroup, &QButtonGroup::idClicked, this, &TDFDialog::SweepRateClick);
    connect(Dim, &QCheckBox::clicked, this, &TDFDialog::DimClick);
    connect(Attenuator, &QCheckBox::clicked, this, &TDFDialog::AttenuatorClick);
    connect(PulseGroup, &QButtonGroup::idClicked, this, &TDFDialog::PulseClick);
    connect(SelfTest, &QCheckBox::clicked, this, &TDFDialog::SelfTestClick);
    connect(CalBearing, &QPushButton::clicked, this, &TDFDialog::CalBearingClick);
    connect(CalSig9, &QPushButton::clicked, this, &TDFDialog::CalSig9Click);
    connect(CalSig0, &QPushButton::clicked, this, &TDFDialog::CalSig0Click);
    sites_.DFDialog = this;
    // A fixed-size dialog: nothing in it grows.
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void TDFDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TDFDialog::~TDFDialog() {
    done(QDialog::Rejected);
    if (sites_.DFDialog == this)
        sites_.DFDialog = nullptr;
}

void TDFDialog::Bind(TSerialCommand& cmd, int code, std::uint8_t reply,
                     void (TDFDialog::*handler)(const std::uint8_t*, std::int32_t, bool&)) {
    Frame(cmd, code);
    cmd.ReplyCode = reply;
    // Queued copies may be answered after the dialog has gone: they then do nothing here.
    pollcom::TAzimarkEngine* engine = &engine_;
    QPointer<TDFDialog> self(this);
    cmd.OnDataAvailable = [engine](TSerialCommand* c) { engine->ReadReply(c); };
    cmd.OnGoodData = [self, handler](TSerialCommand*, const std::uint8_t* msg, std::int32_t len,
                                     bool& gotIt) {
        if (self)
            (self.data()->*handler)(msg, len, gotIt);
    };
    cmd.OnTimeOut = [self](TSerialCommand* c) {
        if (self)
            self->NoResponse(c);
    };
}

sites::TSite* TDFDialog::SelectedSite() const {
    const int i = DFTabCtrl->currentIndex();
    return i >= 0 && i < static_cast<int>(tabs_.size()) ? tabs_[static_cast<std::size_t>(i)]
                                                        : nullptr;
}

void TDFDialog::LoadSites() {
    QPointer<TDFDialog> self(this);
    const auto noResponse = [self](TSerialCommand* c) {
        if (self)
            self->NoResponse(c);
    };
    engine_.CalOnCmd.OnTimeOut = noResponse;
    engine_.CalOffCmd.OnTimeOut = noResponse;
    restored_ = false;
    tabs_.clear();
    const QSignalBlocker block(DFTabCtrl);
    while (DFTabCtrl->count() > 0)
        DFTabCtrl->removeTab(0);
    for (sites::TSite* s = sites_.GetFirstEnabledSite(); s; s = sites_.NextEnabledSite(s)) {
        tabs_.push_back(s);
        DFTabCtrl->addTab(platform::fromCp1252(s->Name()));
    }
    if (tabs_.empty()) {
        DFTabCtrl->hide();
        return;
    }
    DFTabCtrl->show();
    DFTabCtrl->setCurrentIndex(0);
    ShowSite();
}

void TDFDialog::ShowSite() {
    sites::TSite* s = SelectedSite();
    if (!s)
        return;
    DFAddr->setText(QString::fromStdString("DF Address " + AddressHex(s->DFAddress())));
    CalBearingEdit->SetValue(s->Calibration());
    RefreshSite();
}

void TDFDialog::DFTabCtrlChange(int) {
    ShowSite();
}

void TDFDialog::EnterQuiet() {
    if (!quiet_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    quiet_ = true;
}

void TDFDialog::EndQuiet() {
    if (quiet_)
        QApplication::restoreOverrideCursor();
    quiet_ = false;
}

void TDFDialog::RefreshSite() {
    sites::TSite* s = SelectedSite();
    if (!s)
        return;
    EnterQuiet();
    engine_.SendDFSetting(PanelSettingsCmd, *s);
    engine_.SendDFSetting(ParameterSettingsCmd, *s);
}

void TDFDialog::Change(TSerialCommand& cmd, int code, const char* name) {
    sites::TSite* s = SelectedSite();
    if (quiet_ || !s)
        return;
    Frame(cmd, code);
    cmd.CmdName = name;
    if (engine_.SendDFSetting(cmd, *s))
        RefreshSite();
}

void TDFDialog::AveragesClick(int position) {
    Change(SetAveragesCmd, dfset::AveragesCode(position), "Set Averages");
}

void TDFDialog::SweepRateClick(int position) {
    Change(SetSweepRateCmd, dfset::SweepRateCode(position), "Set Sweep Rate");
}

void TDFDialog::DimClick(bool checked) {
    Change(DimCmd, dfset::DimCode(checked), checked ? "Dim Panel" : "Bright Panel");
}

void TDFDialog::AttenuatorClick(bool checked) {
    Change(AttenuatorCmd, dfset::AttenuatorCode(checked),
           checked ? "Attenuator On" : "Attenuator Off");
}

void TDFDialog::PulseClick(int position) {
    static const char* const names[] = {"Pulse Off", "Pulse On", "Sync Pulse On"};
    Change(PulseCmd, dfset::PulseCode(position), names[std::clamp(position, 0, 2)]);
}

void TDFDialog::SelfTestClick(bool checked) {
    Change(SelfTestCmd, dfset::SelfTestCode(checked), checked ? "Self Test On" : "Self Test Off");
}

void TDFDialog::CalBearingClick() {
    sites::TSite* s = SelectedSite();
    if (quiet_ || !s)
        return;
    const int b = CalBearingEdit->text().trimmed().isEmpty() ? -1 : CalBearingEdit->GetValue();
    const auto code = dfset::CalibrationCode(b);
    if (!code || !CalBearingEdit->Validate()) {
        platform::ask(this, dfset::kIllegalBearingCaption, dfset::kIllegalBearingText);
        return;
    }
    s->SetCalibration(b);
    Frame(CalBearingCmd, *code);
    if (!s->IPEnabled())
        EnterQuiet();
    if (!engine_.SendDFSetting(CalBearingCmd, *s))
        EndQuiet();
}

void TDFDialog::CalSig9Click() {
    sites::TSite* s = SelectedSite();
    if (quiet_ || !s)
        return;
    if (!s->IPEnabled())
        EnterQuiet();
    if (!engine_.SendDFSetting(CalSig9Cmd, *s))
        EndQuiet();
}

void TDFDialog::CalSig0Click() {
    sites::TSite* s = SelectedSite();
    if (quiet_ || !s)
        return;
    Frame(CalSig0Cmd, dfset::kCalSig0Code);
    if (!s->IPEnabled())
        EnterQuiet();
    if (!engine_.SendDFSetting(CalSig0Cmd, *s))
        EndQuiet();
}

bool TDFDialog::FromSelected(const std::uint8_t* msg, std::int32_t len) const {
    const sites::TSite* s = SelectedSite();
    return s && len >= 1 && msg[0] == s->DFAddress();
}

void TDFDialog::ShowPanel(const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (!FromSelected(msg, len))
        return;
    const auto v = dfset::ShowPanel({msg + 1, static_cast<std::size_t>(len - 1)});
    if (!v)
        return;
    // Controls set here send nothing: programmatic changes raise no click.
    AveragesGroup->button(v->averagesPosition)->setChecked(true);
    SweepRateGroup->button(v->sweepPosition)->setChecked(true);
    Dim->setChecked(v->dim);
    Attenuator->setChecked(v->attenuator);
    if (v->pulse)
        PulseGroup->button(1)->setChecked(true);
    gotIt = true;
    EndQuiet();
}

void TDFDialog::ShowParameters(const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (!FromSelected(msg, len))
        return;
    const auto v = dfset::ShowParameters({msg + 1, static_cast<std::size_t>(len - 1)});
    if (!v)
        return;
    if (QAbstractButton* b = PulseGroup->button(v->pulsePosition))
        b->setChecked(true);
    SelfTest->setChecked(v->selfTest);
    gotIt = true;
    EndQuiet();
}

void TDFDialog::SettingAck(const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (FromSelected(msg, len) && len >= 2 && msg[1] == kAck)
        gotIt = true;
}

void TDFDialog::CalibrationAck(const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (FromSelected(msg, len) && len >= 2 && msg[1] == kAck) {
        gotIt = true;
        EndQuiet();
    }
}

void TDFDialog::PanelMessage(sites::TSite& site, const dfproto::Bytes& frame) {
    if (&site != SelectedSite())
        return;
    bool gotIt = false;
    ShowPanel(frame.data(), static_cast<std::int32_t>(frame.size()), gotIt);
}

void TDFDialog::ParamMessage(sites::TSite& site, const dfproto::Bytes& frame) {
    if (&site != SelectedSite())
        return;
    bool gotIt = false;
    ShowParameters(frame.data(), static_cast<std::int32_t>(frame.size()), gotIt);
}

void TDFDialog::NoResponse(TSerialCommand* command) {
    sites::TSite* s = SelectedSite();
    if (s && command) {
        const auto answer = platform::ask(this, dfset::kNoResponseCaption,
                                          dfset::NoResponseText(s->Name(), command->CmdName),
                                          platform::Buttons::YesNo);
        if (answer == platform::Answer::Yes) {
            // Once more straight to the site, without the Cal On sequence, with our handlers.
            TSerialCommand again(*command);
            QPointer<TDFDialog> self(this);
            again.OnTimeOut = [self](TSerialCommand* c) {
                if (self)
                    self->NoResponse(c);
            };
            engine_.SendToSite(again, *s);
        }
    }
    EndQuiet();
}

void TDFDialog::done(int result) {
    EndQuiet();
    if (!restored_) {
        restored_ = true;
        pollcom::TAzimarkEngine* engine = &engine_;
        engine_.CalOnCmd.OnTimeOut = [engine](TSerialCommand* c) { engine->DFCommandTimedOut(c); };
        engine_.CalOffCmd.OnTimeOut = [engine](TSerialCommand* c) { engine->DFCommandTimedOut(c); };
    }
    if (isVisible())
        QDialog::done(result);
}

// ---- Calibrate ----------------------------------------------------------------------------------

TCalibrateDlg::TCalibrateDlg(sites::TSite& site, pollcom::TAzimarkEngine& engine, QWidget* parent)
    : QDialog(parent), site_(site), engine_(engine) {
    setObjectName(QStringLiteral("CalibrateDlg"));
    setWindowTitle(QStringLiteral("Calibrate"));
    auto* grid = new QGridLayout(this);
    SiteLabel =
        new QLabel(platform::fromCp1252("Calibrate the beaaring at " + site.Name() + " to"), this);
    SiteLabel->setObjectName(QStringLiteral("SiteLabel"));
    grid->addWidget(SiteLabel, 0, 0, 1, 3);
    CalValue = new controls::TMySpinEdit(this);
    CalValue->setObjectName(QStringLiteral("CalValue"));
    CalValue->SetMinValue(0);
    CalValue->SetMaxValue(359);
    CalValue->SetValue(site.Calibration());
    grid->addWidget(CalValue, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("deg"), this), 1, 1);
    CalBtn = new QPushButton(QStringLiteral("Calibrate"), this);
    CalBtn->setObjectName(QStringLiteral("CalBtn"));
    CalBtn->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Close"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    grid->addWidget(CalBtn, 2, 0);
    grid->addWidget(Button2, 2, 1);
    CalBearingCmd.ReplyCode = kAck;
    // The console keeps polling: an answer may come after the dialog has gone.
    pollcom::TAzimarkEngine* e = &engine_;
    QPointer<TCalibrateDlg> self(this);
    CalBearingCmd.OnDataAvailable = [e](TSerialCommand* c) { e->ReadReply(c); };
    CalBearingCmd.OnGoodData = [self](TSerialCommand*, const std::uint8_t* msg, std::int32_t len,
                                      bool& gotIt) {
        if (self)
            self->Acknowledged(msg, len, gotIt);
    };
    CalBearingCmd.OnTimeOut = [self](TSerialCommand* c) {
        if (self)
            self->NoResponse(c);
    };
    connect(CalBtn, &QPushButton::clicked, this, &TCalibrateDlg::CalBtnClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
}

TCalibrateDlg::~TCalibrateDlg() {
    RestorePointer();
}

void TCalibrateDlg::RestorePointer() {
    if (waiting_)
        QApplication::restoreOverrideCursor();
    waiting_ = false;
}

void TCalibrateDlg::CalBtnClick() {
    value_ = CalValue->GetValue();
    Frame(CalBearingCmd, *dfset::CalibrationCode(std::clamp(value_, 0, 359)));
    if (site_.IPEnabled()) {
        site_.SetCalibration(value_);
    } else {
        CalBtn->setEnabled(false);
        if (!waiting_)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        waiting_ = true;
    }
    if (!engine_.SendDFSetting(CalBearingCmd, site_))
        NoResponse(&CalBearingCmd);
}

void TCalibrateDlg::Acknowledged(const std::uint8_t* msg, std::int32_t len, bool& gotIt) {
    if (len < 2 || msg[0] != site_.DFAddress() || msg[1] != kAck)
        return;
    CalBtn->setEnabled(true);
    RestorePointer();
    site_.SetCalibration(value_);
    gotIt = true;
}

void TCalibrateDlg::NoResponse(TSerialCommand* command) {
    RestorePointer();
    CalBtn->setEnabled(true);
    const auto answer = platform::ask(this, dfset::kNoResponseCaption,
                                      dfset::NoResponseText(site_.Name(), command->CmdName),
                                      platform::Buttons::YesNo);
    if (answer == platform::Answer::Yes) {
        TSerialCommand again(*command);
        engine_.SendToSite(again, site_);
    }
}

} // namespace dialogs
