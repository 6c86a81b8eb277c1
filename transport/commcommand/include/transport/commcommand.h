#pragma once
// Command objects of the unit console, the memory loader and the modem setup
// tool. A command is configured as text - hexadecimal digits (HEX) or plain
// characters (ASCIICHAR) - and turned into the bytes that go on the line
// whenever the text or its kind changes; senders may also patch single bytes
// in the buffer directly. A command also carries a name, a time-out, a delay,
// a Tag, whether it was sent and whether its last reply was accepted.
//
// TSerialCommand adds the reply events: Decode() offers a reply to
// OnGoodData, whose handler sets gotIt when it takes the reply; the answered
// flag follows gotIt.
//
// Everything runs on the user-interface thread.
#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace transport {

enum class COMTYPE { ASCIICHAR = 0, HEX = 1 };

class TCommCommand : public QObject {
public:
    static constexpr std::size_t kBufferSize = 256;
    // The longest command of each kind: 256 characters, 255 hexadecimal
    // bytes (510 digits; the buffer also holds a zero after them).
    static constexpr std::size_t kMaxAsciiBytes = 256;
    static constexpr std::size_t kMaxHexBytes = 255;

    explicit TCommCommand(QObject* owner = nullptr) : QObject(owner) {}

    std::string CmdName;
    std::int32_t TimeOut = 0; // ms
    std::int32_t Delay = 0;   // ms
    int Tag = 0;

    const std::string& Command() const { return command_; }
    // Stores the text and rebuilds the bytes; the same text again does
    // nothing (bytes patched in the buffer stay). A text that does not fit
    // the buffer, or (HEX) holds a character that is no hexadecimal digit,
    // is refused: false, and text and bytes stay as they were.
    bool SetCommand(const std::string& text);
    COMTYPE Type() const { return type_; }
    // As SetCommand: the same kind does nothing; a refused rebuild keeps the
    // old kind.
    bool SetType(COMTYPE type);

    // The command bytes and their count.
    std::uint8_t* GetCmdStr() { return bytes_.data(); }
    const std::uint8_t* GetCmdStr() const { return bytes_.data(); }
    std::size_t CmdLength() const { return length_; }
    // Copies count bytes (at most the buffer) and sets the count; Command is
    // not changed.
    void SetCommandStr(const std::uint8_t* bytes, std::size_t count);
    // Rebuilds the bytes from Command and Type; false when refused.
    bool ConvertCmdToChar();

    bool Sent = false;
    bool Answered = false;

private:
    bool build(const std::string& text, COMTYPE type);

    std::string command_;
    COMTYPE type_ = COMTYPE::ASCIICHAR;
    std::array<std::uint8_t, kBufferSize> bytes_{};
    std::size_t length_ = 0;
};

class TSerialCommand : public TCommCommand {
public:
    using TGoodDataEvent =
        std::function<void(TSerialCommand* Sender, const std::uint8_t* msg, int len, bool& gotIt)>;
    using TNotifyEvent = std::function<void(TSerialCommand* Sender)>;

    explicit TSerialCommand(QObject* owner = nullptr) : TCommCommand(owner) {}

    TGoodDataEvent OnGoodData;
    TNotifyEvent OnTimeOut;
    TNotifyEvent OnDataAvailable;

    // Offers a reply to OnGoodData (gotIt starts false) and keeps its answer
    // in the answered flag (false when no handler is assigned).
    void Decode(const std::uint8_t* msg, int len);
    void TimedOut();
    void DataAvailable();
};

// The text of a command's bytes as hexadecimal digits: "FEFE01E000FD".
std::string HexDigits(const std::uint8_t* bytes, std::size_t count);
// Two-digit upper-case hexadecimal numbers with single blanks between them:
// "FE FE 01 E0 00 FD".
std::string SpacedHex(const std::uint8_t* bytes, std::size_t count);
// The same for a text of hexadecimal digits: a blank after every two digits
// (a final unpaired digit stays as it is).
std::string SpacedHexText(const std::string& digits);

} // namespace transport
