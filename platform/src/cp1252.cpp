#include "platform/cp1252.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

namespace platform {
namespace {

// 0x80..0x9F. The undefined positions hold the control character of the
// same number.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

} // namespace

char16_t cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

std::optional<unsigned char> unicodeToCp1252(char32_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<unsigned char>(ch);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == ch)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

QString fromCp1252(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes)
        out.append(QChar(cp1252ToUnicode(static_cast<unsigned char>(c))));
    return out;
}

QString fromCp1252(const QByteArray& bytes) {
    return fromCp1252(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string toCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // Code points, not UTF-16 units: a character outside the basic plane is
    // one '?' (a lone surrogate is one too).
    for (char32_t ch : text.toUcs4()) {
        auto b = unicodeToCp1252(ch);
        out.push_back(b ? static_cast<char>(*b) : '?');
    }
    return out;
}

QByteArray toCp1252Bytes(const QString& text) {
    std::string s = toCp1252(text);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace platform

namespace platform {

std::string cp1252ToLocale(std::string_view bytes) {
    const QByteArray utf8 = fromCp1252(bytes).toUtf8();
    const char* codeset = nl_langinfo(CODESET);
    // The C locale names plain ASCII; a terminal there is UTF-8 in practice,
    // and '?' for every accent would lose what the text said.
    if (!codeset || !*codeset || std::strcmp(codeset, "UTF-8") == 0 ||
        std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0)
        return utf8.toStdString();
    const std::string target = std::string(codeset) + "//TRANSLIT";
    iconv_t cd = iconv_open(target.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8.toStdString();
    std::string out(static_cast<std::size_t>(utf8.size()) * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    std::size_t inLeft = static_cast<std::size_t>(utf8.size());
    char* to = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ || outLeft == 0)
            break;
        // A character the locale cannot show, even approximately.
        *to++ = '?';
        --outLeft;
        const auto lead = static_cast<unsigned char>(*in);
        const std::size_t skip = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t n = std::min(skip, inLeft);
        in += n;
        inLeft -= n;
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace platform
