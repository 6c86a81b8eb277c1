// The channel editor's table: antenna column, gaps, import, key rules and the refusal of a
// frequency cell that is no frequency.
#include "dialogs/channelgrid.h"

#include <gtest/gtest.h>

namespace {

using dialogs::TChannelGrid;

TEST(ChannelGrid, AntennaOfAFrequency) {
    const struct {
        const char* cell;
        const char* ant;
    } cases[] = {{"", ""},       {"146.52", "VHF"},    {"250", "VHF"}, {"250.0001", "UHF"},
                 {"500", "UHF"}, {"500.0001", "UHF2"}, {"1.2.3", ""},  {".", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(TChannelGrid::AntText(c.cell), c.ant) << c.cell;
}

TEST(ChannelGrid, MainWindowOperations) {
    TChannelGrid g;
    g.SetFrequency(0, 146.52);
    g.SetFrequency(1, 462);
    g.SetFrequency(2, 0.1234567);
    EXPECT_EQ(g.Cell(0, 0), "146.52");
    EXPECT_EQ(g.Cell(0, 1), "462.0");
    EXPECT_EQ(g.Cell(0, 2), "0.123457");
    EXPECT_EQ(g.Cell(dialogs::colAnt, 1), "UHF");
    g.SetDisabled(1, true);
    EXPECT_EQ(g.Count(), 3);
    EXPECT_EQ(g.Name(0), "146.52"); // no name: the frequency text
    EXPECT_TRUE(g.Disabled(1));
}

TEST(ChannelGrid, GapsCloseAndMarksTravel) {
    TChannelGrid g;
    g.SetFrequency(0, 146.52);
    g.SetName(0, "A");
    g.SetFrequency(3, 462.5625);
    g.SetName(3, "B");
    g.SetDisabled(3, true);
    g.SetFrequency(99, 155);
    EXPECT_EQ(g.Count(), 1);
    g.CloseGaps();
    ASSERT_EQ(g.Count(), 3);
    EXPECT_EQ(g.Name(1), "B");
    EXPECT_TRUE(g.Disabled(1));
    EXPECT_EQ(g.Cell(dialogs::colAnt, 1), "UHF");
    EXPECT_TRUE(g.Cell(0, 3).isEmpty());
    EXPECT_TRUE(g.Cell(dialogs::colDisabled, 3).isEmpty());
    const auto rows = g.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[1].enabled);
    EXPECT_DOUBLE_EQ(rows[2].frequency, 155);
}

// A dragged row lands where it was dropped with all its cells; the rows it passed close up.
TEST(ChannelGrid, ARowMovesWithItsCells) {
    const struct {
        int from, to;
        const char* names; // rows 0..4, "-" for an empty row
    } cases[] = {
        {0, 3, "BCDAE"}, {4, 1, "AEBCD"}, {2, 2, "ABCDE"}, {1, 99, "ACDE-"}, {99, 0, "-ABCD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        TChannelGrid g;
        for (int i = 0; i < 5; ++i) {
            g.SetFrequency(i, 146.5 + i * 100);
            g.SetName(i, QString(QChar(u'A' + i)));
        }
        g.SetDisabled(0, true);
        g.MoveRow(c.from, c.to);
        QString names;
        for (int i = 0; i < 5; ++i) {
            const QString& name = g.Cell(dialogs::colName, i);
            names += name.isEmpty() ? QStringLiteral("-") : name;
            // The frequency, mark and antenna went with the name.
            if (!name.isEmpty()) {
                const int was = name.at(0).unicode() - u'A';
                EXPECT_DOUBLE_EQ(g.Frequency(i), 146.5 + was * 100);
                EXPECT_EQ(g.Disabled(i), was == 0);
                EXPECT_EQ(g.Cell(dialogs::colAnt, i), TChannelGrid::AntText(g.Cell(0, i)));
            }
        }
        EXPECT_EQ(names, QString::fromLatin1(c.names));
    }
}

TEST(ChannelGrid, ACellThatIsNoFrequencyIsFound) {
    const struct {
        const char* cell;
        bool bad;
    } cases[] = {{"146.52", false}, {"1.2.3", true}, {".", true},      {"0", true},
                 {"0.000", true},   {"10000", true}, {"9999.9", false}};
    for (const auto& c : cases) {
        TChannelGrid g;
        g.SetFrequency(0, 146.52);
        g.SetCell(0, 1, c.cell);
        EXPECT_EQ(g.FirstBadFrequency().has_value(), c.bad) << c.cell;
    }
}

TEST(ChannelGrid, Import) {
    TChannelGrid g;
    g.SetFrequency(0, 155.0);
    EXPECT_TRUE(g.Import("146.52,Repeater\r\n462.5625,\r\n"));
    ASSERT_EQ(g.Count(), 3);
    EXPECT_EQ(g.Cell(0, 1), "146.52");
    EXPECT_EQ(g.Name(1), "Repeater");
    EXPECT_EQ(g.Cell(dialogs::colAnt, 1), "VHF");
    EXPECT_EQ(g.Cell(1, 2), "462.5625");
    EXPECT_EQ(g.Cell(dialogs::colAnt, 2), "UHF");

    // A letter in a frequency stops there; what came before stays.
    EXPECT_FALSE(g.Import("151.0,Ok\r\n15x.0,Bad\r\n152.0,Never\r\n"));
    EXPECT_EQ(g.Count(), 4);

    // Only a hundred rows are kept.
    std::string many;
    for (int i = 0; i < 120; ++i)
        many += "150." + std::to_string(i) + ",c\r\n";
    EXPECT_TRUE(g.Import(many));
    EXPECT_EQ(g.Count(), dialogs::kChannelRows);
    EXPECT_EQ(g.Cell(0, 99), "150.95");
}

TEST(ChannelGrid, FrequencyKeys) {
    for (QChar k : QStringLiteral("0123456789."))
        EXPECT_TRUE(TChannelGrid::FrequencyKeyAllowed(k, {}));
    for (QChar k : QStringLiteral("a-,e "))
        EXPECT_FALSE(TChannelGrid::FrequencyKeyAllowed(k, {}));
    EXPECT_TRUE(TChannelGrid::FrequencyKeyAllowed(QChar(8), {}));
    EXPECT_TRUE(TChannelGrid::FrequencyKeyAllowed(QChar(22), "146.52"));
    EXPECT_FALSE(TChannelGrid::FrequencyKeyAllowed(QChar(22), "146,52"));
}

} // namespace
