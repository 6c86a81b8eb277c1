// The site editor through its form: the address lists it offers, the receiver rules, the
// position and address checks, the checks on leaving a tab, New / Delete / rename, and an
// edited site list written to the console's settings file and read back as at a restart.
#include "siteeditor.h"

#include "platform/inifile.h"
#include "qtwait.h"
#include "scriptedresponder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using dialogs::TNameEditDlg;
using dialogs::TSiteEditor;
using sites::TSite;
using Answer = platform::Answer;

geo::TMapTransform DemoMap() {
    geo::TMapTransform m;
    m.SetSize(1013, 1000);
    m.SetMapCoordinates({-123.0, 47.0, -121.5, 48.0});
    m.CalcTransformParms();
    return m;
}

// Answers the next name dialog with this name (nothing: Cancel).
void AnswerNameDialog(std::optional<QString> name, QString* proposed = nullptr) {
    QTimer::singleShot(0, [name, proposed] {
        auto* dlg = qobject_cast<TNameEditDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        if (proposed)
            *proposed = dlg->Name->selectedText();
        if (name) {
            dlg->Name->setText(*name);
            dlg->accept();
        } else {
            dlg->reject();
        }
    });
}

// The mouse as the window system delivers it to the editor's window: a double-click is a press,
// a release and a second press within the double-click time (which widgets receive as a
// double-click event); two clicks are spaced wider than that.
void DoubleClick(QWidget* w, QPoint at) {
    QTest::mouseDClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), at));
}
void Click(QWidget* w, QPoint at) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), at));
}

// Closes every name dialog that opens while it lives, and counts them.
class NoNameDialog {
public:
    NoNameDialog() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dlg = qobject_cast<TNameEditDlg*>(QApplication::activeModalWidget())) {
                ++opened;
                dlg->reject();
            }
        });
        timer_.start();
    }
    int opened = 0;

private:
    QTimer timer_;
};

QStringList Items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QStringList Hex(int from, int to) {
    QStringList out;
    for (int a = from; a <= to; ++a)
        out << QStringLiteral("%1").arg(a, 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

class SiteEditor : public ::testing::Test {
protected:
    void SetUp() override {
        sites_.SetMap(&map_);
        for (int i = 1; i <= 3; ++i) {
            auto s = std::make_unique<TSite>(geo::TLocation::fromDegrees(47.5, -122.0 - 0.1 * i));
            s->SetName("Site" + std::to_string(i));
            s->SetDFAddress(static_cast<std::uint8_t>(i));
            s->SetRXAddress(static_cast<std::uint8_t>(0x20 + i));
            site_[i] = &sites_.AddSite(std::move(s));
        }
        editor_.OnEditingEnded = [this](const std::vector<TSite*>& e) { ended_.push_back(e); };
        editor_.Load(sites_);
    }
    void leaveBox(controls::TNumEdit* box, const QString& text, bool latitude = true) {
        box->setText(text);
        latitude ? editor_.LatitudeChange() : editor_.LongitudeChange();
    }

    testsupport::ScriptedResponder prompts_;
    geo::TMapTransform map_ = DemoMap();
    sites::TSites sites_;
    TSite* site_[4] = {};
    TSiteEditor editor_;
    std::vector<std::vector<TSite*>> ended_;
};

TEST_F(SiteEditor, AddressListsAndReceiverRules) {
    editor_.SiteTabControl->setCurrentIndex(1);
    ASSERT_EQ(editor_.ShownSite(), site_[2]);
    EXPECT_EQ(Items(editor_.DFAddress), QStringList{"02"} + Hex(4, 0x20) + Hex(0x24, 0x7F));
    EXPECT_EQ(Items(editor_.RXAddress),
              QStringList{"None"} + Hex(4, 0x20) + QStringList{"22"} + Hex(0x24, 0x7F));
    EXPECT_EQ(editor_.DFAddress->currentText(), "02");
    EXPECT_EQ(editor_.RXAddress->currentText(), "22");

    // DF 05 with "AOR 5000": the receiver answers on 25.
    editor_.DFAddress->setCurrentIndex(editor_.DFAddress->findText("05"));
    editor_.DFAddressChange(editor_.DFAddress->currentIndex());
    editor_.RXTypeGroup->button(sites::rxAOR5000)->click();
    EXPECT_EQ(site_[2]->RXAddress(), 0x25);
    EXPECT_EQ(site_[2]->RXType(), sites::rxAOR5000);
    EXPECT_TRUE(editor_.RXAddress->isHidden());
    editor_.RXTypeGroup->button(sites::rxNone)->click();
    EXPECT_EQ(site_[2]->RXAddress(), 0);
    EXPECT_EQ(Items(editor_.DFAddress).count("22"), 1); // back in the DF list

    // Firmware 4.10: only "None" and "ICOM", and ICOM it is.
    site_[3]->SetSWVersion("4.10");
    site_[3]->SetRXType(sites::rxAOR8600);
    editor_.SiteTabControl->setCurrentIndex(2);
    EXPECT_TRUE(editor_.RXTypeGroup->button(sites::rxAOR5000)->isHidden());
    EXPECT_TRUE(editor_.RXTypeGroup->button(sites::rxAOR8600)->isHidden());
    EXPECT_TRUE(editor_.RXTypeGroup->button(sites::rxICOM)->isChecked());
    EXPECT_EQ(site_[3]->RXType(), sites::rxICOM);
}

TEST_F(SiteEditor, PositionEntry) {
    const struct {
        controls::TNumEdit* TSiteEditor::*box;
        bool latitude;
        const char* text;
        const char* message; // nullptr: accepted
    } cases[] = {
        {&TSiteEditor::LatDegEdit, true, "90", nullptr},
        {&TSiteEditor::LatDegEdit, true, "91", "Entered latitude is greater than 90 degrees."},
        {&TSiteEditor::LongDegEdit, false, "181", "Entered longitude is greater than 180 degrees."},
        {&TSiteEditor::LatMinEdit, true, "60", "Entered minute value is greater than 60 minutes."},
        {&TSiteEditor::LatSecEdit, true, "60", "Entered second value is greater than 60 seconds."},
        {&TSiteEditor::LongSecEdit, false, "59.9", nullptr},
    };
    const geo::TLocation start = site_[1]->Location();
    for (const auto& c : cases) {
        // Each entry starts from the site's own position in the boxes.
        editor_.ShowLocation(start);
        const geo::TLocation before = site_[1]->Location();
        if (c.message)
            prompts_.expect("Latitude Error", c.message, Answer::Ok);
        leaveBox(editor_.*c.box, c.text, c.latitude);
        EXPECT_TRUE(prompts_.verifyDone()) << c.text;
        if (c.message) {
            EXPECT_EQ(site_[1]->Location().Latitude.ToDegrees(), before.Latitude.ToDegrees());
            EXPECT_EQ(site_[1]->Location().Longitude.ToDegrees(), before.Longitude.ToDegrees());
        }
    }
    EXPECT_NEAR(site_[1]->Location().Longitude.Seconds, 59.9, 1e-9);
    editor_.ShowLocation(start);
    leaveBox(editor_.LatDegEdit, "90");
    EXPECT_EQ(site_[1]->Location().Latitude.Degrees, 90);

    // Decimal minutes: the fraction becomes seconds.
    editor_.SetDisplayChoice(true);
    EXPECT_TRUE(editor_.LatSecEdit->isHidden());
    editor_.LatDegEdit->setText("47");
    leaveBox(editor_.LatMinEdit, "30.5");
    EXPECT_NEAR(site_[1]->Location().Latitude.ToDegrees(), 47.0 + 30.5 / 60, 1e-9);
    editor_.ShowLocation(site_[1]->Location());
    EXPECT_EQ(editor_.LatMinEdit->text(), "30.500");
    EXPECT_EQ(editor_.LatDegEdit->text(), "47");
}

TEST_F(SiteEditor, LeavingAPositionBoxByKeyboardChecksIt) {
    editor_.show();
    QApplication::setActiveWindow(&editor_);
    editor_.LatDegEdit->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return editor_.LatDegEdit->hasFocus(); }, 1000));
    editor_.LatDegEdit->selectAll();
    QTest::keyClicks(editor_.LatDegEdit, "91");
    prompts_.expect("Latitude Error", "Entered latitude is greater than 90 degrees.", Answer::Ok);
    QTest::keyClick(editor_.LatDegEdit, Qt::Key_Tab);
    EXPECT_TRUE(prompts_.verifyDone());
    // Raised from the editor, over the editor: over the console it would open behind it.
    EXPECT_EQ(prompts_.seen().back().owner, &editor_);
    EXPECT_TRUE(editor_.LatDegEdit->hasFocus());
    EXPECT_EQ(editor_.LatDegEdit->selectedText(), "91");
    EXPECT_NEAR(site_[1]->Location().Latitude.ToDegrees(), 47.5, 1e-9);

    // The same for the dotted address: one message, and the box has the focus again.
    editor_.ShowLocation(site_[1]->Location());
    editor_.EnableIP->click();
    editor_.IPAddrEdit->setFocus();
    editor_.IPAddrEdit->setText("1.2.3");
    prompts_.expect("Bad IP Address", "Entered IP address is not a valid address", Answer::Ok);
    QTest::keyClick(editor_.IPAddrEdit, Qt::Key_Tab);
    testsupport::pumpFor(20);
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_TRUE(editor_.IPAddrEdit->hasFocus());
    site_[1]->SetNetworkEnabled(false);
}

TEST_F(SiteEditor, DottedAddressBox) {
    editor_.EnableIP->click();
    ASSERT_TRUE(editor_.IPAddrEdit->isVisibleTo(&editor_));
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"192.168.1.256", false}, {"10.0.0.1", true}, {"1.2.3", false}};
    for (const auto& c : cases) {
        editor_.IPAddrEdit->setText(c.text);
        if (!c.ok)
            prompts_.expect("Bad IP Address", "Entered IP address is not a valid address",
                            Answer::Ok);
        editor_.IPAddrEditExit();
        EXPECT_TRUE(prompts_.verifyDone()) << c.text;
    }
    // A letter is refused with a warning and not entered.
    editor_.IPAddrEdit->setText("10");
    prompts_.expect("Data Entry Error", "You must enter only numbers in this box", Answer::Ok);
    QTest::keyClick(editor_.IPAddrEdit, Qt::Key_A);
    QTest::keyClick(editor_.IPAddrEdit, Qt::Key_Period);
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_EQ(editor_.IPAddrEdit->text(), "10.");
    EXPECT_EQ(prompts_.seen().back().icon, platform::Icon::Warning);
    // The space bar is one of the keys below the digits: it goes in without a word, and the
    // address it leaves is refused when the box is left.
    QTest::keyClick(editor_.IPAddrEdit, Qt::Key_Space);
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_EQ(editor_.IPAddrEdit->text(), "10. ");
    QTest::keyClicks(editor_.IPAddrEdit, "0.0.1");
    prompts_.expect("Bad IP Address", "Entered IP address is not a valid address", Answer::Ok);
    editor_.IPAddrEditExit();
    EXPECT_TRUE(prompts_.verifyDone());
    site_[1]->SetNetworkEnabled(false);
}

// A colour outside the twelve (olive, written by another tool or by hand) is shown as an entry
// of its own and kept through viewing the tab and closing; the next site shows the twelve only,
// and a colour chosen from them replaces it.
TEST_F(SiteEditor, ColourOutsideTheTableIsKept) {
    constexpr sites::TColor kOlive = 0x008080;
    site_[1]->SetColour(kOlive);
    site_[2]->SetColour(0x800080); // Purple
    editor_.Load(sites_);
    ASSERT_EQ(editor_.ColorBox->count(), 13);
    EXPECT_EQ(editor_.ColorBox->currentIndex(), 12);
    editor_.SiteTabControl->setCurrentIndex(1);
    EXPECT_EQ(site_[1]->Colour(), kOlive);
    EXPECT_EQ(editor_.ColorBox->count(), 12);
    EXPECT_EQ(editor_.ColorBox->currentText(), "Purple");
    editor_.SiteTabControl->setCurrentIndex(0);
    EXPECT_TRUE(editor_.CheckAndApplyTab());
    EXPECT_EQ(site_[1]->Colour(), kOlive);

    editor_.ColorBox->setCurrentIndex(2);
    editor_.ColorBoxChange(2);
    EXPECT_EQ(site_[1]->Colour(), 0xFF0000u); // Blue
    EXPECT_TRUE(editor_.CheckAndApplyTab());
    EXPECT_EQ(site_[1]->Colour(), 0xFF0000u);
}

TEST_F(SiteEditor, LeavingATabChecksFirstAndAppliesNothingWhenRefused) {
    editor_.ShowSite(site_[1]);
    editor_.EnableIP->click();
    editor_.IPAddrEdit->setText("10.0.0.1");
    editor_.PortEdit->clear();
    editor_.ColorBox->setCurrentIndex(1); // Red, applied only on leaving
    editor_.EnableModem->click();
    prompts_.expect("IP Address Error", "You must enter an IP port number.", Answer::Ok);
    editor_.SiteTabControl->setCurrentIndex(1);
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_EQ(editor_.SiteTabControl->currentIndex(), 0);
    EXPECT_EQ(site_[1]->Colour(), sites::kBlack);
    EXPECT_NE(site_[1]->IPAddress(), "10.0.0.1");

    editor_.PortEdit->setText("1030");
    prompts_.expect("Modem Setup Error", "You must enter an Phone Number.", Answer::Ok);
    editor_.SiteTabControl->setCurrentIndex(1);
    EXPECT_TRUE(prompts_.verifyDone());
    editor_.PhoneNoEdit->setText("5551234");
    editor_.SiteTabControl->setCurrentIndex(1);
    EXPECT_EQ(editor_.ShownSite(), site_[2]);
    EXPECT_EQ(site_[1]->Colour(), 0x0000FFu);
    EXPECT_EQ(site_[1]->IPAddress(), "10.0.0.1");
    EXPECT_EQ(site_[1]->IPPort(), "1030");
    EXPECT_TRUE(site_[1]->IPEnabled());
    EXPECT_EQ(site_[1]->PhoneNumber(), "5551234");
    site_[1]->SetNetworkEnabled(false);
}

TEST_F(SiteEditor, GpsFieldMakesASiteThatMovesAndEmptyMakesItFixedAgain) {
    editor_.ShowSite(site_[1]);
    EXPECT_EQ(editor_.GpsdEdit->text(), "");
    editor_.GpsdEdit->setText("gps.local");
    prompts_.expect("GPS Error",
                    "Enter gpsd's address as host:port (for example localhost:2947), or leave it "
                    "empty for a fixed position.",
                    Answer::Ok);
    editor_.SiteTabControl->setCurrentIndex(1);
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_EQ(editor_.SiteTabControl->currentIndex(), 0);
    EXPECT_EQ(site_[1]->Gpsd(), "");

    editor_.GpsdEdit->setText("127.0.0.1:1");
    editor_.SiteTabControl->setCurrentIndex(1);
    EXPECT_EQ(site_[1]->Gpsd(), "127.0.0.1:1");
    EXPECT_NE(site_[1]->GpsState(), sites::TGpsState::Off); // the feed runs
    EXPECT_EQ(editor_.GpsdEdit->text(), site_[2]->Gpsd().c_str());
    editor_.ShowSite(site_[1]);
    EXPECT_EQ(editor_.GpsdEdit->text(), "127.0.0.1:1");
    editor_.GpsdEdit->clear();
    editor_.SiteTabControl->setCurrentIndex(1);
    EXPECT_EQ(site_[1]->Gpsd(), "");
    EXPECT_EQ(site_[1]->GpsState(), sites::TGpsState::Off);
}

TEST_F(SiteEditor, EscapeClosesAsTheCloseButtonDoes) {
    editor_.show();
    // A tab that fails its checks keeps the editor open.
    editor_.EnableIP->click();
    editor_.IPAddrEdit->setText("10.0.0.1");
    editor_.PortEdit->clear();
    prompts_.expect("IP Address Error", "You must enter an IP port number.", Answer::Ok);
    QTest::keyClick(&editor_, Qt::Key_Escape);
    EXPECT_TRUE(prompts_.verifyDone());
    EXPECT_TRUE(editor_.isVisible());
    EXPECT_TRUE(ended_.empty());

    // Otherwise the tab is applied and the main window hears that editing has ended.
    editor_.PortEdit->setText("1030");
    editor_.ColorBox->setCurrentIndex(1); // Red, applied only on leaving the tab
    QTest::keyClick(&editor_, Qt::Key_Escape);
    EXPECT_FALSE(editor_.isVisible());
    EXPECT_EQ(site_[1]->Colour(), 0x0000FFu);
    EXPECT_EQ(site_[1]->IPPort(), "1030");
    ASSERT_EQ(ended_.size(), 1u);
    EXPECT_EQ(ended_[0], (std::vector<TSite*>{site_[1]}));
    site_[1]->SetNetworkEnabled(false);
}

TEST_F(SiteEditor, DoubleClickingATabRenamesIt) {
    editor_.show();
    const QPoint second = editor_.SiteTabControl->tabRect(1).center();
    {
        // Two clicks wider apart than the double-click time choose the tab and rename nothing.
        NoNameDialog none;
        Click(editor_.SiteTabControl, second);
        Click(editor_.SiteTabControl, second);
        testsupport::pumpFor(20);
        EXPECT_EQ(none.opened, 0);
    }
    EXPECT_EQ(editor_.ShownSite(), site_[2]);
    EXPECT_EQ(site_[2]->Name(), "Site2");

    // A double-click on a tab not shown shows it with the first press and renames it with the
    // second; the dialog proposes the tab's name.
    QString proposed;
    AnswerNameDialog(QStringLiteral("Harbour"), &proposed);
    DoubleClick(editor_.SiteTabControl, editor_.SiteTabControl->tabRect(2).center());
    EXPECT_EQ(proposed, "Site3");
    EXPECT_EQ(editor_.ShownSite(), site_[3]);
    EXPECT_EQ(site_[3]->Name(), "Harbour");
    EXPECT_EQ(editor_.SiteTabControl->tabText(2), "Harbour");
    // Cancel keeps the name.
    AnswerNameDialog(std::nullopt);
    DoubleClick(editor_.SiteTabControl, editor_.SiteTabControl->tabRect(2).center());
    EXPECT_EQ(site_[3]->Name(), "Harbour");
}

TEST_F(SiteEditor, OpeningAndClosingKeepsTheAddresses) {
    const struct {
        std::uint8_t df, rx;
        int rxType;
        const char* shown; // the receiver box's text
    } cases[] = {
        {0x60, 0x80, sites::rxAOR5000, "80"}, // an AOR receiver behind a high DF address
        {0x7F, 0x9F, sites::rxAOR8600, "9F"}, {0x10, 0xFF, sites::rxICOM, "FF"},
        {0x11, 0x11, sites::rxICOM, "11"}, // a file that gives both the same address
        {0x12, 0x00, sites::rxNone, "None"},
    };
    for (const auto& c : cases) {
        site_[1]->SetDFAddress(c.df);
        site_[1]->SetRXAddress(c.rx);
        site_[1]->SetRXType(c.rxType);
        editor_.Load(sites_);
        editor_.show();
        EXPECT_EQ(editor_.RXAddress->currentText(), c.shown) << c.shown;
        EXPECT_EQ(editor_.DFAddress->currentData().toUInt(), c.df) << c.shown;
        // Leaving the tab and closing apply what the boxes show.
        editor_.SiteTabControl->setCurrentIndex(1);
        editor_.SiteTabControl->setCurrentIndex(0);
        editor_.OkBtn->click();
        EXPECT_FALSE(editor_.isVisible());
        EXPECT_EQ(site_[1]->DFAddress(), c.df) << c.shown;
        EXPECT_EQ(site_[1]->RXAddress(), c.rx) << c.shown;
        EXPECT_EQ(site_[1]->RXType(), c.rxType) << c.shown;
    }
}

TEST_F(SiteEditor, NamesAreWindows1252Text) {
    // The collection keeps names as Windows-1252 bytes, as the settings file holds them.
    site_[1]->SetName("Caf\xE9");
    editor_.Load(sites_);
    EXPECT_EQ(editor_.SiteTabControl->tabText(0), QString::fromUtf8("Caf\u00e9"));

    editor_.show();
    AnswerNameDialog(QString::fromUtf8("Z\u00fcrich \u20ac"));
    DoubleClick(editor_.SiteTabControl, editor_.SiteTabControl->tabRect(0).center());
    EXPECT_EQ(site_[1]->Name(), "Z\xFCrich \x80");

    AnswerNameDialog(QString::fromUtf8("Stra\u00dfe"));
    editor_.NewBtn->click();
    ASSERT_EQ(sites_.GetSiteCount(), 4);
    EXPECT_EQ(sites_.Sites().back()->Name(), "Stra\xDF"
                                             "e");
    EXPECT_EQ(editor_.SiteTabControl->tabText(3), QString::fromUtf8("Stra\u00dfe"));
}

TEST_F(SiteEditor, EditedListSurvivesARestart) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("Azimark.INI").toStdString();
    int placing = 0;
    editor_.OnPlaceSite = [&](TSite&) { ++placing; };

    // New: the name proposed, the site in the middle of the map, placing mode on.
    QString proposed;
    AnswerNameDialog(QStringLiteral("Ridge"), &proposed);
    editor_.NewBtn->click();
    EXPECT_EQ(proposed, "Site 4");
    ASSERT_EQ(sites_.GetSiteCount(), 4);
    TSite* ridge = sites_.Sites().back().get();
    EXPECT_EQ(ridge->Name(), "Ridge");
    EXPECT_NEAR(ridge->Location().Latitude.ToDegrees(), 47.5, 1e-6);
    EXPECT_NEAR(ridge->Location().Longitude.ToDegrees(), -122.25, 1e-6);
    EXPECT_EQ(ridge->DFAddress(), 4); // the first free one
    EXPECT_EQ(placing, 1);
    EXPECT_EQ(editor_.SiteTabControl->tabText(3), "Ridge");
    // A cancelled name adds nothing.
    AnswerNameDialog(std::nullopt);
    editor_.NewBtn->click();
    EXPECT_EQ(sites_.GetSiteCount(), 4);

    editor_.LineWidthBox->setCurrentIndex(4);
    editor_.LineWidthBoxChange(4); // width 5
    editor_.SiteDimBoxChange(3);   // size 20
    editor_.LatDegEdit->setText("47");
    editor_.LatMinEdit->setText("12");
    leaveBox(editor_.LatSecEdit, "30.0");

    // Rename the first site by double-clicking its tab.
    editor_.ShowSite(site_[1]);
    editor_.show();
    AnswerNameDialog(QStringLiteral("Harbour"));
    DoubleClick(editor_.SiteTabControl, editor_.SiteTabControl->tabRect(0).center());
    EXPECT_EQ(site_[1]->Name(), "Harbour");
    EXPECT_EQ(editor_.SiteTabControl->tabText(0), "Harbour");

    // Delete the second site: the tab at its place is shown.
    editor_.ShowSite(site_[2]);
    editor_.DeleteBtn->click();
    ASSERT_EQ(sites_.GetSiteCount(), 3);
    EXPECT_EQ(editor_.ShownSite(), site_[3]);

    editor_.OkBtn->click();
    ASSERT_EQ(ended_.size(), 1u);
    EXPECT_EQ(ended_[0], (std::vector<TSite*>{site_[1], site_[3], ridge}));
    {
        platform::IniFile ini(path);
        sites_.WriteSiteIni(ini);
        ASSERT_TRUE(ini.save());
    }
    sites::TSites again;
    again.ReadSiteIni(platform::IniFile(path));
    ASSERT_EQ(again.GetSiteCount(), 3);
    const TSite& a = *again.Sites()[0];
    const TSite& r = *again.Sites()[2];
    EXPECT_EQ(a.Name(), "Harbour");
    EXPECT_EQ(again.Sites()[1]->Name(), "Site3");
    EXPECT_EQ(r.Name(), "Ridge");
    EXPECT_EQ(r.LineWidth(), 5);
    EXPECT_EQ(r.MarkerSize(), 20);
    EXPECT_EQ(r.DFAddress(), 4);
    EXPECT_NEAR(r.Location().Latitude.ToDegrees(), 47 + 12 / 60.0 + 30 / 3600.0, 1e-6);
}

} // namespace
