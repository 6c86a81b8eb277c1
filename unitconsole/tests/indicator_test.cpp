// The lamp column of the receiver page's mode read-out.
#include "unitconsole/simpleindicator.h"

#include <QLabel>
#include <gtest/gtest.h>

using unitconsole::TStateIndicator;

TEST(StateIndicator, LampsSpreadOverTheHeightAndOneIsLit) {
    TStateIndicator box;
    box.resize(80, 105);
    box.SetIndicatorList({"AM", "FM", "FMn", "SSB"});
    ASSERT_EQ(box.GetCount(), 4);
    const int centres[] = {21, 42, 63, 84};
    for (int i = 0; i < 4; ++i) {
        const auto* lamp = box.Indicator(i);
        EXPECT_EQ(lamp->Shape()->geometry(), QRect(10, centres[i] - 5, 10, 10));
        EXPECT_EQ(lamp->Label()->x(), 25);
        EXPECT_FALSE(lamp->State());
    }
    box.SetItemIndex(2);
    box.SetItemIndex(2);
    EXPECT_TRUE(box.Indicator(2)->State());
    EXPECT_EQ(box.Indicator(2)->Shape()->Color(), QColor(Qt::red));
    box.SetItemIndex(0);
    EXPECT_FALSE(box.Indicator(2)->State());
    EXPECT_TRUE(box.Indicator(0)->State());
    box.SetItemIndex(-1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box.Indicator(i)->Shape()->Color(), QColor(0, 255, 0));
    box.SetIndicatorList({"A", "B"}); // replaces the lamps and their widgets
    EXPECT_EQ(box.GetCount(), 2);
    EXPECT_EQ(box.findChildren<QLabel*>().size(), 2);
}
