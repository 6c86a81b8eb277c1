#include "platform/inifile.h"

#include "platform/userlocale.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Names and values are single lines.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// The text that reads back as `value`.
std::string quoteIfNeeded(const std::string& value) {
    const bool blanksAround = !value.empty() && (isBlank(value.front()) || isBlank(value.back()));
    const bool quotesAround = value.size() >= 2 &&
                              (value.front() == '"' || value.front() == '\'') &&
                              value.back() == value.front();
    if (blanksAround || quotesAround)
        return '"' + value + '"';
    return value;
}

mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

bool writeAll(const IniFile::SaveCalls& calls, int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = calls.write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC; // nothing taken and no error: the file cannot grow
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

namespace ini {

std::string unquote(std::string_view raw) {
    std::string_view v = trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::optional<int> parseInteger(std::string_view text) {
    std::string_view s = trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFull)
            return std::nullopt;
    }
    std::int64_t value;
    if (base == 16) {
        // Hexadecimal spells the 32 bits: 0xFFFFFFFF is -1.
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    } else {
        value = static_cast<std::int64_t>(v);
        if (value > (negative ? 2147483648LL : 2147483647LL))
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace ini

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    reload();
}

IniFile IniFile::fromBytes(std::string_view bytes) {
    IniFile f;
    f.parse(bytes);
    return f;
}

void IniFile::parse(std::string_view bytes) {
    sections_.clear();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // A line ends at CR LF, LF or a lone CR, as the Windows profile
        // functions read it; no name or value can hold a line break.
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view raw = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n')
            ++pos;

        std::string_view t = trim(raw);
        if (!t.empty() && t.front() == '[') {
            std::size_t close = t.find(']');
            if (close != std::string_view::npos) {
                Section s;
                s.name = std::string(trim(t.substr(1, close - 1)));
                s.hasHeader = true;
                s.header = std::string(raw);
                sections_.push_back(std::move(s));
                continue;
            }
        }
        Line line;
        line.text = std::string(raw);
        if (!t.empty() && t.front() != ';') {
            std::size_t eq = t.find('=');
            if (eq != std::string_view::npos && !trim(t.substr(0, eq)).empty()) {
                line.isKey = true;
                line.key = std::string(trim(t.substr(0, eq)));
                line.rawValue = std::string(t.substr(eq + 1));
            }
        }
        if (sections_.empty())
            sections_.push_back(Section{}); // lines before the first header
        sections_.back().lines.push_back(std::move(line));
    }
}

std::string IniFile::toBytes() const {
    std::string out;
    for (const Section& s : sections_) {
        if (s.hasHeader) {
            out += s.header;
            out += "\r\n";
        }
        for (const Line& l : s.lines) {
            out += l.text;
            out += "\r\n";
        }
    }
    return out;
}

bool IniFile::reload() {
    sections_.clear();
    if (path_.empty())
        return true;
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec))
        return !ec || ec == std::errc::no_such_file_or_directory ||
               ec == std::errc::not_a_directory;
    if (std::filesystem::is_directory(path_, ec))
        return false;
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad())
        return false;
    parse(buf.str());
    return true;
}

IniFile::SaveCalls IniFile::SaveCalls::system() {
    SaveCalls calls;
    calls.write = [](int fd, const void* data, std::size_t size) {
        return ::write(fd, data, size);
    };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    calls.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    return calls;
}

bool IniFile::save() const {
    return save(SaveCalls::system());
}

bool IniFile::save(const SaveCalls& calls) const {
    namespace fs = std::filesystem;
    if (path_.empty())
        return false;
    std::error_code ec;
    fs::path target(path_);
    // Write through a symbolic link, so the link stays a link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    fs::create_directories(dir, ec);
    if (ec) {
        errno = ec.value();
        return false;
    }

    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    mode_t mode =
        (::stat(target.c_str(), &st) == 0) ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    // The data reaches the disk before the rename makes it the file: after a crash the name
    // holds the old file or the whole new one.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(calls, fd, toBytes()) && calls.fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = calls.rename(tmpl.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int why = errno; // the failure's reason, not the clean-up's
        ::unlink(tmpl.c_str());
        errno = why;
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        calls.fsync(dfd);
        ::close(dfd);
    }
    return true;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    for (const Section& s : sections_)
        if (s.hasHeader && iequals(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::findSection(std::string_view name) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

const IniFile::Line* IniFile::findKey(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s)
        return nullptr;
    for (const Line& l : s->lines)
        if (l.isKey && iequals(l.key, key))
            return &l;
    return nullptr;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const Section& s : sections_)
        if (s.hasHeader && findSection(s.name) == &s)
            out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    for (const auto& kv : values(section))
        out.push_back(kv.first);
    return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::values(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const Section* s = findSection(section);
    if (!s)
        return out;
    for (const Line& l : s->lines) {
        if (!l.isKey)
            continue;
        bool seen = false;
        for (const auto& kv : out)
            seen = seen || iequals(kv.first, l.key);
        if (!seen)
            out.emplace_back(l.key, ini::unquote(l.rawValue));
    }
    return out;
}

bool IniFile::sectionExists(std::string_view section) const {
    return findSection(section);
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return findKey(section, key) != nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    const Line* l = findKey(section, key);
    return l ? ini::unquote(l->rawValue) : std::string(def);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    const Line* l = findKey(section, key);
    if (!l)
        return def;
    return ini::parseInteger(ini::unquote(l->rawValue)).value_or(def);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
    const Line* l = findKey(section, key);
    if (!l)
        return def;
    return UserLocale::parseDecimal(ini::unquote(l->rawValue)).value_or(def);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string sec(trim(oneLine(section)));
    const std::string k(trim(oneLine(key)));
    const std::string text = quoteIfNeeded(oneLine(value));

    Section* s = findSection(sec);
    if (!s) {
        Section fresh;
        fresh.name = sec;
        fresh.hasHeader = true;
        fresh.header = "[" + sec + "]";
        sections_.push_back(std::move(fresh));
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        if (l.isKey && iequals(l.key, k)) {
            l.rawValue = text;
            l.text = l.key + "=" + text;
            return;
        }
    }
    // After the last line that is not blank, so blank lines between sections stay.
    std::size_t at = s->lines.size();
    while (at > 0 && trim(s->lines[at - 1].text).empty())
        --at;
    Line line;
    line.isKey = true;
    line.key = k;
    line.rawValue = text;
    line.text = k + "=" + text;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
    writeString(section, key, UserLocale::formatShortest(value));
}

void IniFile::eraseSection(std::string_view section) {
    std::erase_if(sections_,
                  [&](const Section& s) { return s.hasHeader && iequals(s.name, section); });
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    for (Section& s : sections_)
        if (s.hasHeader && iequals(s.name, section))
            std::erase_if(s.lines, [&](const Line& l) { return l.isKey && iequals(l.key, key); });
}

std::string userConfigDir() {
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    std::string dir = env("DFSUITE_CONFIG_HOME");
    if (!dir.empty())
        return dir;
    dir = env("XDG_CONFIG_HOME");
    if (!dir.empty() && dir.front() == '/')
        return dir + "/dfsuite";
    dir = env("HOME");
    if (dir.empty())
        dir = std::filesystem::temp_directory_path().string();
    return dir + "/.config/dfsuite";
}

std::string registryIniPath(std::string_view keyPath) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= keyPath.size()) {
        std::size_t end = keyPath.find('\\', pos);
        if (end == std::string_view::npos)
            end = keyPath.size();
        std::string_view part = trim(keyPath.substr(pos, end - pos));
        pos = end + 1;
        if (part.empty())
            continue;
        std::string safe;
        bool onlyDots = true;
        for (char c : part) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_' || c == '.';
            safe.push_back(ok ? c : '_');
            onlyDots = onlyDots && c == '.';
        }
        parts.push_back(onlyDots ? std::string("_") : safe);
    }
    if (!parts.empty() && iequals(parts.front(), "Software"))
        parts.erase(parts.begin());
    if (parts.empty())
        return {};
    std::string path = userConfigDir() + "/registry";
    for (const std::string& p : parts)
        path += "/" + p;
    return path + ".ini";
}

} // namespace platform
