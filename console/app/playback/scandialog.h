#pragma once
// TScanDialog: "Scan Parameters", the three scan flags and their times in whole seconds.
// Staying after a bearing and staying after the last bearing exclude each other
// (channels::ScanDialogControls decides which controls are enabled).
#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace azimark {

class TScanDialog : public QDialog {
    Q_OBJECT
public:
    explicit TScanDialog(QWidget* parent = nullptr);

    // Fills the controls (times in ms, shown as whole seconds).
    void SetValues(bool dwell, int dwellMs, bool delay, int delayMs, bool noBearing,
                   int noBearingMs);

    QCheckBox* DwellEnable = nullptr;
    QSpinBox* DwellSelect = nullptr;
    QCheckBox* DelayEnable = nullptr;
    QSpinBox* DelaySelect = nullptr;
    QCheckBox* DelayNoBearingEnable = nullptr;
    QSpinBox* NoBearingDelaySelect = nullptr;

public slots:
    void UpdateEnables();
};

} // namespace azimark
