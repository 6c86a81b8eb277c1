#include "transport/comcommand.h"

#include <algorithm>

namespace pollcom {

TComCommand::TComCommand(const TComCommand& other)
    : CmdName(other.CmdName), CommandLength(other.CommandLength), Prompted(other.Prompted),
      Delay(other.Delay), TimeOut(other.TimeOut), ReplyCode(other.ReplyCode), Tag(other.Tag) {
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int32_t>(other.CommandLength, 0, static_cast<std::int32_t>(kCommandSize)));
    std::copy_n(other.Command.begin(), n, Command.begin());
}

bool TComCommand::SetFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() > kCommandSize)
        return false;
    Command.fill(0);
    std::copy(frame.begin(), frame.end(), Command.begin());
    CommandLength = static_cast<std::int32_t>(frame.size());
    return true;
}

std::span<const std::uint8_t> TComCommand::Frame() const {
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int32_t>(CommandLength, 0, static_cast<std::int32_t>(kCommandSize)));
    return {Command.data(), n};
}

void TComCommand::SetAddress(std::uint8_t address) {
    if (CommandLength > 2)
        Command[2] = address;
}

} // namespace pollcom
