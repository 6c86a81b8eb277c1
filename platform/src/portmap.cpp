#include "platform/portmap.h"

#include "platform/inifile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/serial.h>
#include <set>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kMaxComNumber = 256;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::optional<int> trailingNumber(std::string_view s) {
    if (s.empty() || s.size() > 4 || (s.size() > 1 && s.front() == '0'))
        return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string canonical(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// "ttyUSB2" < "ttyUSB10": digits compared as numbers.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie])))
                ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je])))
                ++je;
            std::string_view na(a.data() + i, ie - i), nb(b.data() + j, je - j);
            while (na.size() > 1 && na.front() == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0')
                nb.remove_prefix(1);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

bool defaultUartPresent(const std::string& device) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info{};
    bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

// A serial device really exists when the kernel's tty class shows a driver
// bound to it; a ttyS node also needs a UART, which it has when the kernel
// says its type is known (most PCs have ttyS0..31 nodes without one).
bool realSerialDevice(const std::string& name, const std::string& device, const PortProbe& probe) {
    const std::string sys = probe.sysClassTtyDir + "/" + name;
    if (!exists(sys + "/device/driver"))
        return false;
    if (name.compare(0, 4, "ttyS") != 0)
        return true;
    std::ifstream typeFile(sys + "/type");
    if (typeFile) {
        long type = -1;
        typeFile >> type;
        return typeFile && type != PORT_UNKNOWN;
    }
    return probe.uartPresent ? probe.uartPresent(device) : defaultUartPresent(device);
}

} // namespace

std::optional<int> comPortNumber(std::string_view name) {
    name = trim(name);
    if (name.substr(0, 4) == "\\\\.\\")
        name.remove_prefix(4);
    if (name.size() < 4)
        return std::nullopt;
    auto up = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    if (up(name[0]) != 'C' || up(name[1]) != 'O' || up(name[2]) != 'M')
        return std::nullopt;
    auto n = trailingNumber(name.substr(3));
    if (!n || *n < 1 || *n > kMaxComNumber)
        return std::nullopt;
    return n;
}

PortMap PortMap::load() {
    std::string fileBytes;
    {
        std::ifstream in(portMapFilePath(), std::ios::binary);
        if (in)
            fileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const char* env = std::getenv("DFSUITE_PORTS");
    PortMap map = fromSources(fileBytes, env ? env : "");
    const char* only = std::getenv("DFSUITE_PORTS_ONLY");
    map.setMapOnly(only && std::string_view(only) == "1");
    return map;
}

PortMap PortMap::fromSources(std::string_view fileBytes, std::string_view overrideText) {
    PortMap map;
    IniFile file = IniFile::fromBytes(fileBytes);
    for (const auto& [key, value] : file.values("PORTS")) {
        auto n = comPortNumber(key);
        if (n && !value.empty())
            map.set(*n, value);
    }
    map.applyOverride(overrideText);
    return map;
}

void PortMap::applyOverride(std::string_view text) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(';', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view entry = text.substr(pos, end - pos);
        pos = end + 1;
        std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        auto n = comPortNumber(entry.substr(0, eq));
        std::string_view device = trim(entry.substr(eq + 1));
        if (n && !device.empty())
            set(*n, std::string(device));
    }
}

void PortMap::set(int comNumber, std::string device) {
    entries_[comNumber] = std::move(device);
}

std::string PortMap::resolve(std::string_view port) const {
    std::string_view p = trim(port);
    if (!p.empty() && p.front() == '/')
        return std::string(p);
    auto n = comPortNumber(p);
    if (!n)
        return {};
    auto it = entries_.find(*n);
    if (it != entries_.end())
        return it->second;
    if (mapOnly_)
        return {};
    return "/dev/ttyS" + std::to_string(*n - 1);
}

std::string portMapFilePath() {
    return userConfigDir() + "/ports.ini";
}

std::string resolvePortDevice(std::string_view port) {
    return PortMap::load().resolve(port);
}

std::vector<SerialPortInfo> enumerateSerialPorts(const PortMap& map, const PortProbe& probe) {
    std::vector<SerialPortInfo> mapped; // the map's own entries, by number
    std::vector<SerialPortInfo> coms;   // present ttyS(n-1) under their default COMn
    std::vector<SerialPortInfo> paths;
    std::set<std::string> listed; // canonical devices already in the list

    for (const auto& [n, device] : map.entries()) {
        if (!exists(device))
            continue;
        mapped.push_back({"COM" + std::to_string(n), device});
        listed.insert(canonical(device));
    }
    if (map.mapOnly())
        return mapped;

    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(probe.devDir, ec)) {
        const std::string name = entry.path().filename().string();
        for (std::string_view prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                trailingNumber(std::string_view(name).substr(prefix.size()))) {
                names.push_back(name);
                break;
            }
        }
    }
    for (const std::string& name : names) {
        const std::string device = probe.devDir + "/" + name;
        if (listed.count(canonical(device)))
            continue;
        if (!realSerialDevice(name, device, probe))
            continue;
        const bool isTtyS = name.compare(0, 4, "ttyS") == 0;
        listed.insert(canonical(device));
        if (isTtyS) {
            const int n = *trailingNumber(std::string_view(name).substr(4)) + 1;
            if (n <= kMaxComNumber && !map.entries().count(n)) {
                coms.push_back({"COM" + std::to_string(n), device});
                continue;
            }
        }
        paths.push_back({device, device});
    }

    std::sort(coms.begin(), coms.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return *comPortNumber(a.name) < *comPortNumber(b.name);
    });
    std::sort(paths.begin(), paths.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return naturalLess(a.name, b.name);
    });
    mapped.insert(mapped.end(), coms.begin(), coms.end());
    mapped.insert(mapped.end(), paths.begin(), paths.end());
    return mapped;
}

std::string portLabel(const SerialPortInfo& port) {
    if (port.device.empty() || port.device == port.name)
        return port.name;
    return port.name + "  (" + port.device + ")";
}

std::vector<SerialPortInfo> enumerateSerialPorts() {
    return enumerateSerialPorts(PortMap::load());
}

} // namespace platform
