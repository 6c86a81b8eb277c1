#pragma once
// TDFDialog ("Direction Finder Settings") shows and changes the DF units' averaging, sweep
// rate, display, attenuator, pulse mode and self test and calibrates bearing and signal, one
// tab per enabled site. TCalibrateDlg ("Calibrate") calibrates the bearing of one site while
// the console keeps polling. Every command goes out through the engine's SendDFSetting (the
// "Cal On" sequence).
//
// While TDFDialog waits for an answer it is quiet: its change handlers do nothing and the
// pointer is the hourglass; a panel, parameter or calibration answer, or the no-response
// prompt, ends the quiet state. Showing a device's state never sends a command.
#include "controls/floatintedit.h"
#include "controls/myspinedit.h"
#include "pollcom/azimarkengine.h"
#include "sites/sites.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;

namespace dialogs {

using pollcom::TSerialCommand;

class TDFDialog : public QDialog, public sites::TDFDialogSink {
    Q_OBJECT
public:
    TDFDialog(sites::TSites& sites, pollcom::TAzimarkEngine& engine, QWidget* parent = nullptr);
    ~TDFDialog() override;

    // One tab per enabled site; the first refreshed.
    void LoadSites();
    // Panel and parameters of the site of the selected tab.
    void RefreshSite();
    sites::TSite* SelectedSite() const;
    bool Quiet() const { return quiet_; }

    // Network sites' replies, passed on by the site collection.
    void PanelMessage(sites::TSite& site, const dfproto::Bytes& frame) override;
    void ParamMessage(sites::TSite& site, const dfproto::Bytes& frame) override;

    QTabBar* DFTabCtrl = nullptr;
    QLabel* DFAddr = nullptr;
    QGroupBox* Averages = nullptr;
    QButtonGroup* AveragesGroup = nullptr;
    QGroupBox* SweepRate = nullptr;
    QButtonGroup* SweepRateGroup = nullptr;
    QCheckBox* Dim = nullptr;
    QCheckBox* Attenuator = nullptr;
    QGroupBox* Pulse = nullptr;
    QButtonGroup* PulseGroup = nullptr;
    QCheckBox* SelfTest = nullptr;
    QPushButton* CalBearing = nullptr;
    controls::TIntEdit* CalBearingEdit = nullptr;
    QPushButton* CalSig9 = nullptr;
    QPushButton* CalSig0 = nullptr;

    // The dialog's command objects.
    TSerialCommand PanelSettingsCmd{"Panel Settings"};
    TSerialCommand ParameterSettingsCmd{"Parameter Settings"};
    TSerialCommand SetAveragesCmd{"Set Averages"};
    TSerialCommand SetSweepRateCmd{"Set Sweep Rate"};
    TSerialCommand DimCmd{"Dim Panel"};
    TSerialCommand AttenuatorCmd{"Attenuator On"};
    TSerialCommand PulseCmd{"Pulse Off"};
    TSerialCommand SelfTestCmd{"Self Test On"};
    TSerialCommand CalBearingCmd{"Calibrate Bearing"};
    TSerialCommand CalSig9Cmd{"Calibrate to S9"};
    TSerialCommand CalSig0Cmd{"Calibrate to S0"};
    TSerialCommand AutoOffCmd{"Automatic Data Output Off"};
    TSerialCommand AutoOnCmd{"Automatic Data Output On"};

public slots:
    void DFTabCtrlChange(int index);
    void AveragesClick(int position);
    void SweepRateClick(int position);
    void DimClick(bool checked);
    void AttenuatorClick(bool checked);
    void PulseClick(int position);
    void SelfTestClick(bool checked);
    void CalBearingClick();
    void CalSig9Click();
    void CalSig0Click();

protected:
    void done(int result) override;
    // Centred on the screen it opens on.
    void showEvent(QShowEvent* event) override;

private:
    void ShowSite();
    void EnterQuiet();
    void EndQuiet();
    void Change(TSerialCommand& cmd, int code, const char* name);
    void ShowPanel(const std::uint8_t* msg, std::int32_t len, bool& gotIt);
    void ShowParameters(const std::uint8_t* msg, std::int32_t len, bool& gotIt);
    void SettingAck(const std::uint8_t* msg, std::int32_t len, bool& gotIt);
    void CalibrationAck(const std::uint8_t* msg, std::int32_t len, bool& gotIt);
    void NoResponse(TSerialCommand* command);
    void Bind(TSerialCommand& cmd, int code, std::uint8_t reply,
              void (TDFDialog::*handler)(const std::uint8_t*, std::int32_t, bool&));
    bool FromSelected(const std::uint8_t* msg, std::int32_t len) const;

    sites::TSites& sites_;
    pollcom::TAzimarkEngine& engine_;
    std::vector<sites::TSite*> tabs_;
    bool quiet_ = false;
    bool restored_ = false;
};

class TCalibrateDlg : public QDialog {
    Q_OBJECT
public:
    TCalibrateDlg(sites::TSite& site, pollcom::TAzimarkEngine& engine, QWidget* parent = nullptr);
    ~TCalibrateDlg() override;

    QLabel* SiteLabel = nullptr;
    controls::TMySpinEdit* CalValue = nullptr;
    QPushButton* CalBtn = nullptr;
    QPushButton* Button2 = nullptr;
    TSerialCommand CalBearingCmd{"Calibrate Bearing"};

public slots:
    void CalBtnClick();

private:
    void Acknowledged(const std::uint8_t* msg, std::int32_t len, bool& gotIt);
    void NoResponse(TSerialCommand* command);
    void RestorePointer();

    sites::TSite& site_;
    pollcom::TAzimarkEngine& engine_;
    int value_ = 0;
    bool waiting_ = false;
};

} // namespace dialogs
