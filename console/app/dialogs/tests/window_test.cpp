// The dialogs as the console's window opens them, against simulated units on the console's
// serial line: a site made and edited in the site editor is contacted when the editor closes
// and is there again after a restart; a virtual site placed from the map's pop-up takes part
// in the fix and keeps its position across a restart.
#include "lines.h" // first: the simulator's headers before Qt's keywords

#include "azimarkform.h"
#include "dfdialog.h"
#include "siteeditor.h"

#include "platform/inifile.h"
#include "platform/programhome.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using azimark::TAzimarkForm;
using testsupport::waitUntil;

class WindowDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        home_ = std::make_unique<platform::ScopedProgramHome>(dir_.path());
        line_ = std::make_unique<polltest::SimLine>(
            std::vector<polltest::UnitOnLine>{{1, "4.23"}, {2, "4.10"}});
        ASSERT_TRUE(line_->ok());
        const std::string demo = DF_DEMO_MAP;
        QFile f(dir_.filePath("Azimark.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(
            "[SITES]\r\nNUMSITE=1\r\nNAME1=North\r\nDFADDR1=01\r\nRCVADDR1=0\r\nLATITUDE1=" +
            geo::TLatitude::fromDegrees(47.79).ToText() +
            "\r\nLONGITUDE1=" + geo::TLongitude::fromDegrees(-122.29).ToText() +
            "\r\n[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" + demo + "\r\n"));
    }
    void TearDown() override {
        if (form_)
            form_->Engine().ClosePort();
        form_.reset();
        home_.reset();
    }
    TAzimarkForm& open() {
        form_ = std::make_unique<TAzimarkForm>();
        // The console's line is the simulator's.
        form_->Engine().PollCom.Port = line_->path();
        form_->resize(900, 700);
        form_->show();
        return *form_;
    }
    void restart() {
        form_->close();
        form_->Engine().ClosePort();
        form_.reset();
        open();
    }
    bool drained() {
        return waitUntil([&] { return form_->Engine().PollCom.Queue.Idle(); }, 5000);
    }
    QAction* action(const char* name) { return form_->findChild<QAction*>(name); }
    void press(QPoint at) {
        QMouseEvent e(QEvent::MouseButtonPress, at, form_->MapView().Map()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, {});
        form_->MapImageMouseDown(&e);
    }
    QPoint screenOf(double lat, double lon) {
        int x = 0, y = 0;
        form_->MapView().Map()->Transform().MapToScreen(geo::TLocation::fromDegrees(lat, lon), x,
                                                        y);
        return {x, y};
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::ScopedProgramHome> home_;
    testsupport::ScriptedResponder prompts_;
    std::unique_ptr<polltest::SimLine> line_;
    std::unique_ptr<TAzimarkForm> form_;
};

TEST_F(WindowDialogs, ANewSiteIsContactedWhenTheEditorClosesAndSurvivesARestart) {
    TAzimarkForm& form = open();
    ASSERT_TRUE(drained());
    ASSERT_TRUE(action("SiteEditor")->isEnabled());
    action("SiteEditor")->trigger();
    dialogs::TSiteEditor& editor = form.SiteEditorForm();
    ASSERT_TRUE(editor.isVisible());

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<dialogs::TNameEditDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->Name->setText("Ridge");
        dlg->accept();
    });
    editor.NewBtn->click();
    ASSERT_TRUE(form.PickMode);
    ASSERT_EQ(form.Sites().GetSiteCount(), 2);
    sites::TSite* ridge = form.Sites().Sites()[1].get();
    EXPECT_EQ(ridge->DFAddress(), 2);
    // Placed where the map is clicked.
    press(screenOf(47.78, -122.28));
    EXPECT_FALSE(form.PickMode);
    EXPECT_NEAR(ridge->Location().Latitude.ToDegrees(), 47.78, 0.005);
    editor.LineWidthBox->setCurrentIndex(4); // width 5, applied on closing

    editor.OkBtn->click();
    EXPECT_FALSE(editor.isVisible());
    // The first contact for the edited sites: the new unit's firmware comes back.
    ASSERT_TRUE(waitUntil([&] { return ridge->SWVersion() == "4.10"; }, 5000));
    EXPECT_EQ(ridge->LineWidth(), 5);

    restart();
    ASSERT_EQ(form_->Sites().GetSiteCount(), 2);
    const sites::TSite& again = *form_->Sites().Sites()[1];
    EXPECT_EQ(again.Name(), "Ridge");
    EXPECT_EQ(again.DFAddress(), 2);
    EXPECT_EQ(again.LineWidth(), 5);
    EXPECT_NEAR(again.Location().Latitude.ToDegrees(), 47.78, 0.005);
    ASSERT_TRUE(drained());
}

TEST_F(WindowDialogs, EscapeInTheSiteEditorEndsEditingAsClosingItDoes) {
    TAzimarkForm& form = open();
    ASSERT_TRUE(drained());
    auto* run = form.findChild<QToolButton*>(QStringLiteral("RunBtn"));
    auto* hold = form.findChild<QToolButton*>(QStringLiteral("HoldBtn"));
    ASSERT_TRUE(run && hold);
    action("SiteEditor")->trigger();
    dialogs::TSiteEditor& editor = form.SiteEditorForm();
    ASSERT_TRUE(editor.isVisible());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_FALSE(hold->isEnabled());
    editor.LineWidthBox->setCurrentIndex(4); // width 5, applied on closing

    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(run->isEnabled());
    EXPECT_TRUE(hold->isEnabled());
    EXPECT_EQ(form.Sites().Sites()[0]->LineWidth(), 5);
    ASSERT_TRUE(drained());
}

TEST_F(WindowDialogs, AVirtualSiteFromThePopUpMovesTheFix) {
    TAzimarkForm& form = open();
    ASSERT_TRUE(drained());
    action("EstimatedPosition1")->trigger();
    sites::TSite& north = *form.Sites().Sites()[0];
    form.Sites().SetBearing(north, 180, 5);

    const QPoint where = screenOf(47.55, -122.75);
    form.MapPopupPopup(where);
    EXPECT_TRUE(action("AddVirtualSite1")->isVisible());
    form.findChild<QMenu*>("MapPopup")->close();
    action("AddVirtualSite1")->trigger();
    ASSERT_EQ(form.Sites().VirtualSites().size(), 1u);
    ASSERT_TRUE(form.VirtualBearingEdit->isVisible());
    EXPECT_EQ(form.VirtualBearingEdit->text(), "0");
    // Zooming with the box open takes the box along with its site.
    action("ZoomIn")->trigger();
    EXPECT_EQ(form.VirtualBearingEdit->pos(), form.Sites().VirtualSites()[0]->EditPosition());
    action("ZoomOut")->trigger();
    EXPECT_EQ(form.VirtualBearingEdit->pos(), form.Sites().VirtualSites()[0]->EditPosition());
    form.VirtualBearingEdit->selectAll();
    QTest::keyClicks(form.VirtualBearingEdit, "99");
    QTest::keyClick(form.VirtualBearingEdit, Qt::Key_Return);
    EXPECT_FALSE(form.VirtualBearingEdit->isVisible());
    ASSERT_TRUE(form.Sites().PosEst().Valid);
    const geo::TMapTransform& map = form.MapView().Map()->Transform();
    const auto fix = [&] {
        return map.ScreenToMap(QPoint(form.Sites().PosEst().X, form.Sites().PosEst().Y));
    };
    const double lat99 = fix().Latitude.ToDegrees();

    // "Set Bearing" over the virtual site.
    const sites::TVirtualSite& v = *form.Sites().VirtualSites()[0];
    const QPoint on(v.ScreenX(), v.ScreenY());
    form.MapPopupPopup(on);
    EXPECT_TRUE(action("EditBearing1")->isVisible());
    EXPECT_FALSE(action("AddVirtualSite1")->isVisible());
    form.findChild<QMenu*>("MapPopup")->close();
    action("EditBearing1")->trigger();
    EXPECT_EQ(form.VirtualBearingEdit->text(), "99");
    form.VirtualBearingEdit->selectAll();
    QTest::keyClicks(form.VirtualBearingEdit, "80");
    QTest::keyClick(form.VirtualBearingEdit, Qt::Key_Return);
    EXPECT_GT(fix().Latitude.ToDegrees(), lat99 + 0.05);

    // Kept by position only.
    restart();
    ASSERT_EQ(form_->Sites().VirtualSites().size(), 1u);
    const sites::TVirtualSite& back = *form_->Sites().VirtualSites()[0];
    EXPECT_EQ(back.Bearing(), -1);
    EXPECT_NEAR(back.Location().Latitude.ToDegrees(), 47.55, 0.005);
    // Selected from the pop-up, then a left click elsewhere: it is left, and Delete removes
    // nothing.
    form_->MapPopupPopup(QPoint(back.ScreenX(), back.ScreenY()));
    form_->findChild<QMenu*>("MapPopup")->close();
    ASSERT_EQ(form_->Sites().SelectedVirtualSite(), &back);
    const QPointF away(back.ScreenX() + 150, back.ScreenY() + 150);
    QMouseEvent press(QEvent::MouseButtonPress, away, away, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    form_->MapImageMouseDown(&press);
    EXPECT_EQ(form_->Sites().SelectedVirtualSite(), nullptr);
    QTest::keyClick(form_.get(), Qt::Key_Delete);
    ASSERT_EQ(form_->Sites().VirtualSites().size(), 1u);
    // The Delete key removes the selected one.
    form_->MapPopupPopup(QPoint(back.ScreenX(), back.ScreenY()));
    form_->findChild<QMenu*>("MapPopup")->close();
    QTest::keyClick(form_.get(), Qt::Key_Delete);
    EXPECT_TRUE(form_->Sites().VirtualSites().empty());
    ASSERT_TRUE(drained());
}

TEST_F(WindowDialogs, DFSettingsOpensTheLineForTheDialogAndClosesItAfter) {
    TAzimarkForm& form = open();
    ASSERT_TRUE(drained());
    ASSERT_TRUE(action("DFSettings1")->isEnabled());
    bool shown = false;
    form.RunDFDialog = [&](dialogs::TDFDialog& dlg) {
        shown = true;
        EXPECT_TRUE(form.Engine().PollCom.Connected());
        ASSERT_EQ(dlg.DFTabCtrl->count(), 1);
        ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000));
        // "300" sweeps: shown back by the unit after the change.
        dlg.SweepRateGroup->button(3)->click();
        ASSERT_TRUE(waitUntil([&] { return !dlg.Quiet(); }, 3000));
        EXPECT_TRUE(dlg.SweepRateGroup->button(3)->isChecked());
    };
    action("DFSettings1")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form.Engine().PollCom.Connected());
    EXPECT_EQ(form.Sites().DFDialog, nullptr);
}

} // namespace
