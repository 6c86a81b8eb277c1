#include "webview/settings.h"

#include "server/accesslist.h"
#include "server/localaddress.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>

namespace webview {

namespace {

constexpr const char* kSection = "WEBVIEW";
constexpr std::size_t kTokenDigits = 32;

bool IsToken(const std::string& text) {
    return text.size() == kTokenDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

} // namespace

std::string NewToken() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < 4; ++i) {
        const quint32 word = random->generate();
        for (int n = 0; n < 8; ++n)
            token += kDigits[(word >> (n * 4)) & 0xF];
    }
    return token;
}

TFieldViewSettings ReadFieldView(const platform::IniFile& ini) {
    TFieldViewSettings s;
    s.Enabled = ini.readBool(kSection, "ENABLED", s.Enabled);
    if (const int port = ini.readInteger(kSection, "PORT", s.Port); port >= 1 && port <= 65535)
        s.Port = port;
    s.Address = ini.readString(kSection, "ADDRESS", s.Address);
    s.Token = ini.readString(kSection, "TOKEN", "");
    if (!IsToken(s.Token))
        s.Token = NewToken();
    s.Allow = ini.readString(kSection, "ALLOW", "");
    return s;
}

void WriteFieldView(platform::IniFile& ini, const TFieldViewSettings& s) {
    ini.writeBool(kSection, "ENABLED", s.Enabled);
    ini.writeInteger(kSection, "PORT", s.Port);
    ini.writeString(kSection, "ADDRESS", s.Address);
    ini.writeString(kSection, "TOKEN", s.Token);
    ini.writeString(kSection, "ALLOW", s.Allow);
}

std::string FieldViewProblem(const TFieldViewSettings& s) {
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(s.Address).trimmed()))
        return "The field view's address must be an IP address, such as 127.0.0.1 or 0.0.0.0";
    std::string bad;
    if (!server::AccessList::parse(s.Allow, &bad))
        return "The field view's allow-list does not read at \"" + bad + "\"";
    return {};
}

std::string LinkHost(const TFieldViewSettings& s) {
    const QHostAddress address(QString::fromStdString(s.Address).trimmed());
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 ||
        address == QHostAddress::Any) {
        return server::ChooseLocalAddress("", server::SystemInterfaces(), [] {
            const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
            for (const QHostAddress& a : info.addresses())
                if (a.protocol() == QAbstractSocket::IPv4Protocol)
                    return a.toString().toStdString();
            return std::string("127.0.0.1");
        });
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return "[" + address.toString().toStdString() + "]";
    return address.toString().toStdString();
}

std::string PageLink(const TFieldViewSettings& s) {
    return "http://" + LinkHost(s) + ":" + std::to_string(s.Port) + "/?token=" + s.Token;
}

} // namespace webview
