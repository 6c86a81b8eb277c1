#include "dfproto/ascii.h"

#include <string>

namespace dfproto {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == kAsciiLineEnd) {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

std::string AsciiCommand(int code) {
    if (code < 0) {
        return {};
    }
    return "$" + std::to_string(code) + kAsciiLineEnd;
}

std::optional<int> ParseAsciiCommand(std::string_view line) {
    line = WithoutLineEnd(line);
    if (line.size() < 2 || line.size() > 6 || line[0] != '$') {
        return std::nullopt;
    }
    int code = 0;
    for (char c : line.substr(1)) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        code = code * 10 + (c - '0');
    }
    return code;
}

bool IsAsciiAck(std::string_view line) {
    const auto at = line.find("$O");
    return at != std::string_view::npos && at <= 2;
}

AsciiReply ParseAsciiLine(std::string_view line) {
    AsciiReply reply;
    if (IsAsciiAck(line)) {
        reply.kind = AsciiLineKind::Ack;
        return reply;
    }
    std::string_view body = WithoutLineEnd(line);
    // A line feed sent after the previous line's carriage return is left at the start of this
    // one; it is no part of the reply.
    while (!body.empty() && body.front() == '\n') {
        body.remove_prefix(1);
    }
    if (!body.empty()) {
        switch (body[0]) {
        case 'H':
            reply.kind = AsciiLineKind::Hardware;
            break;
        case 'S':
            reply.kind = AsciiLineKind::Software;
            break;
        case 'P':
            reply.kind = AsciiLineKind::Panel;
            break;
        case 'R':
            reply.kind = AsciiLineKind::Parameters;
            break;
        default:
            break;
        }
        if (reply.kind != AsciiLineKind::Bearing) {
            reply.payload.assign(body.begin(), body.end());
            return reply;
        }
    }
    reply.kind = AsciiLineKind::Bearing;
    if (body.size() >= 5 && IsDigit(body[0]) && IsDigit(body[1]) && IsDigit(body[2]) &&
        IsDigit(body[3]) && body[4] == '1') {
        const int degrees = (body[0] - '0') * 100 + (body[1] - '0') * 10 + (body[2] - '0');
        if (degrees <= 359) {
            reply.bearing = Bearing{degrees, body[3] - '0'};
        }
    }
    return reply;
}

AsciiReply ParseAsciiLine(std::span<const std::uint8_t> line) {
    return ParseAsciiLine(
        std::string_view(reinterpret_cast<const char*>(line.data()), line.size()));
}

std::string AsciiAckLine() {
    return std::string("$O") + kAsciiLineEnd;
}

std::string AsciiPayloadLine(std::span<const std::uint8_t> payload) {
    std::string line(payload.begin(), payload.end());
    line += kAsciiLineEnd;
    return line;
}

std::string AsciiBearingLine(const std::optional<Bearing>& bearing) {
    if (!bearing || bearing->degrees < 0 || bearing->degrees > 359) {
        return std::string("00000") + kAsciiLineEnd;
    }
    const int signal = bearing->signal < 0 ? 0 : (bearing->signal > 9 ? 9 : bearing->signal);
    std::string line;
    line += static_cast<char>('0' + bearing->degrees / 100);
    line += static_cast<char>('0' + bearing->degrees / 10 % 10);
    line += static_cast<char>('0' + bearing->degrees % 10);
    line += static_cast<char>('0' + signal);
    line += '1';
    line += kAsciiLineEnd;
    return line;
}

} // namespace dfproto
