#pragma once
// TFreqSelectForm: the frequency selector, a small window that stays on top of the console, in
// which the operator tunes every site's receiver to any frequency by typing, by the arrow keys or
// by turning a knob on a dial. A chosen frequency and antenna become a temporary channel that the
// console tunes to, 300 ms after the operator pauses (or at once with "Set").
#include "channels/channel.h"
#include "controls/floatintedit.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace dialogs {

class TFreqSelectForm : public QWidget {
    Q_OBJECT
public:
    explicit TFreqSelectForm(QWidget* parent = nullptr);

    // The console tuned to a channel: show it (not as typed).
    void ShowChannel(const channels::TChannel* channel);
    // The console's select-by-frequency operation.
    std::function<void(std::unique_ptr<channels::TChannel>)> OnApply;

    double StepMHz() const { return step_; }
    // The dial's rectangle in the coordinates the pointer is taken in (the dial area's).
    QRect DialRect() const;
    bool Typed() const { return typed_; }

    controls::TFloatEdit* FrequencyText = nullptr;
    QWidget* DialArea = nullptr;
    QWidget* Dial = nullptr;
    QWidget* Knob = nullptr;
    QGroupBox* Steps = nullptr;
    QButtonGroup* StepsGroup = nullptr;
    QGroupBox* AntennaSelect = nullptr;
    QButtonGroup* AntennaGroup = nullptr;
    QPushButton* SetFreqBut = nullptr;
    QTimer FreqSetTimer;

public slots:
    // Pointer positions in the dial area's coordinates.
    void KnobMouseDown(QPoint pointer);
    void KnobMouseMove(QPoint pointer);
    void KnobMouseUp();
    void StepsClick(int item);
    void FrequencyTextKeyDown(int key);
    void FrequencyTextChange();
    void AntennaSelectClick();
    void SetFreqButClick();
    void FreqSetTimerTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StepBy(int steps);
    void PaintText(bool red);
    void Apply();

    double step_ = 0.01;
    double reference_ = 0;
    bool dragging_ = false;
    bool typed_ = false;
};

} // namespace dialogs
