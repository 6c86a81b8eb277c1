#pragma once
// Windows-1252 text at the widget boundary. Every text the system writes to a
// file or a wire is a byte string in Windows-1252 (the degree sign is 0xB0);
// widgets show Unicode. These functions convert between the two by table:
// 0x80..0x9F are the typographic characters of Windows-1252 (the euro sign,
// quotes, dashes, ...); the five bytes Windows-1252 leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same number,
// so that every byte survives a round trip. A character that Windows-1252
// cannot hold becomes '?'.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The character a Windows-1252 byte stands for.
char16_t cp1252ToUnicode(unsigned char byte);
// The byte for a character, or nothing when Windows-1252 has none.
std::optional<unsigned char> unicodeToCp1252(char32_t ch);

QString fromCp1252(std::string_view bytes);
QString fromCp1252(const QByteArray& bytes);
std::string toCp1252(const QString& text);
QByteArray toCp1252Bytes(const QString& text);

// Windows-1252 text in the encoding of the user's locale (LC_CTYPE), for
// standard error and other text meant for people on this machine: UTF-8 in
// a UTF-8 locale (and in the plain C locale), else the locale's own
// character set, with '?' for what it cannot show.
std::string cp1252ToLocale(std::string_view bytes);

} // namespace platform
