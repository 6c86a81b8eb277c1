// Line settings and the receive filter, without a device.
#include "transport/zcommline.h"

#include <gtest/gtest.h>
#include <string>
#include <termios.h>
#include <vector>

using namespace transport::zcommline;

namespace {

constexpr std::uint32_t kBOTHER = 0010000; // the kernel's "other rate" code

struct LineCase {
    const char* name;
    LineSettings settings;
    std::uint32_t cflagSet;   // bits that must be set
    std::uint32_t cflagClear; // bits that must be clear
    std::uint32_t baudCode;   // CBAUD field
};

TEST(ZcommLineSettings, MapsFramingParityStopBitsAndRate) {
    auto make = [](std::uint32_t baud, int parity, int dataBits, int stopBits) {
        LineSettings s;
        s.baudRate = baud;
        s.parity = parity;
        s.dataBits = dataBits;
        s.stopBits = stopBits;
        return s;
    };
    const LineCase cases[] = {
        {"8N1 9600", make(9600, 0, 4, 0), CS8 | CREAD | CLOCAL, PARENB | CSTOPB | CMSPAR, B9600},
        {"7E2 19200", make(19200, 2, 3, 2), CS7 | PARENB | CSTOPB, PARODD | CMSPAR, B19200},
        {"8O1", make(4800, 1, 4, 0), CS8 | PARENB | PARODD, CMSPAR | CSTOPB, B4800},
        {"mark", make(9600, 3, 4, 0), CS8 | PARENB | PARODD | CMSPAR, 0, B9600},
        {"space", make(9600, 4, 4, 0), CS8 | PARENB | CMSPAR, PARODD, B9600},
        {"5 bits 1.5 stop", make(1200, 0, 1, 1), CS5 | CSTOPB, PARENB, B1200},
        {"6 bits", make(2400, 0, 2, 0), CS6, CSTOPB, B2400},
        {"non-standard rate", make(250000, 0, 4, 0), CS8, 0, kBOTHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineState current;
        current.cflag = CS5 | PARENB | PARODD | CSTOPB | CRTSCTS | B50; // all replaced
        const auto t = buildLineState(c.settings, current);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->cflag & c.cflagSet, c.cflagSet);
        EXPECT_EQ(t->cflag & c.cflagClear, 0u);
        EXPECT_EQ(t->cflag & CSIZE, c.cflagSet & CSIZE);
        EXPECT_EQ(t->cflag & CBAUD, c.baudCode);
        EXPECT_EQ(t->cflag & CIBAUD, 0u);
        EXPECT_EQ(t->ospeed, c.settings.baudRate);
        EXPECT_EQ(t->ispeed, c.settings.baudRate);
        EXPECT_EQ(t->cflag & CRTSCTS, 0u);
    }
}

TEST(ZcommLineSettings, RejectsWhatAUartCannotRun) {
    auto make = [](std::uint32_t baud, int dataBits, int stopBits) {
        LineSettings s;
        s.baudRate = baud;
        s.dataBits = dataBits;
        s.stopBits = stopBits;
        return s;
    };
    const LineSettings bad[] = {make(9600, 0, 0), make(9600, 4, 1), make(9600, 1, 2),
                                make(0, 4, 0)};
    for (const auto& s : bad)
        EXPECT_FALSE(buildLineState(s, LineState{}).has_value())
            << "bits " << s.dataBits + 4 << " stop " << s.stopBits << " baud " << s.baudRate;
}

TEST(ZcommLineSettings, RawModeFlowControlAndUntouchedFields) {
    LineState cooked;
    cooked.iflag = ICRNL | IGNPAR | ISTRIP | IXANY;
    cooked.oflag = OPOST | ONLCR;
    cooked.lflag = ICANON | ECHO | ISIG | IEXTEN;
    cooked.cflag = B9600 | CS8 | HUPCL;
    cooked.cc[VEOF] = 4;
    cooked.cc[VINTR] = 3;
    cooked.cc[VMIN] = 1;
    cooked.cc[VTIME] = 5;

    LineSettings s; // XON/XOFF both ways, parity check on
    s.xonChar = 0x11;
    s.xoffChar = 0x13;
    auto t = buildLineState(s, cooked);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->iflag, static_cast<std::uint32_t>(IXON | IXOFF | INPCK | PARMRK));
    EXPECT_EQ(t->oflag & OPOST, 0u);
    EXPECT_EQ(t->oflag & ONLCR, static_cast<std::uint32_t>(ONLCR)); // kept; OPOST is off
    EXPECT_EQ(t->lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_NE(t->cflag & HUPCL, 0u);
    EXPECT_EQ(t->cc[VEOF], 4);
    EXPECT_EQ(t->cc[VINTR], 3);
    EXPECT_EQ(t->cc[VMIN], 0);
    EXPECT_EQ(t->cc[VTIME], 0);
    EXPECT_EQ(t->cc[VSTART], 0x11);
    EXPECT_EQ(t->cc[VSTOP], 0x13);

    s.xonOutput = false;
    s.xonInput = false;
    s.enableParity = false;
    s.ctsFlow = true;
    t = buildLineState(s, cooked);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->iflag, static_cast<std::uint32_t>(PARMRK));
    EXPECT_NE(t->cflag & CRTSCTS, 0u);
}

struct FilterCase {
    const char* name;
    std::vector<std::uint8_t> in;
    ReceiveFilter::Options options;
    std::vector<std::uint8_t> out;
};

TEST(ZcommReceiveFilter, UndoesMarksReplacesErrorsAndDropsNuls) {
    const ReceiveFilter::Options plain{};
    const ReceiveFilter::Options replace{true, '~', false};
    const ReceiveFilter::Options discard{false, '~', true};
    const ReceiveFilter::Options both{true, '#', true};
    const FilterCase cases[] = {
        {"plain bytes", {'a', 'b', 'c'}, plain, {'a', 'b', 'c'}},
        {"doubled FF", {0xFF, 0xFF, 'x', 0xFF, 0xFF}, plain, {0xFF, 'x', 0xFF}},
        {"error byte kept", {'a', 0xFF, 0x00, 'q', 'b'}, plain, {'a', 'q', 'b'}},
        {"error byte replaced", {'a', 0xFF, 0x00, 'q', 'b'}, replace, {'a', '~', 'b'}},
        {"break kept as NUL", {0xFF, 0x00, 0x00}, plain, {0x00}},
        {"break dropped with NULs", {0xFF, 0x00, 0x00, 'z'}, discard, {'z'}},
        {"plain NUL kept", {'a', 0x00, 'b'}, plain, {'a', 0x00, 'b'}},
        {"plain NUL dropped", {'a', 0x00, 'b'}, discard, {'a', 'b'}},
        {"FF survives NUL discarding", {0xFF, 0xFF, 0x00}, discard, {0xFF}},
        {"mixed",
         {'a', 0xFF, 0xFF, 'b', 0xFF, 0x00, 'c', 0x00, 'd'},
         both,
         {'a', 0xFF, 'b', '#', 'd'}},
    };
    for (const auto& c : cases) {
        // The same result however the stream is split between two reads.
        for (std::size_t split = 0; split <= c.in.size(); ++split) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
            ReceiveFilter f;
            std::vector<std::uint8_t> a(c.in.begin(), c.in.begin() + split);
            std::vector<std::uint8_t> b(c.in.begin() + split, c.in.end());
            a.resize(f.filter(a.data(), a.size(), c.options));
            b.resize(f.filter(b.data(), b.size(), c.options));
            a.insert(a.end(), b.begin(), b.end());
            EXPECT_EQ(a, c.out);
        }
    }
}

} // namespace
