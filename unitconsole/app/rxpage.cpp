// The "Receiver" page: the ICOM receiver behind port 2 of the DF unit.
#include "quorinform.h"

#include "controls/floatintedit.h"
#include "unitconsole/rxpanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace unitconsole {

namespace {
QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
QSpinBox* spin(const char* name, int min, int max, int value, QWidget* parent) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    s->setValue(value);
    return s;
}
QSlider* bar(const char* name, QWidget* parent) {
    auto* s = new QSlider(Qt::Vertical, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(-255, 0);
    s->setTickInterval(10);
    s->setTickPosition(QSlider::TicksBothSides);
    s->setValue(-80);
    // Room to slide along, however the page is squeezed.
    s->setMinimumHeight(76);
    return s;
}
controls::TIntEdit* level(const char* name, QWidget* parent) {
    auto* e = new controls::TIntEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetMinValue(0);
    e->SetMaxValue(255);
    e->SetValue(80);
    return e;
}
std::span<const std::uint8_t> bytes(const std::uint8_t* msg, int len) {
    return {msg, static_cast<std::size_t>(len < 0 ? 0 : len)};
}
// Whether a receiver frame answers a read with the given command byte: the
// read's own answer, or the receiver's refusal. A late acknowledgement of the
// command written before the read is not its answer; taking it would drop the
// answer still on its way.
bool answersRead(const std::uint8_t* m, int n, std::uint8_t command) {
    return n >= 6 && (m[4] == command || m[4] == 0xFA);
}
} // namespace

QWidget* QuorinForm::buildRXPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ReceiverPage"));
    auto* grid = new QGridLayout(page);

    Receiver = new TRadioGroup("Receiver", "Receiver", {"R7000", "R8500", "Other"}, page);
    grid->addWidget(Receiver, 0, 0, 2, 1);

    auto* freq = new QHBoxLayout;
    GHz = spin("GHz", 0, 1, 0, page);
    // MHz starts at 50 but holds any reply, so a receiver tuned below 50 MHz
    // shows its real frequency.
    MHz = spin("MHz", 0, 999, 50, page);
    kHz = spin("kHz", 0, 999, 0, page);
    Hz = spin("Hz", 0, 999, 0, page);
    const char* units[] = {"GHz", "MHz", "kHz", "Hz"};
    QSpinBox* boxes[] = {GHz, MHz, kHz, Hz};
    for (int i = 0; i < 4; ++i) {
        auto* col = new QVBoxLayout;
        col->addWidget(new QLabel(QLatin1String(units[i]), page));
        col->addWidget(boxes[i]);
        freq->addLayout(col);
        if (i < 3)
            freq->addWidget(new QLabel(QStringLiteral("."), page), 0, Qt::AlignBottom);
    }
    SetFrequency = button("SetFrequency", "Set Frequency", page);
    GetFrequency = button("GetFrequency", "Get Frequency", page);
    freq->addWidget(SetFrequency);
    freq->addWidget(GetFrequency);
    grid->addLayout(freq, 0, 1, 1, 3);

    auto* limits = new QGroupBox(QStringLiteral("Frequency Limits"), page);
    auto* lg = new QGridLayout(limits);
    GetLimits = button("GetLimits", "Get", limits);
    UpperFreq = new QLabel(QStringLiteral("00000000"), limits);
    UpperFreq->setObjectName(QStringLiteral("UpperFreq"));
    Lower = new QLabel(QStringLiteral("000000"), limits);
    Lower->setObjectName(QStringLiteral("Lower"));
    lg->addWidget(new QLabel(QStringLiteral("Upper"), limits), 0, 0);
    lg->addWidget(UpperFreq, 0, 1);
    lg->addWidget(new QLabel(QStringLiteral("Lower"), limits), 1, 0);
    lg->addWidget(Lower, 1, 1);
    lg->addWidget(GetLimits, 2, 0, 1, 2);
    grid->addWidget(limits, 1, 1);

    auto* memory = new QGroupBox(QStringLiteral("Memory"), page);
    auto* mg = new QHBoxLayout(memory);
    MemorySelect = spin("MemorySelect", 1, 99, 1, memory);
    MemRecall = button("MemRecall", "Recall", memory);
    MemSave = button("MemSave", "Save", memory);
    mg->addWidget(MemorySelect);
    mg->addWidget(MemRecall);
    mg->addWidget(MemSave);
    grid->addWidget(memory, 1, 2);

    Mode1Box = new QWidget(page);
    auto* m1 = new QVBoxLayout(Mode1Box);
    Mode1 = new TStateIndicator(Mode1Box);
    Mode1->setObjectName(QStringLiteral("Mode1"));
    Mode1->setTitle(QStringLiteral("Mode"));
    Mode1->SetIndicatorList({"AM", "FM", "FMn", "SSB"});
    // The lamps are spread over the group's whole height: it is made tall enough (105 pixels
    // at the least) for the first lamp and its label to sit below the group's title.
    {
        const int lampRoom = Mode1->contentsMargins().top() + Mode1->fontMetrics().height() / 2 + 2;
        Mode1->setMinimumSize(80, std::max(105, (Mode1->GetCount() + 1) * lampRoom));
    }
    Button1 = button("Button1", "Get", Mode1Box);
    m1->addWidget(Mode1);
    m1->addWidget(Button1);
    grid->addWidget(Mode1Box, 2, 0);

    Mode8500 = new QGroupBox(page);
    Mode8500->setObjectName(QStringLiteral("Mode8500"));
    auto* m8 = new QHBoxLayout(Mode8500);
    Mode2 = new TRadioGroup("Mode2", "Mode", {"AM", "FM", "USB", "LSB", "CW"}, Mode8500);
    BW = new TRadioGroup("BW", "BW", {"Narrow", "Medium", "Wide"}, Mode8500);
    Button2 = button("Button2", "Get", Mode8500);
    m8->addWidget(Mode2);
    m8->addWidget(BW);
    m8->addWidget(Button2);
    grid->addWidget(Mode8500, 2, 1);

    RXAttenuator = new TRadioGroup("RXAttenuator", "Attenuator", {"0", "10", "20", "30"}, page);
    {
        const QSignalBlocker quiet(RXAttenuator);
        RXAttenuator->SetItemIndex(0);
    }
    RXOnOff = new QCheckBox(QStringLiteral("Power On"), page);
    RXOnOff->setObjectName(QStringLiteral("RXOnOff"));
    AFC = new QCheckBox(QStringLiteral("AFC"), page);
    AFC->setObjectName(QStringLiteral("AFC"));
    AFC->hide(); // no receiver choice offers it
    auto* side = new QVBoxLayout;
    side->addWidget(RXAttenuator);
    side->addWidget(RXOnOff);
    side->addWidget(AFC);
    grid->addLayout(side, 2, 2);

    AFGainBox = new QGroupBox(QStringLiteral("AF Gain"), page);
    AFGainBox->setObjectName(QStringLiteral("AFGainBox"));
    // The level and its button beside the bar: the page's rows fit the window's height.
    auto* ag = new QGridLayout(AFGainBox);
    AFGain = level("AFGain", AFGainBox);
    AFGainBar = bar("AFGainBar", AFGainBox);
    SetAFGain = button("SetAFGain", "Set", AFGainBox);
    ag->addWidget(AFGain, 0, 0);
    ag->addWidget(SetAFGain, 1, 0);
    ag->addWidget(AFGainBar, 0, 1, 2, 1, Qt::AlignHCenter);
    SquelchBox = new QGroupBox(QStringLiteral("Squelch"), page);
    SquelchBox->setObjectName(QStringLiteral("SquelchBox"));
    auto* sg = new QGridLayout(SquelchBox);
    Squelch = level("Squelch", SquelchBox);
    SquelchBar = bar("SquelchBar", SquelchBox);
    Button3 = button("Button3", "Set", SquelchBox);
    sg->addWidget(Squelch, 0, 0);
    sg->addWidget(Button3, 1, 0);
    sg->addWidget(SquelchBar, 0, 1, 2, 1, Qt::AlignHCenter);
    SMeterBox = new QGroupBox(QStringLiteral("S - Meter"), page);
    SMeterBox->setObjectName(QStringLiteral("SMeterBox"));
    auto* smg = new QVBoxLayout(SMeterBox);
    SMeterBar = new QProgressBar(SMeterBox);
    SMeterBar->setObjectName(QStringLiteral("SMeterBar"));
    SMeterBar->setRange(0, 255);
    SMeterBar->setValue(0);
    SMeterBar->setTextVisible(false);
    auto* marks = new QHBoxLayout;
    marks->addWidget(new QLabel(QStringLiteral("5"), SMeterBox));
    marks->addStretch();
    marks->addWidget(new QLabel(QStringLiteral("9"), SMeterBox));
    Button4 = button("Button4", "Get", SMeterBox);
    smg->addWidget(SMeterBar);
    smg->addLayout(marks);
    smg->addWidget(Button4);
    auto* levels = new QHBoxLayout;
    levels->addWidget(AFGainBox);
    levels->addWidget(SquelchBox);
    levels->addWidget(SMeterBox);
    grid->addLayout(levels, 3, 0, 1, 4);

    auto* typed = new QGroupBox(QStringLiteral("RX Command"), page);
    auto* tg = new QHBoxLayout(typed);
    RXCommandEdit = new QLineEdit(typed);
    RXCommandEdit->setObjectName(QStringLiteral("RXCommandEdit"));
    SendRXCommand = button("SendRXCommand", "Send", typed);
    SendRXCommand->setDefault(true);
    tg->addWidget(RXCommandEdit);
    tg->addWidget(SendRXCommand);
    // In the row of the levels, beside them.
    levels->addWidget(typed, 1);

    connect(Receiver, &TRadioGroup::Click, this, &QuorinForm::ReceiverClick);
    connect(SetFrequency, &QPushButton::clicked, this, &QuorinForm::SetFrequencyClick);
    connect(GetFrequency, &QPushButton::clicked, this, &QuorinForm::GetFrequencyClick);
    connect(GetLimits, &QPushButton::clicked, this, &QuorinForm::GetLimitsClick);
    connect(Button1, &QPushButton::clicked, this, &QuorinForm::GetModeClick);
    connect(Button2, &QPushButton::clicked, this, &QuorinForm::GetModeClick);
    connect(MemRecall, &QPushButton::clicked, this, &QuorinForm::MemRecallClick);
    connect(MemSave, &QPushButton::clicked, this, &QuorinForm::MemSaveClick);
    connect(Mode2, &TRadioGroup::Click, this, &QuorinForm::BWClick);
    connect(BW, &TRadioGroup::Click, this, &QuorinForm::BWClick);
    connect(RXAttenuator, &TRadioGroup::Click, this, &QuorinForm::RXAttenuatorClick);
    connect(RXOnOff, &QCheckBox::toggled, this, &QuorinForm::RXOnOffClick);
    connect(AFC, &QCheckBox::toggled, this, &QuorinForm::AFCClick);
    connect(SetAFGain, &QPushButton::clicked, this, &QuorinForm::SetAFGainClick);
    connect(AFGainBar, &QSlider::valueChanged, this, &QuorinForm::AFGainBarChange);
    connect(Button3, &QPushButton::clicked, this, &QuorinForm::Button3Click);
    connect(SquelchBar, &QSlider::valueChanged, this, &QuorinForm::SquelchBarChange);
    connect(Button4, &QPushButton::clicked, this, &QuorinForm::Button4Click);
    connect(SendRXCommand, &QPushButton::clicked, this, &QuorinForm::SendRXCommandClick);
    connect(RXCommandEdit, &QLineEdit::returnPressed, this, &QuorinForm::SendRXCommandClick);

    {
        const QSignalBlocker quiet(Receiver);
        Receiver->SetItemIndex(2);
    }
    ReceiverClick();
    return page;
}

void QuorinForm::ReceiverClick() {
    const auto kind = static_cast<rxpanel::ReceiverKind>(Receiver->ItemIndex());
    const bool r7000 = kind == rxpanel::ReceiverKind::R7000;
    const bool r8500 = kind == rxpanel::ReceiverKind::R8500;
    Mode1Box->setVisible(r7000);
    Mode8500->setVisible(r8500);
    for (QWidget* w : {static_cast<QWidget*>(AFGainBox), static_cast<QWidget*>(RXOnOff),
                       static_cast<QWidget*>(RXAttenuator), SquelchBox, SMeterBox})
        w->setVisible(r8500);
    // The power check follows the receiver choice, and its change is a command.
    RXOnOff->setChecked(r8500);
}

dfproto::FrequencyFields QuorinForm::entries() const {
    return {GHz->value(), MHz->value(), kHz->value(), Hz->value()};
}

void QuorinForm::showFrequency(const dfproto::FrequencyFields& f) {
    GHz->setValue(f.ghz);
    MHz->setValue(f.mhz);
    kHz->setValue(f.khz);
    Hz->setValue(f.hz);
}

void QuorinForm::SetFrequencyClick() {
    saveStep_ = 0;
    path_->SendReceiverPayload(path_->RXCommand, rxpanel::SetFrequencyPayload(entries()));
}

void QuorinForm::GetFrequencyClick() {
    path_->SendUnitCommand(path_->GetRXFreqCommand);
}
void QuorinForm::GetLimitsClick() {
    path_->SendUnitCommand(path_->GetLimitsCommand);
}
void QuorinForm::GetModeClick() {
    path_->SendUnitCommand(path_->GetModeCommand);
}
void QuorinForm::Button4Click() {
    path_->SendUnitCommand(path_->SMeterCmd);
}

void QuorinForm::MemRecallClick() {
    path_->SendReceiverPayload(path_->RecallMemoryCmd,
                               rxpanel::MemoryPayload(MemorySelect->value()));
}

void QuorinForm::MemSaveClick() {
    // Three steps on RXCommand: select the channel, set the frequency, write.
    // Any answer of the receiver moves the chain on (RXCommand's reply
    // handler, see wireRXReplies).
    saveStep_ = 1;
    path_->SendReceiverPayload(path_->RXCommand, rxpanel::MemoryPayload(MemorySelect->value()));
}

void QuorinForm::BWClick() {
    path_->SendReceiverPayload(path_->RXCommand,
                               rxpanel::ModePayload(Mode2->ItemIndex(), BW->ItemIndex()));
}

void QuorinForm::RXAttenuatorClick() {
    path_->SendReceiverPayload(path_->RXAttenCmd,
                               rxpanel::AttenuatorPayload(RXAttenuator->ItemIndex()));
}

void QuorinForm::RXOnOffClick() {
    path_->SendReceiverPayload(path_->RXOnOffCmd, rxpanel::PowerPayload(RXOnOff->isChecked()));
}

void QuorinForm::AFCClick() {
    path_->SendReceiverPayload(path_->RXAFCCmd, rxpanel::AfcPayload(AFC->isChecked()));
}

void QuorinForm::SetAFGainClick() {
    const int g = AFGain->Value();
    path_->SendReceiverPayload(path_->RXCommand, rxpanel::AFGainPayload(g));
    AFGainBar->setValue(-g);
}

void QuorinForm::AFGainBarChange() {
    AFGain->SetValue(-AFGainBar->value());
}

void QuorinForm::Button3Click() {
    const int g = Squelch->Value();
    path_->SendReceiverPayload(path_->RXCommand, rxpanel::SquelchPayload(g));
    SquelchBar->setValue(-g);
}

void QuorinForm::SquelchBarChange() {
    Squelch->SetValue(-SquelchBar->value());
}

void QuorinForm::SendRXCommandClick() {
    const auto digits = rxpanel::TypedPayloadDigits(RXCommandEdit->text().toStdString());
    if (!digits)
        return;
    if (path_->RXCommand->SetCommand(path_->ReceiverFrameText(*digits)))
        path_->SendUnitCommand(path_->RXCommand);
}

void QuorinForm::wireRXReplies() {
    using transport::TSerialCommand;
    // The save chain. A step that writes RXCommand again leaves it waiting
    // for that write's own answer (not answered), so the next answer reaches
    // the next step.
    path_->RXCommand->OnGoodData = [this](TSerialCommand*, const std::uint8_t*, int, bool& g) {
        if (saveStep_ == 1) {
            saveStep_ = 2;
            path_->SendReceiverPayload(path_->RXCommand, rxpanel::SetFrequencyPayload(entries()));
            g = false;
        } else if (saveStep_ == 2) {
            saveStep_ = 0;
            path_->SendUnitCommand(path_->WriteMemCmd);
            g = true;
        }
    };
    path_->GetRXFreqCommand->OnGoodData = [this](TSerialCommand*, const std::uint8_t* m, int n,
                                                 bool& g) {
        if (const auto f = rxpanel::FrequencyFromFrame(bytes(m, n)))
            showFrequency(*f);
        g = answersRead(m, n, 0x03);
    };
    path_->GetLimitsCommand->OnGoodData = [this](TSerialCommand*, const std::uint8_t* m, int n,
                                                 bool& g) {
        const auto t = rxpanel::LimitsFromFrame(bytes(m, n));
        if (t.upper)
            UpperFreq->setText(QString::fromStdString(*t.upper));
        if (t.lower)
            Lower->setText(QString::fromStdString(*t.lower));
        g = answersRead(m, n, 0x02);
    };
    path_->GetModeCommand->OnGoodData = [this](TSerialCommand*, const std::uint8_t* m, int n,
                                               bool& g) {
        g = answersRead(m, n, 0x04);
        const auto kind = static_cast<rxpanel::ReceiverKind>(Receiver->ItemIndex());
        if (kind == rxpanel::ReceiverKind::R7000) {
            if (const auto lamp = rxpanel::R7000ModeLamp(bytes(m, n)))
                Mode1->SetItemIndex(*lamp);
        } else if (kind == rxpanel::ReceiverKind::R8500) {
            // Shown quietly: sending the shown choice back would retune the
            // receiver's filter (LSB with any filter shows as "Medium").
            if (const auto v = rxpanel::R8500ModeFromFrame(bytes(m, n))) {
                const QSignalBlocker q1(Mode2), q2(BW);
                Mode2->SetItemIndex(v->modePos);
                BW->SetItemIndex(v->bwPos);
            }
        }
    };
    path_->RecallMemoryCmd->OnGoodData = [this](TSerialCommand*, const std::uint8_t*, int,
                                                bool& g) {
        g = true;
        path_->SendUnitCommand(path_->GetRXFreqCommand);
    };
    path_->SMeterCmd->OnGoodData = [this](TSerialCommand*, const std::uint8_t* m, int n, bool& g) {
        if (const auto v = rxpanel::SMeterFromFrame(bytes(m, n)))
            SMeterBar->setValue(std::min(*v, 255));
        g = answersRead(m, n, 0x15);
    };
}

} // namespace unitconsole
