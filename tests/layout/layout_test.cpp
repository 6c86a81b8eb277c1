// Every window the console, the unit console and the modem setup tool open, at the size they
// open at with the default font: each label, button, box text, tab, table header, group title
// and window title is shown whole, and what sits in a group box stays inside its frame.
#include "aboutbox.h"
#include "azimarkform.h"
#include "channelform.h"
#include "dfdialog.h"
#include "filemanagerdlg.h"
#include "freqselectform.h"
#include "optionsdlg.h"
#include "password2.h"
#include "playbackform.h"
#include "scandialog.h"
#include "siteeditor.h"
#include "viewcomm.h"

#include "../../modemsetup/app/comparm.h"
#include "../../modemsetup/app/modemform.h"
#include "../../unitconsole/app/comparm.h"
#include "../../unitconsole/app/quorinform.h"
#include "../../unitconsole/app/senddfcmd.h"

#include "platform/programhome.h"
#include "scriptedresponder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString Plain(QString text) {
    // A mnemonic's ampersand is not drawn; "&&" is one drawn ampersand.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove('&');
    text.replace('\x01', '&');
    return text;
}

int Widest(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// What is cut short in one window, as it is shown now.
class Cuts {
public:
    explicit Cuts(QWidget* window) : window_(window) {}

    void Check() {
        CheckTitle();
        for (QWidget* w : window_->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window_) || w->width() <= 0)
                continue;
            if (auto* l = qobject_cast<QLabel*>(w))
                CheckLabel(l);
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                CheckButton(b);
            else if (auto* c = qobject_cast<QComboBox*>(w))
                CheckCombo(c);
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                CheckEdit(e);
            else if (auto* t = qobject_cast<QTabBar*>(w))
                CheckTabs(t);
            else if (auto* h = qobject_cast<QHeaderView*>(w))
                CheckHeader(h);
            else if (auto* s = qobject_cast<QSlider*>(w))
                CheckSlider(s);
            if (auto* g = qobject_cast<QGroupBox*>(w))
                CheckGroup(g);
        }
    }
    // Every page of every tab widget in turn.
    void CheckEveryPage() {
        Check();
        for (QTabWidget* tabs : window_->findChildren<QTabWidget*>()) {
            if (!tabs->isVisibleTo(window_))
                continue;
            const int shown = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (i == shown)
                    continue;
                tabs->setCurrentIndex(i);
                QCoreApplication::processEvents();
                Check();
            }
            tabs->setCurrentIndex(shown);
        }
    }

    std::vector<std::string> found;

private:
    std::string Where(QWidget* w) const {
        QString name = w->objectName();
        if (name.isEmpty())
            name = QString::fromLatin1(w->metaObject()->className());
        return name.toStdString();
    }
    void Cut(QWidget* w, const QString& what, int needs, int has) {
        found.push_back(Where(w) + ": \"" + what.toStdString() + "\" needs " +
                        std::to_string(needs) + " px, has " + std::to_string(has));
    }

    void CheckTitle() {
        // The window manager draws the title in a bold face beside an icon and the close
        // button (and the others a window offers).
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QString title = window_->windowTitle();
        const int needs = QFontMetrics(bold).horizontalAdvance(title) + 100;
        if (window_->width() < needs)
            Cut(window_, QStringLiteral("title ") + title, needs, window_->width());
        if (qobject_cast<QDialog*>(window_) &&
            (window_->windowFlags() &
             (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)))
            found.push_back(Where(window_) + ": a dialog with minimise or maximise buttons");
    }
    void CheckLabel(QLabel* l) {
        if (l->text().isEmpty() || l->wordWrap() || Qt::mightBeRichText(l->text()))
            return;
        const QString text = l->textFormat() == Qt::PlainText ? l->text() : Plain(l->text());
        const int needs =
            Widest(l->fontMetrics(), text) + 2 * l->margin() + std::max(0, l->indent());
        const int has = l->contentsRect().width();
        if (has < needs)
            Cut(l, text, needs, has);
    }
    void CheckButton(QAbstractButton* b) {
        if (b->text().isEmpty())
            return;
        const QString text = Plain(b->text());
        int needs = Widest(b->fontMetrics(), text);
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))
            needs += b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                     b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        else
            needs += 8;
        if (b->width() < needs)
            Cut(b, text, needs, b->width());
    }
    // Whichever item is chosen shows whole.
    void CheckCombo(QComboBox* c) {
        QString longest;
        for (int i = 0; i < c->count(); ++i)
            if (c->fontMetrics().horizontalAdvance(c->itemText(i)) >
                c->fontMetrics().horizontalAdvance(longest))
                longest = c->itemText(i);
        if (longest.isEmpty())
            return;
        QStyleOptionComboBox option;
        option.initFrom(c);
        option.editable = c->isEditable();
        option.frame = c->hasFrame();
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, c);
        const int needs = c->fontMetrics().horizontalAdvance(longest) + 2;
        if (field.width() < needs)
            Cut(c, longest, needs, field.width());
    }
    void CheckEdit(QLineEdit* e) {
        if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal)
            return;
        if (qobject_cast<QComboBox*>(e->parentWidget()))
            return; // the combo box's own field
        const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        const int needs = e->fontMetrics().horizontalAdvance(e->text()) + 2 * frame + 4;
        if (e->width() < needs)
            Cut(e, e->text(), needs, e->width());
    }
    void CheckTabs(QTabBar* t) {
        for (int i = 0; i < t->count(); ++i) {
            const QString text = Plain(t->tabText(i));
            const int needs = t->fontMetrics().horizontalAdvance(text) + 8;
            if (t->tabRect(i).width() < needs || !t->rect().contains(t->tabRect(i)))
                Cut(t, QStringLiteral("tab ") + text, needs, t->tabRect(i).width());
        }
    }
    void CheckHeader(QHeaderView* h) {
        if (h->orientation() != Qt::Horizontal || !h->model())
            return;
        for (int i = 0; i < h->count(); ++i) {
            if (h->isSectionHidden(i))
                continue;
            const QString text = h->model()->headerData(i, Qt::Horizontal).toString();
            const int needs = h->fontMetrics().horizontalAdvance(text) +
                              2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
            if (h->sectionSize(i) < needs)
                Cut(h, QStringLiteral("header ") + text, needs, h->sectionSize(i));
        }
        if (auto* view = qobject_cast<QAbstractScrollArea*>(h->parentWidget());
            view && view->horizontalScrollBar()->maximum() > 0)
            Cut(h, QStringLiteral("columns wider than the table"), h->length(),
                view->viewport()->width());
    }
    void CheckSlider(QSlider* s) {
        const int length = s->orientation() == Qt::Horizontal ? s->width() : s->height();
        const int needs = 70; // room to slide, not just the handle
        if (length < needs)
            Cut(s, QStringLiteral("track bar"), needs, length);
    }
    void CheckGroup(QGroupBox* g) {
        if (!g->title().isEmpty()) {
            const QString text = Plain(g->title());
            const int needs =
                g->fontMetrics().horizontalAdvance(text) + 16 + (g->isCheckable() ? 20 : 0);
            if (g->width() < needs)
                Cut(g, QStringLiteral("group ") + text, needs, g->width());
        }
        const QRect inside = g->contentsRect().adjusted(-1, -1, 1, 1);
        for (QWidget* child : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisibleTo(window_) || child->isWindow())
                continue;
            if (!inside.contains(child->geometry()))
                found.push_back(Where(child) + ": over the frame of group \"" +
                                g->title().toStdString() + "\"");
        }
    }

    QWidget* window_;
};

// Shows the window at the size it opens at and lists what is cut short in it, in each of the
// states given (all its controls shown in one state or another).
using State = std::function<void(QWidget&)>;
std::vector<std::string> CutsIn(QWidget& window, const std::vector<State>& states) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    std::vector<std::string> once;
    const std::vector<State> each = states.empty() ? std::vector<State>{[](QWidget&) {}} : states;
    for (const State& state : each) {
        state(window);
        QCoreApplication::processEvents();
        Cuts cuts(&window);
        cuts.CheckEveryPage();
        // Each once, though several pages or states show it.
        for (const std::string& c : cuts.found)
            if (std::find(once.begin(), once.end(), c) == once.end())
                once.push_back(c);
    }
    window.hide();
    return once;
}

QByteArray SitesAndMap() {
    return "[SITES]\r\nNUMSITE=2\r\n"
           "NAME1=North\r\nLATITUDE1=N47\xb0 48' 00.0\"\r\nLONGITUDE1=W 122\xb0 18' 00.0\"\r\n"
           "DFADDR1=01\r\nRCVADDR1=4A\r\nRXTYPE1=1\r\n"
           "NAME2=Ridge\r\nLATITUDE2=N47\xb0 42' 00.0\"\r\nLONGITUDE2=W 121\xb0 57' 00.0\"\r\n"
           "DFADDR2=06\r\nIPENABLED2=1\r\nIPADDR2=127.0.0.1\r\nIPPORT2=2101\r\n"
           "[CHANNELS]\r\nNUMCHANNELS=1\r\nSELECTED=0\r\nNAME1=Wanderer\r\nFREQUENCY1=145.5\r\n"
           "[MAP]\r\nNUMMAPS=1\r\nMAPSEL=0\r\nMAP0=" DF_DEMO_MAP "\r\n";
}

TEST(Layout, NothingIsCutShortInAnyWindow) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A port list with a long device name in it, as USB adapters and mapped ports give.
    const QString longPort = home.filePath("serial-by-id-usb-FTDI_FT232R_A50285BI-if00-port0");
    {
        QFile f(longPort);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    qputenv("DFSUITE_PORTS", ("COM1=" + longPort).toUtf8());
    platform::ScopedProgramHome scopedHome(home.path());
    {
        QFile f(home.filePath("Azimark.INI"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SitesAndMap());
    }
    testsupport::ScriptedResponder prompts;
    // The console's first contact finds nothing on its line.
    prompts.allow("Communications Error", testsupport::TextMatch::any(), platform::Answer::Ok);
    prompts.allow(testsupport::TextMatch::any(), testsupport::TextMatch::any(),
                  platform::Answer::No);
    azimark::TAzimarkForm form;

    unitconsole::QuorinOptions quorinOptions;
    quorinOptions.settingsPath = home.filePath("Quorin.ini").toStdString();
    quorinOptions.startDelayMs = 600000; // it never connects here

    // The console's own windows stay the console's; the others are made for the look.
    using Make = std::function<std::shared_ptr<QWidget>()>;
    auto own = [](QWidget& w) { return std::shared_ptr<QWidget>(&w, [](QWidget*) {}); };
    struct Window {
        const char* name;
        Make make;
        std::vector<State> states;
    };
    // Each receiver's controls of the unit console; the connection dialog with its network
    // address and a four-digit port.
    auto receiver = [](int item) {
        return [item](QWidget& w) {
            static_cast<unitconsole::QuorinForm&>(w).Receiver->SetItemIndex(item);
        };
    };
    auto network = [](QWidget& w) {
        auto& d = static_cast<unitconsole::TComParm&>(w);
        d.Connection->SetItemIndex(1);
        d.IPPort->SetValue(2101);
        for (auto* a : d.Addr)
            a->SetValue(192);
    };
    const Window windows[] = {
        // Its picture taken as Print and F1 take it: the site editor opened after must still
        // lay out its tabs.
        {"console", [&] { return own(form); }, {[](QWidget& w) { w.grab(); }}},
        {"site editor",
         [&] {
             form.SiteEditorForm().Load(form.Sites());
             return own(form.SiteEditorForm());
         },
         {}},
        {"site name", [&] { return std::make_unique<dialogs::TNameEditDlg>(&form); }, {}},
        {"channels",
         [&] {
             auto d = std::make_unique<dialogs::TChannelForm>(&form);
             d->SetFrequency(0, 146.52);
             return d;
         },
         {}},
        {"DF settings",
         [&] { return std::make_unique<dialogs::TDFDialog>(form.Sites(), form.Engine(), &form); },
         {}},
        {"calibrate",
         [&] {
             return std::make_unique<dialogs::TCalibrateDlg>(*form.Sites().Sites().front(),
                                                             form.Engine(), &form);
         },
         {}},
        {"frequency", [&] { return std::make_unique<dialogs::TFreqSelectForm>(&form); }, {}},
        {"options", [&] { return std::make_unique<azoptforms::TOptions>(&form); }, {}},
        {"password",
         [&] {
             auto d = std::make_unique<azoptforms::TPassword2>(&form);
             d->Prepare({"Enter your password", false});
             return d;
         },
         {}},
        {"file manager", [&] { return own(form.FileManager()); }, {}},
        {"communications", [&] { return own(form.ViewComm()); }, {}},
        {"playback", [&] { return std::make_unique<azimark::TPlaybackForm>(&form); }, {}},
        {"scan", [&] { return std::make_unique<azimark::TScanDialog>(&form); }, {}},
        {"about", [&] { return std::make_unique<azimark::TAboutBox>(&form); }, {}},
        {"Quorin",
         [&] { return std::make_unique<unitconsole::QuorinForm>(quorinOptions); },
         {receiver(0), receiver(1), receiver(2)}},
        {"Quorin connection",
         [&] { return std::make_unique<unitconsole::TComParm>(quorinOptions.settingsPath); },
         {[](QWidget&) {}, network}},
        {"Quorin DF command", [&] { return std::make_unique<unitconsole::TSendDFCmd>(); }, {}},
        {"Dialset", [&] { return std::make_unique<modemsetup::TForm1>(); }, {}},
        {"Dialset port", [&] { return std::make_unique<modemsetup::TComParm>(); }, {[](QWidget& w) {
             static_cast<modemsetup::TComParm&>(w).Prepare(nullptr);
         }}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        const std::shared_ptr<QWidget> window = w.make();
        const std::vector<std::string> cuts = CutsIn(*window, w.states);
        std::string list;
        for (const std::string& c : cuts)
            list += "\n  " + c;
        EXPECT_TRUE(cuts.empty()) << w.name << ":" << list;
    }
}

} // namespace
