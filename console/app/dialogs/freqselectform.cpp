#include "freqselectform.h"

#include "dialogs/freqknob.h"

#include "controls/numrules.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

namespace dialogs {

namespace {

// A filled circle of one colour.
class TShape : public QWidget {
public:
    TShape(QWidget* parent, QColor colour) : QWidget(parent), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setBrush(colour_);
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor colour_;
};

constexpr int kDialSize = 89;
constexpr int kKnobSize = 20;
const char* const kStepTexts[] = {"100.0", "25.0", "12.5", "10.0", "5.0", "1.0", "0.1"};
constexpr int kDefaultStep = 3; // "10.0"

} // namespace

TFreqSelectForm::TFreqSelectForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FreqSelectForm"));
    setWindowTitle(QStringLiteral("Frequency"));
    // A tool window of the console: above the console, never above the boxes and dialogs
    // raised over it.
    setWindowFlags(Qt::Tool);
    auto* grid = new QGridLayout(this);

    FrequencyText = new controls::TFloatEdit(this);
    FrequencyText->setObjectName(QStringLiteral("FrequencyText"));
    FrequencyText->SetFormat(QStringLiteral("####.0000"));
    FrequencyText->SetMinValue(knob::kMinMHz);
    FrequencyText->SetMaxValue(knob::kMaxMHz);
    FrequencyText->SetAlignment(controls::ALIGNTYPE::RIGHT);
    QFont big = FrequencyText->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    FrequencyText->setFont(big);
    FrequencyText->installEventFilter(this);
    grid->addWidget(FrequencyText, 0, 0, 1, 2);

    DialArea = new QWidget(this);
    DialArea->setFixedSize(kDialSize + 10, kDialSize + 10);
    Dial = new TShape(DialArea, Qt::gray);
    Dial->setObjectName(QStringLiteral("Dial"));
    Dial->setGeometry(5, 5, kDialSize, kDialSize);
    Knob = new TShape(DialArea, Qt::black);
    Knob->setObjectName(QStringLiteral("Knob"));
    Knob->setCursor(Qt::PointingHandCursor);
    Knob->resize(kKnobSize, kKnobSize);
    const QPoint c = knob::KnobCentre(DialRect(), kKnobSize, 0);
    Knob->move(c - QPoint(kKnobSize / 2, kKnobSize / 2));
    Knob->installEventFilter(this);
    grid->addWidget(DialArea, 1, 0);

    Steps = new QGroupBox(QStringLiteral("Steps (kHz)"), this);
    Steps->setObjectName(QStringLiteral("Steps"));
    StepsGroup = new QButtonGroup(this);
    auto* sl = new QGridLayout(Steps);
    for (int i = 0; i < 7; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kStepTexts[i]), Steps);
        StepsGroup->addButton(b, i);
        sl->addWidget(b, i, 0);
    }
    StepsGroup->button(kDefaultStep)->setChecked(true);
    step_ = knob::StepMHz(kDefaultStep);
    grid->addWidget(Steps, 1, 1);

    AntennaSelect = new QGroupBox(QStringLiteral("Antenna"), this);
    AntennaSelect->setObjectName(QStringLiteral("AntennaSelect"));
    AntennaGroup = new QButtonGroup(this);
    auto* al = new QGridLayout(AntennaSelect);
    const char* ants[] = {"VHF", "UHF1", "UHF2"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(ants[i]), AntennaSelect);
        AntennaGroup->addButton(b, i);
        al->addWidget(b, 0, i);
    }
    AntennaGroup->button(0)->setChecked(true);
    grid->addWidget(AntennaSelect, 2, 0, 1, 2);

    SetFreqBut = new QPushButton(QStringLiteral("Set"), this);
    SetFreqBut->setObjectName(QStringLiteral("SetFreqBut"));
    SetFreqBut->hide();
    grid->addWidget(SetFreqBut, 3, 1);

    FreqSetTimer.setObjectName(QStringLiteral("FreqSetTimer"));
    FreqSetTimer.setInterval(300);
    FreqSetTimer.setSingleShot(false);

    connect(StepsGroup, &QButtonGroup::idClicked, this, &TFreqSelectForm::StepsClick);
    connect(AntennaGroup, &QButtonGroup::idClicked, this, &TFreqSelectForm::AntennaSelectClick);
    connect(FrequencyText, &QLineEdit::textEdited, this, &TFreqSelectForm::FrequencyTextChange);
    connect(SetFreqBut, &QPushButton::clicked, this, &TFreqSelectForm::SetFreqButClick);
    connect(&FreqSetTimer, &QTimer::timeout, this, &TFreqSelectForm::FreqSetTimerTimer);
}

QRect TFreqSelectForm::DialRect() const {
    return Dial->geometry();
}

void TFreqSelectForm::PaintText(bool red) {
    QPalette p = FrequencyText->palette();
    p.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    FrequencyText->setPalette(p);
}

void TFreqSelectForm::ShowChannel(const channels::TChannel* channel) {
    if (!channel)
        return;
    FrequencyText->SetValue(channel->Frequency);
    typed_ = false;
    if (QAbstractButton* b = AntennaGroup->button(channel->Antenna))
        b->setChecked(true);
    PaintText(false);
    SetFreqBut->hide();
}

void TFreqSelectForm::StepBy(int steps) {
    // Reading clamps and formats the box's number first.
    const double f = FrequencyText->GetValue();
    FrequencyText->SetValue(f + steps * step_);
    FrequencyText->SetValue(FrequencyText->GetValue());
}

void TFreqSelectForm::KnobMouseDown(QPoint pointer) {
    dragging_ = true;
    reference_ = knob::PointerAngle(pointer, DialRect()).value_or(reference_);
}

void TFreqSelectForm::KnobMouseMove(QPoint pointer) {
    if (!dragging_)
        return;
    const auto angle = knob::PointerAngle(pointer, DialRect());
    if (!angle)
        return;
    FreqSetTimer.stop();
    const int steps = knob::StepsForTurn(*angle, reference_);
    if (steps != 0) {
        StepBy(steps);
        reference_ = *angle;
    }
    const QPoint c = knob::KnobCentre(DialRect(), Knob->height(), *angle);
    Knob->move(c - QPoint(Knob->width() / 2, Knob->height() / 2));
    FreqSetTimer.start();
}

void TFreqSelectForm::KnobMouseUp() {
    dragging_ = false;
}

void TFreqSelectForm::StepsClick(int item) {
    step_ = knob::StepMHz(item);
}

void TFreqSelectForm::FrequencyTextKeyDown(int key) {
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return;
    FreqSetTimer.stop();
    typed_ = false;
    StepBy(key == Qt::Key_Up ? 1 : -1);
    FreqSetTimer.start();
}

void TFreqSelectForm::FrequencyTextChange() {
    typed_ = true;
    SetFreqBut->show();
    PaintText(true);
}

void TFreqSelectForm::AntennaSelectClick() {
    FreqSetTimer.start();
}

void TFreqSelectForm::SetFreqButClick() {
    Apply();
}

void TFreqSelectForm::FreqSetTimerTimer() {
    FreqSetTimer.setInterval(300);
    Apply();
}

void TFreqSelectForm::Apply() {
    FreqSetTimer.stop();
    SetFreqBut->hide();
    const double mhz = FrequencyText->GetValue();
    auto channel = std::make_unique<channels::TChannel>(
        controls::numrules::shortestText(mhz).toStdString(), mhz);
    channel->Temporary = true;
    channel->Antenna = static_cast<std::uint8_t>(std::max(0, AntennaGroup->checkedId()));
    typed_ = false;
    if (OnApply)
        OnApply(std::move(channel));
    PaintText(false);
}

bool TFreqSelectForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Knob) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            KnobMouseDown(
                Knob->mapToParent(static_cast<QMouseEvent*>(event)->position().toPoint()));
            return true;
        case QEvent::MouseMove:
            KnobMouseMove(
                Knob->mapToParent(static_cast<QMouseEvent*>(event)->position().toPoint()));
            return true;
        case QEvent::MouseButtonRelease:
            KnobMouseUp();
            return true;
        default:
            break;
        }
    } else if (watched == FrequencyText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            FrequencyTextKeyDown(key);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dialogs
