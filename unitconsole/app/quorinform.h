#pragma once
// QuorinForm, the unit console's main window: the "Direction Finder" and
// "Receiver" pages over the "Sent" and "Received" traffic lists, the menus
// (connection, "Port Parameters", Help) and the links to the unit (a serial port,
// revision 1.0.8 of the serial component, or a TCP socket to the site
// server). The command path and the pages' rules live in unitconsole/core;
// the window routes controls to them and shows the replies. A reply shown in
// a control never sends anything: controls are set with their handlers held.
#include "comparm.h"
#include "dfproto/bcd.h"
#include "senddfcmd.h"
#include "unitconsole/commandpath.h"
#include "unitconsole/radiogroup.h"
#include "unitconsole/simpleindicator.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QLineEdit;

namespace controls {
class TIntEdit;
}
namespace transport {
class TZComm;
class TZSocket;
} // namespace transport

namespace unitconsole {

struct QuorinOptions {
    std::string settingsPath; // the settings file (SettingsFilePath)
    int startDelayMs = 1000;  // Timer1: the first tick connects
    int portFollowDelayMs = 1000;
    // Connect with the stored connection settings instead of showing the
    // connection dialog (for a machine without a display).
    bool storedConnection = false;
    // Nobody can see the windows (the program chose the offscreen platform):
    // the connection dialog is never run, and without storedConnection the
    // program ends with status 1 at its first connection.
    bool noDisplay = false;
};

class QuorinForm : public QMainWindow {
    Q_OBJECT
public:
    explicit QuorinForm(QuorinOptions options, QWidget* parent = nullptr);
    ~QuorinForm() override;

    TUnitCommandPath* Path() const { return path_; }
    TComParm* ComParm() const { return comParm_; }
    transport::TZComm* ZComm1 = nullptr;
    transport::TZSocket* ZSocket1 = nullptr;
    int FirmwareVersion() const { return version_; }
    // Runs a modal dialog; tests may replace it (the default execs it).
    std::function<int(QDialog&)> RunDialog;

    // ---- Direction Finder page ----
    QPushButton *Bearing, *DFModel, *SWVersion, *GetDFSettings, *GetPanelSettings;
    TRadioGroup *Averages, *SweepRate, *AutoOut, *SelfTest, *Sync, *Antenna, *FrontPanel;
    TRadioGroup *Update, *Update1, *PulseTime, *Disp4790;
    QCheckBox *Dim, *Attenuator;
    QPushButton *CalBearingZero, *CalBearing, *CalSig9, *CalSig0, *TestLED, *FactDef, *Reset;
    controls::TIntEdit* CalBearingEdit;
    QComboBox *SNRatio, *DFAddr;
    QLabel *SNRatioLabel, *AvgThresholdLabel;
    QLabel *BearingReading, *SMeter, *DFModelName, *SWVersionName;
    QAction *Baud[4], *Data[2], *ParityItem[3], *Stop[2];
    QAction *NewConnection, *Exit;

    // ---- Receiver page ----
    TRadioGroup* Receiver;
    QSpinBox *GHz, *MHz, *kHz, *Hz, *MemorySelect;
    QPushButton *SetFrequency, *GetFrequency, *GetLimits, *MemRecall, *MemSave;
    QLabel *UpperFreq, *Lower;
    QWidget *Mode1Box, *Mode8500;
    TStateIndicator* Mode1;
    QPushButton *Button1, *Button2;
    TRadioGroup *Mode2, *BW, *RXAttenuator;
    QCheckBox *RXOnOff, *AFC;
    QWidget *AFGainBox, *SquelchBox, *SMeterBox;
    controls::TIntEdit *AFGain, *Squelch;
    QSlider *AFGainBar, *SquelchBar;
    QPushButton *SetAFGain, *Button3, *Button4;
    QProgressBar* SMeterBar;
    QLineEdit* RXCommandEdit;
    QPushButton* SendRXCommand;

    QTabWidget* Pages;
    QListWidget *Sent, *Received;
    QLabel* Status;

public slots:
    void Timer1Timer();
    void ConnectUnit();
    void NewConnectionClick();
    void ExitClick();
    void OpenSendDFCmd();
    void Contents1Click();
    void About1Click();

    // Direction Finder page
    void BearingClick();
    void CalBearingZeroClick();
    void CalBearingClick();
    void Disp4790Click();
    void ShowFactoryState();
    void FollowPortParameters(int code);

    // Receiver page
    void ReceiverClick();
    void SetFrequencyClick();
    void GetFrequencyClick();
    void GetLimitsClick();
    void GetModeClick();
    void MemRecallClick();
    void MemSaveClick();
    void BWClick();
    void RXAttenuatorClick();
    void RXOnOffClick();
    void AFCClick();
    void SetAFGainClick();
    void AFGainBarChange();
    void Button3Click();
    void SquelchBarChange();
    void Button4Click();
    void SendRXCommandClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QWidget* buildDFPage();
    QWidget* buildRXPage();
    void buildMenus();
    void wireDFReplies();
    void wireRXReplies();
    void applyVersion(int version);
    void setThresholds(const std::vector<std::string>& items);
    void closeLink();
    void afterConnect();
    void startQueriesSoon();
    void socketError(int error, const std::string& text);
    void serialError(int error, const std::string& text);
    void sendCode(int code) { path_->SendDFCode(code); }
    dfproto::FrequencyFields entries() const;
    void showFrequency(const dfproto::FrequencyFields& f);

    QuorinOptions options_;
    TUnitCommandPath* path_;
    TComParm* comParm_;
    QTimer Timer1;
    int version_ = 0;
    bool versionKnown_ = false;
    bool closing_ = false;
    bool queriesOnConnect_ = false;
    int saveStep_ = 0; // the memory save chain's next step on RXCommand, 0 when none
};

} // namespace unitconsole
