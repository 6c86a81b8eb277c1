#pragma once
// TSiteEditor: the console's site editor, a tool window that stays on top of the console and is
// not modal.
// One tab per site; most fields edit the shown site at once, the rest are applied when the
// operator leaves the tab or closes the editor (after the checks of the site editor rules).
// TNameEditDlg asks for a site's name.
#include "controls/numedit.h"
#include "dialogs/siteeditrules.h"
#include "sites/sites.h"

#include <QDialog>

#include <functional>
#include <set>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace dialogs {

class TNameEditDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNameEditDlg(QWidget* parent = nullptr);
    QLineEdit* Name = nullptr;
};

class TSiteEditor : public QDialog {
    Q_OBJECT
public:
    explicit TSiteEditor(QWidget* parent = nullptr);

    // One tab per site, the first shown (or "New" focused when there is none).
    void Load(sites::TSites& sites);
    // DISPMIN: decimal minutes instead of seconds.
    void SetDisplayChoice(bool decimalMinutes);
    // Selects the site's tab, after checking and applying the current one.
    bool ShowSite(sites::TSite* site);
    // The position of the shown site while it is placed or dragged on the map.
    void ShowLocation(const geo::TLocation& where);
    sites::TSite* ShownSite() const;

    // ---- what the main window does -------------------------------------------------------------
    // A new site is to follow the mouse over the map until the left button is pressed.
    std::function<void(sites::TSite&)> OnPlaceSite;
    // Placing ends (a position was typed).
    std::function<void()> OnPlacingEnded;
    // The receiver type of a site with known firmware changed: ask the DF for its parameters.
    std::function<void(sites::TSite&)> OnRequestParameters;
    // A site is about to be freed.
    std::function<void(sites::TSite*)> OnSiteDeleted;
    // The editor closed: the sites that were shown in it and still exist.
    std::function<void(const std::vector<sites::TSite*>&)> OnEditingEnded;
    // Where the name dialog opens (the mouse position by default).
    std::function<QPoint()> MousePosition;

    // ---- controls ------------------------------------------------------------------------------
    QTabBar* SiteTabControl = nullptr;
    QGroupBox* RXTypeRad = nullptr;
    QButtonGroup* RXTypeGroup = nullptr;
    QCheckBox* Enable = nullptr;
    QComboBox* DFAddress = nullptr;
    QComboBox* RXAddress = nullptr;
    QComboBox* LatDirBox = nullptr;
    controls::TNumEdit* LatDegEdit = nullptr;
    controls::TNumEdit* LatMinEdit = nullptr;
    controls::TNumEdit* LatSecEdit = nullptr;
    QComboBox* LongDirBox = nullptr;
    controls::TNumEdit* LongDegEdit = nullptr;
    controls::TNumEdit* LongMinEdit = nullptr;
    controls::TNumEdit* LongSecEdit = nullptr;
    QLabel* SecLabel = nullptr;
    QComboBox* ColorBox = nullptr;
    QComboBox* LineWidthBox = nullptr;
    QComboBox* SiteDimBox = nullptr;
    QCheckBox* EnableModem = nullptr;
    QLineEdit* PhoneNoEdit = nullptr;
    // gpsd's host:port for a site that moves; empty for a fixed position.
    QLineEdit* GpsdEdit = nullptr;
    QCheckBox* EnableIP = nullptr;
    QRadioButton* IPAddressButton = nullptr;
    QRadioButton* URLButton = nullptr;
    QLineEdit* IPAddrEdit = nullptr;
    QLineEdit* URLEdit = nullptr;
    controls::TNumEdit* PortEdit = nullptr;
    QLabel* PortLabel = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* NewBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;

public slots:
    void SiteTabControlChange(int index);
    void SiteTabControlMouseDown();
    void RXTypeRadClick(int item);
    void EnableClick(bool on);
    void DFAddressChange(int item);
    void RXAddressChange(int item);
    void LatitudeChange();  // direction box change, or leaving a latitude box
    void LongitudeChange(); // the same for longitude
    void ColorBoxChange(int item);
    void LineWidthBoxChange(int item);
    void SiteDimBoxChange(int item);
    void EnableModemClick(bool on);
    void EnableIPClick(bool on);
    void IPAddressButtonClick();
    void URLButtonClick();
    void URLEditExit();
    void IPAddrEditExit();
    void OkBtnClick();
    void NewBtnClick();
    void DeleteBtnClick();

public:
    // Checks the shown tab and applies it to its site; false (with the message shown and the
    // box focused) when a check fails, and then nothing is applied.
    bool CheckAndApplyTab();

    // Escape closes the editor the way its close button does.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowTab(int index);
    void ShowCoordinates(const geo::TLocation& where);
    void FillAddressLists();
    void ApplyReceiverRules();
    bool ApplyCoordinate(bool latitude);
    void ShowIPControls();
    void KeepContentsInView();
    // Selects the colour in the colour box, adding an entry for one outside the table.
    void ShowColour(sites::TColor colour);
    sites::TColor ColourOfItem(int item) const;
    sites::TSite* SiteAt(int index) const;
    QWidget* FocusFor(siteedit::TabFocus focus) const;
    void Refocus(QWidget* box);

    sites::TSites* sites_ = nullptr;
    std::vector<sites::TSite*> tabs_;
    std::set<sites::TSite*> edited_;
    int shownIndex_ = -1;
    bool decimalMinutes_ = false;
    bool filling_ = false;
    bool refocusing_ = false;
    std::uint8_t shownDF_ = 1;
    std::uint8_t shownRX_ = 0;
    bool closing_ = false;
    int lastTabPressIndex_ = -1; // the tab under the last left press, for renaming
};

} // namespace dialogs
