// The numeric entry boxes as a user meets them: typed keys, pastes and what
// the box shows after leaving it.
#include "controls/floatintedit.h"
#include "controls/myspinedit.h"
#include "controls/numedit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace controls;

namespace {

enum class Kind { Num, Int, Float, Spin };

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Num:
        return "TNumEdit";
    case Kind::Int:
        return "TIntEdit";
    case Kind::Float:
        return "TFloatEdit";
    case Kind::Spin:
        return "TMySpinEdit";
    }
    return "?";
}

// One box of a kind, configured, with its exit signal counted.
struct Box {
    std::unique_ptr<TCustomEdit> edit;
    std::unique_ptr<QSignalSpy> exits;

    Box(Kind kind, NUMTYPE type, double min, double max, const char* format = nullptr) {
        switch (kind) {
        case Kind::Num: {
            auto* e = new TNumEdit;
            e->SetType(type);
            e->SetMinValue(min);
            e->SetMaxValue(max);
            edit.reset(e);
            break;
        }
        case Kind::Int: {
            auto* e = new TIntEdit;
            e->SetType(type);
            e->SetMinValue(min);
            e->SetMaxValue(max);
            edit.reset(e);
            break;
        }
        case Kind::Float: {
            auto* e = new TFloatEdit;
            if (format)
                e->SetFormat(QString::fromLatin1(format));
            e->SetMinValue(min);
            e->SetMaxValue(max);
            edit.reset(e);
            break;
        }
        case Kind::Spin: {
            auto* e = new TMySpinEdit;
            e->SetType(type);
            e->SetMinValue(static_cast<int>(min));
            e->SetMaxValue(static_cast<int>(max));
            if (format)
                e->SetFormat(QString::fromLatin1(format));
            edit.reset(e);
            break;
        }
        }
        edit->setText(QString());
        exits = std::make_unique<QSignalSpy>(edit.get(), &TCustomEdit::exited);
    }

    // Leaving the box for another control.
    void leave() {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit.get(), &out);
    }
    void paste(const QString& clip) {
        QApplication::clipboard()->setText(clip);
        QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
    }
};

} // namespace

TEST(NumericBoxes, KeysAndPastesLetOnlyTheKindsCharactersIn) {
    struct Case {
        Kind kind;
        NUMTYPE type;
        const char* typed;  // typed into an empty box
        const char* pasted; // then pasted, or nullptr
        const char* shown;
    } cases[] = {
        {Kind::Num, NUMTYPE::INTEGER, "12a3", nullptr, "123"},
        {Kind::Num, NUMTYPE::INTEGER, "-1.5", nullptr, "15"},
        {Kind::Num, NUMTYPE::SIGNEDINT, "-1.5", nullptr, "-15"},
        {Kind::Num, NUMTYPE::NUMERAL, "-1.5e3", nullptr, "-1.53"},
        {Kind::Num, NUMTYPE::EXPONENTIAL, "-1.5e3x", nullptr, "-1.5e3"},
        {Kind::Num, NUMTYPE::INTEGER, "1", "23", "123"},
        {Kind::Num, NUMTYPE::INTEGER, "1", "2a3", "1"}, // a letter: nothing pasted
        {Kind::Num, NUMTYPE::NUMERAL, "", "1,5", ""},
        {Kind::Int, NUMTYPE::INTEGER, "+7", nullptr, "7"},
        {Kind::Int, NUMTYPE::SIGNEDINT, "+7", "-", "+7-"},
        {Kind::Float, NUMTYPE::INTEGER, "1.5E-3 ", nullptr, "1.5E-3"},
        {Kind::Float, NUMTYPE::INTEGER, "", "2.5e1", "2.5e1"},
        {Kind::Spin, NUMTYPE::INTEGER, "4-2", nullptr, "42"},
        {Kind::Spin, NUMTYPE::SIGNEDINT, "", "-12", "-12"},
        {Kind::Spin, NUMTYPE::INTEGER, "", "-12", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " typed " + c.typed);
        Box box(c.kind, c.type, 0, 0);
        QTest::keyClicks(box.edit.get(), QString::fromLatin1(c.typed));
        if (c.pasted)
            box.paste(QString::fromLatin1(c.pasted));
        EXPECT_EQ(box.edit->text(), QString::fromLatin1(c.shown));
    }
}

TEST(NumericBoxes, EditingKeysAlwaysPass) {
    TNumEdit box;
    QTest::keyClicks(&box, "123");
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), "12");
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(box.text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "12");
}

TEST(NumericBoxes, LeavingClampsIntoTheBounds) {
    struct Case {
        Kind kind;
        NUMTYPE type;
        double min, max;
        const char* format;
        const char* text;  // set as if typed
        const char* shown; // after leaving
        bool exitRuns;
    } cases[] = {
        // A MinValue of 500 lifts 20; a MaxValue of 0 is no upper limit.
        {Kind::Num, NUMTYPE::INTEGER, 500, 0, nullptr, "20", "500", true},
        {Kind::Num, NUMTYPE::INTEGER, 500, 0, nullptr, "999999", "999999", true},
        {Kind::Num, NUMTYPE::INTEGER, 0, 100, nullptr, "250", "100", true},
        {Kind::Num, NUMTYPE::SIGNEDINT, 0, 0, nullptr, "-5", "0", true},
        {Kind::Num, NUMTYPE::SIGNEDINT, -10, 10, nullptr, "-50", "-10", true},
        {Kind::Num, NUMTYPE::INTEGER, 0.5, 99.9, nullptr, "200", "99", true},
        {Kind::Num, NUMTYPE::NUMERAL, 0.5, 99.25, nullptr, "200", "99.25", true},
        {Kind::Num, NUMTYPE::EXPONENTIAL, 0, 1e20, nullptr, "5e30", "1e+20", true},
        {Kind::Num, NUMTYPE::NUMERAL, 0, 0, nullptr, "", "", true},
        // A bad character set from code empties the box; the exit does not run.
        {Kind::Num, NUMTYPE::INTEGER, 0, 0, nullptr, "12x", "", false},
        {Kind::Num, NUMTYPE::INTEGER, 500, 0, nullptr, "-20", "", false},
        // Allowed characters that make no number stay for the user to mend.
        {Kind::Num, NUMTYPE::NUMERAL, 0, 0, nullptr, "1-2", "1-2", false},
        {Kind::Int, NUMTYPE::INTEGER, 10, 20, nullptr, "5", "10", true},
        {Kind::Int, NUMTYPE::SIGNEDINT, -3, 20, nullptr, "-9", "-3", true},
        {Kind::Int, NUMTYPE::INTEGER, 0, 0, nullptr, "7a", "", false},
        {Kind::Float, NUMTYPE::INTEGER, 0, 1999.9999, "####.0000", "2500", "1999.9999", true},
        {Kind::Float, NUMTYPE::INTEGER, 1, 10, "###0.00", "0.25", "1.00", true},
        {Kind::Float, NUMTYPE::INTEGER, 1, 10, "###0.00", "-", "-", true},
        {Kind::Float, NUMTYPE::INTEGER, 1, 10, "###0.00", "5,5", "", false},
        {Kind::Spin, NUMTYPE::INTEGER, 1, 9, nullptr, "12", "9", true},
        {Kind::Spin, NUMTYPE::SIGNEDINT, -5, 9, "##00", "-8", "-05", true},
        {Kind::Spin, NUMTYPE::INTEGER, 0, 0, nullptr, "3.5", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " holding " + c.text);
        Box box(c.kind, c.type, c.min, c.max, c.format);
        box.edit->setText(QString::fromLatin1(c.text));
        box.leave();
        EXPECT_EQ(box.edit->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box.exits->count(), c.exitRuns ? 1 : 0);
    }
}

TEST(NumericBoxes, ReadingValidatesFirst) {
    TNumEdit num;
    num.SetType(NUMTYPE::NUMERAL);
    num.SetMinValue(1);
    num.setText("0.25");
    EXPECT_DOUBLE_EQ(num.GetDouble(), 1);
    EXPECT_EQ(num.text(), "1");
    num.setText("12x");
    EXPECT_EQ(num.GetInt(), 0);
    EXPECT_EQ(num.text(), "");
    num.setText("1-2");
    EXPECT_EQ(num.GetInt(), 0);

    TFloatEdit f;
    f.SetMinValue(1);
    f.setText("-");
    EXPECT_EQ(f.Value(), 0);
    EXPECT_EQ(f.text(), "-"); // not clamped to the minimum while being typed
    f.SetValue(145.125);
    EXPECT_EQ(f.text(), "145.13");
    EXPECT_DOUBLE_EQ(f.Value(), 145.13);

    TIntEdit i;
    i.SetValue(-4);
    EXPECT_EQ(i.text(), "0");
    i.SetType(NUMTYPE::SIGNEDINT);
    i.SetValue(-4);
    EXPECT_EQ(i.Value(), 0); // a MinValue of 0 holds negative numbers too
    i.SetMinValue(-10);
    i.SetValue(-4);
    EXPECT_EQ(i.Value(), -4);
}

TEST(SpinBox, StepsClampAndFormat) {
    TMySpinEdit spin;
    spin.SetMinValue(0);
    spin.SetMaxValue(10);
    spin.SetIncrement(4);
    spin.SetFormat("#00");
    spin.SetValue(5);
    EXPECT_EQ(spin.text(), "05");
    spin.UpButton()->click();
    EXPECT_EQ(spin.text(), "09");
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.text(), "10");
    QTest::keyClick(&spin, Qt::Key_Down);
    spin.DownButton()->click();
    spin.DownButton()->click();
    EXPECT_EQ(spin.text(), "00");
    spin.setReadOnly(true);
    spin.UpButton()->click();
    EXPECT_EQ(spin.Value(), 0);
    QTest::keyClicks(&spin, "7");
    EXPECT_EQ(spin.text(), "00");
}

TEST(SpinBox, BaseBoxReadsAndBounds) {
    TBaseSpinEdit spin;
    EXPECT_EQ(spin.text(), "0");
    spin.SetValue(-1000); // equal bounds: no clamping
    EXPECT_EQ(spin.Value(), -1000);
    spin.SetMinValue(3);
    spin.SetMaxValue(8);
    spin.setText("abc");
    EXPECT_EQ(spin.Value(), 3);
    EXPECT_EQ(spin.text(), "3");
    spin.setText("50");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&spin, &out);
    EXPECT_EQ(spin.text(), "8");
    spin.SetMinValue(INT_MIN);
    spin.SetMaxValue(INT_MAX);
    spin.SetIncrement(INT_MAX);
    spin.SetValue(INT_MAX - 1);
    spin.UpClick(); // stops at the end of the range instead of wrapping
    EXPECT_EQ(spin.Value(), INT_MAX);
    spin.SetEditorEnabled(false);
    QTest::keyClicks(&spin, "1");
    EXPECT_EQ(spin.Value(), INT_MAX);
}

TEST(SpinBox, ButtonSitsAtTheRightEdgeClearOfTheText) {
    TBaseSpinEdit spin;
    spin.resize(80, 30);
    spin.show();
    QWidget* button = spin.UpButton()->parentWidget();
    EXPECT_EQ(button->geometry(), QRect(65, 0, 15, 30));
    EXPECT_EQ(spin.textMargins().right(), 15);
    EXPECT_GE(spin.minimumHeight(), spin.fontMetrics().height() + 6);
}

TEST(NumericBoxes, RealFocusChangeRunsTheExit) {
    QWidget form;
    auto* box = new TNumEdit(&form);
    box->SetMinValue(500);
    auto* other = new QLineEdit(&form);
    other->move(0, 40);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    QTest::keyClicks(box, "20");
    QSignalSpy exits(box, &TCustomEdit::exited);
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(box->text(), "500");
    EXPECT_EQ(exits.count(), 1);
}
