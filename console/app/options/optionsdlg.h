#pragma once
// TOptions: the options dialog ("Azimark Options"). It shows an options::TOptionsModel on
// seven pages under the documented control names, keeps the model in step with the controls,
// and gives back the model on "Ok". The window fills it, shows it and applies the result
// (TAzimarkForm::Options1Click).
#include "options/optionsmodel.h"

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace controls {
class TNumEdit;
}

namespace azoptforms {

class TOptions : public QDialog {
    Q_OBJECT
public:
    explicit TOptions(QWidget* parent = nullptr);

    // Shows the model in the controls (the dialog opens on "General").
    void Load(const options::TOptionsModel& model);
    // The controls' values in a model (numbers pulled into their boxes' ranges).
    options::TOptionsModel& Model();

    // The password entry used when the administrator box is checked without a password.
    std::function<options::TPasswordEntry(const options::TPasswordRequest&)> AskPassword;
    // Plays a wave file at once (choosing a sound).
    std::function<void(const QString& path)> PlaySound;
    // The folder "sounds" beside the program.
    QDir SoundsFolder;

public slots:
    void Button3Click();
    void AdminEnableClick();
    void SoundEnableClick();
    void OneSoundSelectChange(int index);
    void PriorityChanClick();
    void PriorityChanSelChange(int index);
    void PlaybackEnableClick();
    void CotEnableClick();
    // OK: refused with a message while the model has a Problem.
    void OkBtnClick();
    void ColorBoxChange(int index);
    void LineWidthBoxChange(int index);

public:
    // The swatch of a colour entry and the line of a width entry, as the lists draw them.
    void ColorBoxDrawItem();
    void LineWidthBoxDrawItem();

    // ---- controls ------------------------------------------------------------------------
    QTabWidget* PageControl1 = nullptr;
    controls::TNumEdit* PollTimeEdit = nullptr;
    controls::TNumEdit* PollResponsesEdit = nullptr;
    controls::TNumEdit* DFDelayEdit = nullptr;
    controls::TNumEdit* RXDelayEdit = nullptr;
    controls::TNumEdit* DFErrorEdit = nullptr;
    QCheckBox* SoundEnable = nullptr;
    QComboBox* OneSoundSelect = nullptr;
    controls::TNumEdit* OneFreq = nullptr;
    QComboBox* TwoSoundSelect = nullptr;
    controls::TNumEdit* TwoFreq = nullptr;
    QCheckBox* AdminEnable = nullptr;
    QGroupBox* ProtectGroup = nullptr;
    std::array<QCheckBox*, options::kProtectCount> ProtectBoxes{};
    controls::TNumEdit* DimTimeEdit = nullptr;
    controls::TNumEdit* HoldTimeEdit = nullptr;
    QGroupBox* DispOption = nullptr;
    QButtonGroup* DispOptionGroup = nullptr;
    QComboBox* ColorBox = nullptr;
    QComboBox* LineWidthBox = nullptr;
    controls::TNumEdit* IPDFDelayEdit = nullptr;
    controls::TNumEdit* IPRXDelayEdit = nullptr;
    QCheckBox* PriorityChan = nullptr;
    QComboBox* PriorityChanSel = nullptr;
    controls::TNumEdit* PHoldTime = nullptr;
    QCheckBox* PlaybackEnable = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QButtonGroup* RadioGroup1Buttons = nullptr;
    QCheckBox* GeodesicEnable = nullptr;
    QCheckBox* RejectEnable = nullptr;
    QGroupBox* CotGroup = nullptr;
    QCheckBox* CotEnable = nullptr;
    QLineEdit* CotAddress = nullptr;
    controls::TNumEdit* CotPort = nullptr;
    QCheckBox* CotTcp = nullptr;
    controls::TNumEdit* CotInterval = nullptr;
    QLineEdit* CotUid = nullptr;
    QGroupBox* TrackGroup = nullptr;
    controls::TNumEdit* SpeedLimitEdit = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void Show();        // model -> controls
    void TakeNumbers(); // number boxes -> model
    void ShowAdministrator();
    void ShowPriority();
    void ShowEnables();

    options::TOptionsModel model_;
    bool showing_ = false;
};

} // namespace azoptforms
