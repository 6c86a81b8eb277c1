// The pure pieces of the memory loader: the frequency text of a channel reply, the channel
// file's bytes, the "Sent" line, and the file written in one piece.
#include "memloader/memloader.h"

#include "channels/channelfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <regex>

namespace {

using memloader::FrequencyText;

TEST(FrequencyText, DigitsInWireOrderMostSignificantFirst) {
    struct Case {
        std::array<std::uint8_t, 5> f;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x05, 0x45, 0x01}, "0145.050000"},
        {{0x00, 0x00, 0x50, 0x45, 0x01}, "0145.500000"},
        {{0x00, 0x00, 0x10, 0x18, 0x01}, "0118.100000"},
        {{0x90, 0x99, 0x99, 0x99, 0x19}, "1999.999990"},
        {{0x00, 0x00, 0x00, 0x00, 0x00}, "0000.000000"},
        {{0x00, 0x0A, 0x50, 0x45, 0x01}, std::nullopt}, // not BCD: no text
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrequencyText(c.f), c.text);
}

TEST(ChannelFile, LinesNumberedFromOneWithCrLf) {
    EXPECT_EQ(memloader::ChannelFileText({"0145.500000", "0146.520000", "0118.100000"}),
              "0145.500000,1\r\n0146.520000,2\r\n0118.100000,3\r\n");
    EXPECT_EQ(memloader::ChannelFileText({}), "");
}

// The file the channel editor imports: one channel a line, digits and "." before the comma,
// the name after it up to CR LF; no header, no quoting.
TEST(ChannelFile, FollowsTheImportFormat) {
    std::vector<std::string> list;
    for (int i = 0; i < 100; ++i)
        list.push_back(
            *FrequencyText({0x00, 0x00, static_cast<std::uint8_t>(i % 10 * 16), 0x45, 0x01}));
    const std::string text = memloader::ChannelFileText(list);
    const std::regex line("[0-9.]+,[^\r\n,]*\r\n");
    std::size_t pos = 0;
    int lines = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        EXPECT_EQ(static_cast<std::size_t>(it->position()), pos) << "unexpected bytes before";
        pos += static_cast<std::size_t>(it->length());
        ++lines;
    }
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(lines, 100);
}

// What the console's channel editor reads back from a saved bank: every channel, in order,
// named after its line number.
TEST(ChannelFile, ImportsInTheChannelEditor) {
    const std::vector<std::string> list = {"0145.500000", "0146.520000", "0118.100000"};
    const auto imported = channels::ParseChannelFile(memloader::ChannelFileText(list));
    EXPECT_FALSE(imported.formatError);
    ASSERT_EQ(imported.rows.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(imported.rows[i].frequency, list[i]);
        EXPECT_EQ(imported.rows[i].name, std::to_string(i + 1));
    }
}

TEST(SentLine, LowerCaseDigitsEachFollowedByABlank) {
    const std::uint8_t bytes[] = {0xFE, 0xFE, 0x4A, 0xE0, 0x1A, 0x01, 0x21, 0x00, 0x07, 0xFD};
    EXPECT_EQ(memloader::SentLine(bytes, sizeof bytes), "fe fe 4a e0 1a 01 21 00 07 fd ");
}

// A shorter list saved over a longer file leaves exactly the new lines, and no temporary file
// beside it; a save that cannot be done says why and changes nothing.
TEST(SaveChannelFile, ReplacesTheWholeFileOrNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bank.csv");
    ASSERT_TRUE(memloader::SaveChannelFile(path, {"0145.500000", "0146.520000", "0147.000000"}));
    ASSERT_TRUE(memloader::SaveChannelFile(path, {"0118.100000"}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("0118.100000,1\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"bank.csv"});

    QString error;
    EXPECT_FALSE(
        memloader::SaveChannelFile(dir.filePath("missing/bank.csv"), {"0145.500000"}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
