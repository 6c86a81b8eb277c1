// Terminal settings through the kernel's termios2 interface, which carries
// any baud rate (BOTHER) as well as the standard ones. This file includes the
// kernel's own definitions and therefore must not include <termios.h>.
#include "transport/zcommline.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstring>
#include <utility>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace transport::zcommline {
namespace {

static_assert(kControlChars == NCCS, "LineState must mirror struct termios2");

constexpr std::pair<std::uint32_t, std::uint32_t> kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

std::uint32_t baudCode(std::uint32_t rate) {
    for (const auto& [r, code] : kStandardRates)
        if (r == rate)
            return code;
    return BOTHER;
}

LineState fromKernel(const termios2& t) {
    LineState s;
    s.iflag = t.c_iflag;
    s.oflag = t.c_oflag;
    s.cflag = t.c_cflag;
    s.lflag = t.c_lflag;
    s.line = t.c_line;
    std::memcpy(s.cc, t.c_cc, sizeof s.cc);
    s.ispeed = t.c_ispeed;
    s.ospeed = t.c_ospeed;
    return s;
}

termios2 toKernel(const LineState& s) {
    termios2 t{};
    t.c_iflag = s.iflag;
    t.c_oflag = s.oflag;
    t.c_cflag = s.cflag;
    t.c_lflag = s.lflag;
    t.c_line = s.line;
    std::memcpy(t.c_cc, s.cc, sizeof t.c_cc);
    t.c_ispeed = s.ispeed;
    t.c_ospeed = s.ospeed;
    return t;
}

} // namespace

std::optional<LineState> buildLineState(const LineSettings& s, const LineState& current) {
    const int bits = s.dataBits + 4;
    if (bits < 5 || bits > 8 || s.baudRate == 0 || s.parity < 0 || s.parity > 4 || s.stopBits < 0 ||
        s.stopBits > 2)
        return std::nullopt;
    // A UART's "two stop bits" setting gives 1.5 stop bits at 5 data bits.
    if ((s.stopBits == 1 && bits != 5) || (s.stopBits == 2 && bits == 5))
        return std::nullopt;

    LineState t = current;
    // Raw binary input; error bytes marked so the component can replace them.
    t.iflag &=
        ~static_cast<std::uint32_t>(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL |
                                    IUCLC | IXANY | IMAXBEL | IUTF8 | INPCK | IXON | IXOFF);
    t.iflag |= PARMRK;
    if (s.enableParity)
        t.iflag |= INPCK;
    if (s.xonOutput)
        t.iflag |= IXON;
    if (s.xonInput)
        t.iflag |= IXOFF;
    t.oflag &= ~static_cast<std::uint32_t>(OPOST);
    t.lflag &= ~static_cast<std::uint32_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    t.cflag &= ~static_cast<std::uint32_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD |
                                           CMSPAR | CRTSCTS);
    t.cflag |= CREAD | CLOCAL;
    static constexpr std::uint32_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.cflag |= kSizes[bits - 5];
    if (s.stopBits != 0)
        t.cflag |= CSTOPB;
    switch (s.parity) {
    case 1:
        t.cflag |= PARENB | PARODD;
        break;
    case 2:
        t.cflag |= PARENB;
        break;
    case 3:
        t.cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        t.cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (s.ctsFlow)
        t.cflag |= CRTSCTS;
    // CIBAUD left zero: the input speed follows the output speed.
    t.cflag |= baudCode(s.baudRate);
    t.ispeed = t.ospeed = s.baudRate;

    t.cc[VMIN] = 0;
    t.cc[VTIME] = 0;
    t.cc[VSTART] = s.xonChar;
    t.cc[VSTOP] = s.xoffChar;
    return t;
}

bool readLineState(int fd, LineState& out) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    out = fromKernel(t);
    return true;
}

bool writeLineState(int fd, const LineState& state) {
    termios2 t = toKernel(state);
    return ioctl(fd, TCSETS2, &t) == 0;
}

std::size_t ReceiveFilter::filter(std::uint8_t* data, std::size_t n, const Options& o) {
    std::size_t out = 0;
    auto plain = [&](std::uint8_t b) {
        if (b == 0 && o.discardNul)
            return;
        data[out++] = b;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        switch (state_) {
        case State::Plain:
            if (b == 0xFF)
                state_ = State::AfterFF;
            else
                plain(b);
            break;
        case State::AfterFF:
            if (b == 0xFF) {
                data[out++] = 0xFF;
                state_ = State::Plain;
            } else if (b == 0x00) {
                state_ = State::AfterFF00;
            } else {
                // The kernel never sends FF before anything but FF or 00 while
                // marking is on; keep both bytes where the buffer has room for
                // them (an FF carried over from the previous call has none).
                if (out < i)
                    data[out++] = 0xFF;
                state_ = State::Plain;
                plain(b);
            }
            break;
        case State::AfterFF00:
            state_ = State::Plain;
            if (o.replaceErrors)
                data[out++] = o.errorChar;
            else
                plain(b);
            break;
        }
    }
    return out;
}

std::uint32_t errorBitsBetween(const LineErrorCounts& before, const LineErrorCounts& now) {
    std::uint32_t bits = 0;
    if (now.bufOverrun != before.bufOverrun)
        bits |= CE_RXOVER;
    if (now.overrun != before.overrun)
        bits |= CE_OVERRUN;
    if (now.parity != before.parity)
        bits |= CE_RXPARITY;
    if (now.frame != before.frame)
        bits |= CE_FRAME;
    if (now.brk != before.brk)
        bits |= CE_BREAK;
    return bits;
}

} // namespace transport::zcommline
