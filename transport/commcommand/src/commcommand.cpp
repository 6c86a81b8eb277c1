#include "transport/commcommand.h"

namespace transport {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

bool TCommCommand::build(const std::string& text, COMTYPE type) {
    if (type == COMTYPE::ASCIICHAR) {
        if (text.size() > kMaxAsciiBytes)
            return false;
        bytes_.fill(0);
        std::copy(text.begin(), text.end(), bytes_.begin());
        length_ = text.size();
        return true;
    }
    const std::size_t n = text.size() / 2; // a final unpaired digit is ignored
    if (n > kMaxHexBytes)
        return false;
    // A character outside the hexadecimal digits would put a byte on the
    // line that nobody wrote; such a command is refused whole.
    for (std::size_t i = 0; i < 2 * n; ++i)
        if (hexValue(text[i]) < 0)
            return false;
    std::array<std::uint8_t, kBufferSize> out{};
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(hexValue(text[2 * i]) * 16 + hexValue(text[2 * i + 1]));
    out[n] = 0;
    bytes_ = out;
    length_ = n;
    return true;
}

bool TCommCommand::ConvertCmdToChar() {
    return build(command_, type_);
}

bool TCommCommand::SetCommand(const std::string& text) {
    if (text == command_)
        return true;
    if (!build(text, type_))
        return false;
    command_ = text;
    return true;
}

bool TCommCommand::SetType(COMTYPE type) {
    if (type == type_)
        return true;
    if (!build(command_, type))
        return false;
    type_ = type;
    return true;
}

void TCommCommand::SetCommandStr(const std::uint8_t* bytes, std::size_t count) {
    if (count > kBufferSize)
        count = kBufferSize;
    std::copy(bytes, bytes + count, bytes_.begin());
    length_ = count;
}

void TSerialCommand::Decode(const std::uint8_t* msg, int len) {
    bool gotIt = false;
    if (OnGoodData)
        OnGoodData(this, msg, len, gotIt);
    Answered = gotIt;
}

void TSerialCommand::TimedOut() {
    if (OnTimeOut)
        OnTimeOut(this);
}

void TSerialCommand::DataAvailable() {
    if (OnDataAvailable)
        OnDataAvailable(this);
}

std::string HexDigits(const std::uint8_t* bytes, std::size_t count) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 0x0F];
    }
    return s;
}

std::string SpacedHex(const std::uint8_t* bytes, std::size_t count) {
    return SpacedHexText(HexDigits(bytes, count));
}

std::string SpacedHexText(const std::string& digits) {
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 2 == 0)
            s += ' ';
        s += digits[i];
    }
    return s;
}

} // namespace transport
