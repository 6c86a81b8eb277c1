#pragma once
// Pure pieces of the serial-port component: the mapping of its line
// properties onto the terminal settings of a POSIX serial device, the filter
// that turns the kernel's marked receive stream back into bytes, and the
// conversion of the driver's line-error counters into communication-error bits.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace transport {

// Communication-error bits, numbered as the serial programs have always
// reported them.
constexpr std::uint32_t CE_RXOVER = 0x0001;   // receive buffer overflow
constexpr std::uint32_t CE_OVERRUN = 0x0002;  // character lost in the UART
constexpr std::uint32_t CE_RXPARITY = 0x0004; // parity error
constexpr std::uint32_t CE_FRAME = 0x0008;    // framing error
constexpr std::uint32_t CE_BREAK = 0x0010;    // break received
constexpr std::uint32_t CE_IOE = 0x0400;      // the device failed or vanished while open

namespace zcommline {

// The kernel's terminal settings (struct termios2), as plain fields so that
// this header can be used beside <termios.h>.
constexpr int kControlChars = 19;
struct LineState {
    std::uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    std::uint8_t line = 0;
    std::uint8_t cc[kControlChars] = {};
    std::uint32_t ispeed = 0, ospeed = 0;
};

// The line properties that terminal settings can express. Ordinals as the
// component's enumerations: parity 0..4 none, odd, even, mark, space; data
// bits 0..4 for 4..8 bits; stop bits 0..2 for 1, 1.5, 2.
struct LineSettings {
    std::uint32_t baudRate = 9600;
    int parity = 0;
    int dataBits = 4;
    int stopBits = 0;
    bool enableParity = true; // parity checking of received bytes (INPCK)
    bool ctsFlow = false;     // CTS output flow with RTS handshake (CRTSCTS)
    bool xonOutput = true;    // IXON
    bool xonInput = true;     // IXOFF
    std::uint8_t xonChar = 17;
    std::uint8_t xoffChar = 19;
};

// The settings to write for `s`, starting from the device's current ones:
// raw binary mode, reads that never wait (VMIN 0, VTIME 0), error bytes
// marked (PARMRK) for ReceiveFilter, the receiver on, modem status lines
// other than CTS ignored. Everything not named here (other control
// characters, HUPCL, ...) keeps the device's value. No value for a
// combination a UART cannot run: 4 data bits, 1.5 stop bits with more than
// 5 data bits, 2 stop bits with 5 (the hardware gives 1.5), baud rate 0.
std::optional<LineState> buildLineState(const LineSettings& s, const LineState& current);

// The device's current settings (TCGETS2) / new settings (TCSETS2).
bool readLineState(int fd, LineState& out);
bool writeLineState(int fd, const LineState& state);

// Receive filter. With PARMRK the kernel delivers a byte received with a
// parity or framing error (or a break, as byte 0) as FF 00 b, and a real FF
// byte as FF FF. The filter undoes that, replaces marked bytes by the error
// character when asked, and drops plain NUL bytes when asked. A mark split
// across two reads is completed by the next call.
class ReceiveFilter {
public:
    struct Options {
        bool replaceErrors = false;
        std::uint8_t errorChar = '~';
        bool discardNul = false;
    };
    // Filters data[0..n) in place; returns how many bytes remain.
    std::size_t filter(std::uint8_t* data, std::size_t n, const Options& o);
    void reset() { state_ = State::Plain; }

private:
    enum class State { Plain, AfterFF, AfterFF00 };
    State state_ = State::Plain;
};

// The driver's cumulative line-error counters (TIOCGICOUNT on a UART).
struct LineErrorCounts {
    std::uint32_t overrun = 0;    // UART overrun
    std::uint32_t bufOverrun = 0; // receive buffer overflow
    std::uint32_t parity = 0;
    std::uint32_t frame = 0;
    std::uint32_t brk = 0;
};
// The error bits for the counters that grew from `before` to `now`.
std::uint32_t errorBitsBetween(const LineErrorCounts& before, const LineErrorCounts& now);

} // namespace zcommline
} // namespace transport
