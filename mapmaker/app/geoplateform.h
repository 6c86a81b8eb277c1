#pragma once
// Geoplate's window: import a picture, fix two points of known position by
// clicking them, save the picture with its georeference as a map file.
#include "mapmaker/georef.h"
#include "mapmaker/pictureimport.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QScrollArea;
class QToolButton;

namespace mapmaker {

class TEnterPoint;
class TMapFormatDlg;
class TPictureView;

class TForm1 : public QMainWindow {
public:
    // Runs a modal dialog; true when it ended with its OK button ("Fix",
    // "Ok"). Tests replace it to fill in the dialog as a user would.
    using DialogRunner = std::function<bool(QDialog&)>;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    void setDialogRunner(DialogRunner run) { runDialog_ = std::move(run); }
    // When pictures are read in strips and where they are kept then.
    void setImportOptions(const ImportOptions& options) { importOptions_ = options; }
    TEnterPoint& EnterPoint() { return *enterPoint_; }
    TMapFormatDlg& MapFormatDlg() { return *mapFormatDlg_; }
    TPictureView& Image1() { return *image_; }
    const std::optional<Georeference>& Georef() const { return georef_; }
    const QString& PictureFile() const { return pictureFile_; }
    const FixedPoint& Point(int n) const { return n == 1 ? point1_ : point2_; }
    bool SaveEnabled() const;

    // Handlers bound to the window's controls.
    void OpenClick();
    void SaveMap1Click();
    void Exit1Click();
    void FixPt1Click();
    void FixPt2Click();
    void FixPointMenu1Click();
    void FixPointMenu2Click();
    void ClearPointsMenuClick();
    void Seconds1Click();
    void Minutes1Click();
    void Contents1Click();
    void UsingHelp1Click();
    void About1Click();
    void Image1MouseDown(QPoint pixel);
    void Image1MouseMove(QPointF pixel);
    // Closing: asks to save an unsaved fix; false keeps the window open.
    bool FormCloseQuery();

    // Imports a picture (the step after the open dialog); false when it
    // cannot be read, which leaves the current picture and points as they are.
    bool ImportPicture(const QString& path);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FixButtonToggled(int n, bool down);
    void FixPoint(int n, QPoint pixel, const geo::TLocation& where);
    void SetSaveEnabled(bool on);
    void ShowDisplayChoice(bool minutes);
    // Save with its prompts; false when cancelled or failed.
    bool SaveMap();

    TPictureView* image_ = nullptr;
    QScrollArea* scrollBox_ = nullptr;
    QLabel* positionDisp_ = nullptr;
    QToolButton* open_ = nullptr;
    QToolButton* saveBtn_ = nullptr;
    QToolButton* fixPt1_ = nullptr;
    QToolButton* fixPt2_ = nullptr;
    QAction* saveMap1_ = nullptr;
    QAction* fixPointMenu1_ = nullptr;
    QAction* fixPointMenu2_ = nullptr;
    QAction* clearPointsMenu_ = nullptr;
    QAction* seconds1_ = nullptr;
    QAction* minutes1_ = nullptr;
    QMenu* enterPointsMenu_ = nullptr;
    TEnterPoint* enterPoint_ = nullptr;
    TMapFormatDlg* mapFormatDlg_ = nullptr;
    DialogRunner runDialog_;
    ImportOptions importOptions_;

    QString pictureFile_;
    FixedPoint point1_, point2_;
    std::optional<Georeference> georef_;
    bool closing_ = false;
};

} // namespace mapmaker
