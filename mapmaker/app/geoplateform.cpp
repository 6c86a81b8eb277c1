#include "geoplateform.h"

#include "mapformat.h"
#include "pictureview.h"
#include "pointdlg.h"

#include "platform/cp1252.h"
#include "platform/guide.h"
#include "platform/programhome.h"
#include "platform/prompts.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>

namespace mapmaker {
namespace {

const QColor kCross1 = Qt::red;
const QColor kCross2 = Qt::blue;

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Geoplate"));
    resize(800, 600);

    scrollBox_ = new QScrollArea(this);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox1"));
    image_ = new TPictureView;
    image_->setObjectName(QStringLiteral("Image1"));
    image_->onMouseDown = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            Image1MouseDown(e->position().toPoint());
    };
    image_->onMouseMove = [this](QMouseEvent* e) { Image1MouseMove(e->position()); };
    scrollBox_->setWidget(image_);
    setCentralWidget(scrollBox_);

    // Menus.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QAction* import = file->addAction(QStringLiteral("&Import"));
    import->setObjectName(QStringLiteral("Import1"));
    import->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    connect(import, &QAction::triggered, this, [this] { OpenClick(); });
    saveMap1_ = file->addAction(QStringLiteral("&Save Map"));
    saveMap1_->setObjectName(QStringLiteral("SaveMap1"));
    saveMap1_->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    connect(saveMap1_, &QAction::triggered, this, [this] { SaveMap1Click(); });
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("Exit1"));
    exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(exit, &QAction::triggered, this, [this] { Exit1Click(); });

    enterPointsMenu_ = menuBar()->addMenu(QStringLiteral("&Enter Points"));
    enterPointsMenu_->setObjectName(QStringLiteral("EnterPoints1"));
    auto* fixGroup = new QActionGroup(this);
    fixPointMenu1_ = enterPointsMenu_->addAction(QStringLiteral("Fix Point 1"));
    fixPointMenu1_->setObjectName(QStringLiteral("FixPointMenu1"));
    fixPointMenu1_->setShortcut(QKeySequence(Qt::Key_F1));
    fixPointMenu2_ = enterPointsMenu_->addAction(QStringLiteral("Fix Point2"));
    fixPointMenu2_->setObjectName(QStringLiteral("FixPointMenu2"));
    fixPointMenu2_->setShortcut(QKeySequence(Qt::Key_F2));
    for (QAction* a : {fixPointMenu1_, fixPointMenu2_}) {
        a->setCheckable(true);
        fixGroup->addAction(a);
    }
    fixGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    connect(fixPointMenu1_, &QAction::triggered, this, [this] { FixPointMenu1Click(); });
    connect(fixPointMenu2_, &QAction::triggered, this, [this] { FixPointMenu2Click(); });
    clearPointsMenu_ = enterPointsMenu_->addAction(QStringLiteral("Clear Points"));
    clearPointsMenu_->setObjectName(QStringLiteral("ClearPointsMenu"));
    clearPointsMenu_->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    connect(clearPointsMenu_, &QAction::triggered, this, [this] { ClearPointsMenuClick(); });

    QMenu* display = menuBar()->addMenu(QStringLiteral("&Display"));
    display->setObjectName(QStringLiteral("Display1"));
    auto* displayGroup = new QActionGroup(this);
    seconds1_ = display->addAction(QStringLiteral("Seconds"));
    seconds1_->setObjectName(QStringLiteral("Seconds1"));
    minutes1_ = display->addAction(QStringLiteral("Minutes"));
    minutes1_->setObjectName(QStringLiteral("Minutes1"));
    for (QAction* a : {seconds1_, minutes1_}) {
        a->setCheckable(true);
        displayGroup->addAction(a);
    }
    seconds1_->setChecked(true);
    connect(seconds1_, &QAction::triggered, this, [this] { Seconds1Click(); });
    connect(minutes1_, &QAction::triggered, this, [this] { Minutes1Click(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    QAction* contents = help->addAction(QStringLiteral("&Contents"));
    contents->setObjectName(QStringLiteral("Contents1"));
    connect(contents, &QAction::triggered, this, [this] { Contents1Click(); });
    QAction* usingHelp = help->addAction(QStringLiteral("&Using Help"));
    usingHelp->setObjectName(QStringLiteral("UsingHelp1"));
    connect(usingHelp, &QAction::triggered, this, [this] { UsingHelp1Click(); });
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("About1"));
    connect(about, &QAction::triggered, this, [this] { About1Click(); });

    // Tool bar.
    QToolBar* bar = addToolBar(QStringLiteral("Tools"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    auto button = [&](const char* name, const char* text, const char* hint) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        b->setToolTip(QLatin1String(hint));
        bar->addWidget(b);
        return b;
    };
    open_ = button("Open", "Import", "Import File");
    connect(open_, &QToolButton::clicked, this, [this] { OpenClick(); });
    saveBtn_ = button("SaveBtn", "Save", "Save Map");
    connect(saveBtn_, &QToolButton::clicked, this, [this] { SaveMap1Click(); });
    bar->addSeparator();
    fixPt1_ = button("FixPt1", "Fix 1", "Fix Point 1");
    fixPt2_ = button("FixPt2", "Fix 2", "Fix Point 2");
    for (QToolButton* b : {fixPt1_, fixPt2_})
        b->setCheckable(true);
    // One group in which at most one button is down and both may be up.
    connect(fixPt1_, &QToolButton::clicked, this, [this] { FixPt1Click(); });
    connect(fixPt2_, &QToolButton::clicked, this, [this] { FixPt2Click(); });
    bar->addSeparator();
    positionDisp_ = new QLabel(bar);
    positionDisp_->setObjectName(QStringLiteral("PositionDisp"));
    positionDisp_->setAlignment(Qt::AlignCenter);
    positionDisp_->setFrameShape(QFrame::Panel);
    positionDisp_->setFrameShadow(QFrame::Sunken);
    positionDisp_->setMinimumWidth(280);
    bar->addWidget(positionDisp_);

    enterPoint_ = new TEnterPoint(this);
    mapFormatDlg_ = new TMapFormatDlg(this);
    runDialog_ = [](QDialog& d) { return d.exec() == QDialog::Accepted; };

    // No picture yet: nothing to fix, clear or save.
    for (QToolButton* b : {fixPt1_, fixPt2_})
        b->setEnabled(false);
    for (QAction* a : {fixPointMenu1_, fixPointMenu2_, clearPointsMenu_})
        a->setEnabled(false);
    SetSaveEnabled(false);
}

TForm1::~TForm1() = default;

bool TForm1::SaveEnabled() const {
    return saveBtn_->isEnabled();
}

void TForm1::SetSaveEnabled(bool on) {
    saveBtn_->setEnabled(on);
    saveMap1_->setEnabled(on);
}

void TForm1::OpenClick() {
    if (SaveEnabled()) {
        switch (platform::ask("Save Map?", "Would you like to save the current map?",
                              platform::Buttons::YesNoCancel, platform::Icon::Question)) {
        case platform::Answer::Yes:
            if (!SaveMap())
                return;
            break;
        case platform::Answer::No:
            break;
        default:
            return;
        }
    }
    platform::FileRequest request;
    request.kind = platform::FileRequest::Kind::OpenFile;
    request.caption = QStringLiteral("Import Picture");
    request.filter = importFilter();
    request.startFolder = QDir::homePath();
    const auto picked = platform::fileChooser().choose(request);
    if (!picked)
        return;
    ImportPicture(*picked);
}

bool TForm1::ImportPicture(const QString& path) {
    QString error;
    std::optional<ImportedPicture> imported;
    {
        WaitCursor wait;
        imported = importPicture(path, &error, importOptions_);
    }
    if (!imported) {
        platform::ask("Geoplate", platform::toCp1252(error), platform::Buttons::Ok,
                      platform::Icon::Error);
        return false;
    }
    pictureFile_ = path;
    if (imported->staged)
        image_->setPicture(std::move(imported->staged));
    else
        image_->setPicture(std::move(imported->picture));
    ClearPointsMenuClick();
    clearPointsMenu_->setEnabled(true);
    if (imported->offered) {
        const auto& [a, b] = *imported->offered;
        geo::TLocation la = a.location, lb = b.location;
        la.SetDecimalMinutes(minutes1_->isChecked());
        lb.SetDecimalMinutes(minutes1_->isChecked());
        const std::string text = platform::toCp1252(imported->note) +
                                 "\n\nUse it for the two points?\nPoint 1 at the top-left pixel: " +
                                 la.Latitude.ToText() + "  " + la.Longitude.ToText() +
                                 "\nPoint 2 at the bottom-right pixel: " + lb.Latitude.ToText() +
                                 "  " + lb.Longitude.ToText();
        if (platform::ask("Georeference Found", text, platform::Buttons::YesNo,
                          platform::Icon::Question) == platform::Answer::Yes) {
            FixPoint(1, QPoint(a.column, a.row), la);
            FixPoint(2, QPoint(b.column, b.row), lb);
        }
    } else if (!imported->note.isEmpty()) {
        platform::ask("Geoplate", platform::toCp1252(imported->note), platform::Buttons::Ok,
                      platform::Icon::Information);
    }
    return true;
}

void TForm1::ClearPointsMenuClick() {
    WaitCursor wait;
    // The crosses are drawn over the picture, never into it: removing them
    // shows the picture as imported.
    image_->clearCrosses();
    for (QToolButton* b : {fixPt1_, fixPt2_}) {
        b->setEnabled(true);
        b->setChecked(false);
    }
    for (QAction* a : {fixPointMenu1_, fixPointMenu2_}) {
        a->setEnabled(true);
        a->setChecked(false);
    }
    enterPointsMenu_->setEnabled(true);
    SetSaveEnabled(false);
    georef_.reset();
    positionDisp_->clear();
    image_->unsetCursor();
}

void TForm1::FixButtonToggled(int n, bool down) {
    QToolButton* mine = n == 1 ? fixPt1_ : fixPt2_;
    QToolButton* other = n == 1 ? fixPt2_ : fixPt1_;
    mine->setChecked(down);
    if (down)
        other->setChecked(false);
    (n == 1 ? fixPointMenu1_ : fixPointMenu2_)->setChecked(down);
    if (down)
        (n == 1 ? fixPointMenu2_ : fixPointMenu1_)->setChecked(false);
    if (fixPt1_->isChecked() || fixPt2_->isChecked())
        image_->setCursor(Qt::CrossCursor);
    else
        image_->unsetCursor();
}

void TForm1::FixPt1Click() {
    FixButtonToggled(1, fixPt1_->isChecked());
}

void TForm1::FixPt2Click() {
    FixButtonToggled(2, fixPt2_->isChecked());
}

void TForm1::FixPointMenu1Click() {
    if (fixPt1_->isEnabled())
        FixButtonToggled(1, true);
}

void TForm1::FixPointMenu2Click() {
    if (fixPt2_->isEnabled())
        FixButtonToggled(2, true);
}

void TForm1::Image1MouseDown(QPoint pixel) {
    int n = 0;
    if (fixPt1_->isEnabled() && fixPt1_->isChecked())
        n = 1;
    else if (fixPt2_->isEnabled() && fixPt2_->isChecked())
        n = 2;
    if (n == 0)
        return;
    if (!runDialog_(*enterPoint_))
        return;
    FixPoint(n, pixel, enterPoint_->Location());
}

void TForm1::FixPoint(int n, QPoint pixel, const geo::TLocation& where) {
    FixedPoint& p = n == 1 ? point1_ : point2_;
    p.column = pixel.x();
    p.row = pixel.y();
    p.location = where;
    QToolButton* button = n == 1 ? fixPt1_ : fixPt2_;
    button->setChecked(false);
    button->setEnabled(false);
    QAction* item = n == 1 ? fixPointMenu1_ : fixPointMenu2_;
    item->setChecked(false);
    item->setEnabled(false);
    image_->addCross(pixel, n == 1 ? kCross1 : kCross2);
    image_->unsetCursor();
    if (fixPt1_->isEnabled() || fixPt2_->isEnabled())
        return;
    QString error;
    georef_ = georeferenceFromTwoPoints(point1_, point2_, image_->pictureSize().width(),
                                        image_->pictureSize().height(), &error);
    if (!georef_) {
        platform::ask("Geoplate", platform::toCp1252(error), platform::Buttons::Ok,
                      platform::Icon::Error);
        return;
    }
    SetSaveEnabled(true);
}

void TForm1::Image1MouseMove(QPointF pixel) {
    if (!georef_ || !georef_->readoutOn())
        return;
    positionDisp_->setText(
        platform::fromCp1252(positionText(*georef_, pixel.x(), pixel.y(), minutes1_->isChecked())));
}

void TForm1::SaveMap1Click() {
    if (SaveEnabled())
        SaveMap();
}

bool TForm1::SaveMap() {
    if (!georef_)
        return false;
    platform::FileRequest request;
    request.kind = platform::FileRequest::Kind::SaveFile;
    request.caption = QStringLiteral("Save Map");
    request.filter = QStringLiteral("Map Files (*.map)|*.map");
    request.defaultExtension = QStringLiteral("map");
    request.confirmOverwrite = true;
    const QDir maps(platform::programHome().filePath(QStringLiteral("Map")));
    request.startFolder = maps.exists() ? maps.path() : platform::programHome().path();
    request.fileName = QFileInfo(pictureFile_).completeBaseName() + QStringLiteral(".map");
    const auto picked = platform::fileChooser().choose(request);
    if (!picked)
        return false;
    const QString path = platform::withDefaultExtension(*picked, request.defaultExtension);
    // Closing the dialog by other means uses the item shown.
    runDialog_(*mapFormatDlg_);
    const geo::BitmapDepth depth =
        mapFormatDlg_->ItemIndex() == 1 ? geo::BitmapDepth::Indexed8 : geo::BitmapDepth::Rgb24;
    QString error;
    bool written;
    {
        WaitCursor wait;
        written = image_->staged()
                      ? image_->staged()->save(path, georef_->edges, depth, &error)
                      : geo::writeMapFile(path, image_->picture(), georef_->edges, depth, &error);
    }
    if (!written) {
        platform::ask("Geoplate", platform::toCp1252(error), platform::Buttons::Ok,
                      platform::Icon::Error);
        return false;
    }
    SetSaveEnabled(false);
    return true;
}

void TForm1::ShowDisplayChoice(bool minutes) {
    point1_.location.SetDecimalMinutes(minutes);
    point2_.location.SetDecimalMinutes(minutes);
    (minutes ? minutes1_ : seconds1_)->setChecked(true);
    enterPoint_->SetMinutesLayout(minutes);
}

void TForm1::Seconds1Click() {
    ShowDisplayChoice(false);
}

void TForm1::Minutes1Click() {
    ShowDisplayChoice(true);
}

void TForm1::Contents1Click() {
    platform::openGuidePage(QStringLiteral("geoplate.html"));
}

void TForm1::UsingHelp1Click() {
    platform::openGuidePage(QStringLiteral("index.html"));
}

void TForm1::About1Click() {
    platform::ask(
        "About Geoplate",
        "Geoplate " + QApplication::applicationVersion().toStdString() +
            "\nMap maker of the DF suite: turns a picture into a map file by fixing two "
            "points of known position.\nPictures with a georeference are read with GDAL " +
            gdalVersion().toStdString() + ".",
        platform::Buttons::Ok, platform::Icon::Information);
}

void TForm1::Exit1Click() {
    close();
}

bool TForm1::FormCloseQuery() {
    if (!SaveEnabled())
        return true;
    switch (platform::ask("Save Map?", "Would you like to save the current map?",
                          platform::Buttons::YesNoCancel, platform::Icon::Question)) {
    case platform::Answer::Yes:
        return SaveMap();
    case platform::Answer::No:
        return true;
    default:
        return false;
    }
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

} // namespace mapmaker
