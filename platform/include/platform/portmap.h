#pragma once
// Serial port names. The programs name their ports "COM1", "COM2", ... (in
// any case: "Com1" is COM1). One port map, shared by all programs, says which
// device each name opens:
//
// 1. The per-run override, the environment variable DFSUITE_PORTS:
//        DFSUITE_PORTS="COM1=/dev/pts/7;COM3=/tmp/line2"
//    entries separated by ';', blanks around names and paths ignored. Tests
//    and the demo use it to point ports at pseudo-terminals. It wins over
//    the file.
// 2. The per-user file <userConfigDir()>/ports.ini (see inifile.h; normally
//    ~/.config/dfsuite/ports.ini), section [PORTS]:
//        [PORTS]
//        COM1=/dev/ttyUSB0
//        COM2=/dev/ttyACM0
// 3. Otherwise COMn is /dev/ttyS(n-1): COM1 is /dev/ttyS0, unless the environment
//    variable DFSUITE_PORTS_ONLY is "1": then only the names the map lists open anything
//    and the port lists hold only the map's own entries. The test runs and the demo set
//    it, so a program they start never reaches the machine's own serial devices, whatever
//    its settings name.
//
// A port given as a device path (it starts with '/') is used as it is, and
// the Windows device prefix "\\.\" before a COM name is accepted. Any other
// name resolves to nothing, so opening it fails as it would on Windows.
//
// The list of ports a user can choose from (enumerateSerialPorts) holds first
// the port map's own COM names whose device exists, then the serial devices
// that really exist on the machine: /dev/ttyUSB*, /dev/ttyACM* and /dev/ttyS*
// with a driver bound to them in the kernel's tty class, and for ttyS a UART
// behind them too (most ttyS nodes exist without one; the sysfs "type"
// attribute, or TIOCGSERIAL, tells). A present ttyS(n-1) is listed as COMn
// unless the map sends COMn elsewhere; other devices are listed by path. So
// the first entry, which port lists select unless told otherwise, is the
// first port of the map whenever the map has one.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The number of a "COMn" name (n >= 1, optional "\\.\" prefix), else nothing.
std::optional<int> comPortNumber(std::string_view name);

class PortMap {
public:
    PortMap() = default;
    // The map in force: file, then the environment override on top.
    static PortMap load();
    // The map from the given texts: the [PORTS] section of a ports.ini file's
    // bytes, then an override in the DFSUITE_PORTS form on top.
    static PortMap fromSources(std::string_view fileBytes, std::string_view overrideText);

    // Entries in the override form; later entries win, malformed ones are skipped.
    void applyOverride(std::string_view overrideText);
    void set(int comNumber, std::string device);

    // The device for a port name ("COM3", "com3", "/dev/ttyUSB0"); empty when
    // the name is neither a COM name nor a device path.
    std::string resolve(std::string_view port) const;
    // The explicit entries (without the /dev/ttyS defaults).
    const std::map<int, std::string>& entries() const { return entries_; }
    // Only the explicit entries count: no /dev/ttyS defaults, no devices found on the machine.
    bool mapOnly() const { return mapOnly_; }
    void setMapOnly(bool only) { mapOnly_ = only; }

private:
    std::map<int, std::string> entries_;
    bool mapOnly_ = false;
};

// The port map file: <userConfigDir()>/ports.ini.
std::string portMapFilePath();
// PortMap::load().resolve(port).
std::string resolvePortDevice(std::string_view port);

struct SerialPortInfo {
    std::string name;   // what the user picks and the programs store: "COM1" or a device path
    std::string device; // the device it opens
    bool operator==(const SerialPortInfo&) const = default;
};

// Where enumeration looks; tests point it at a folder of their own.
struct PortProbe {
    std::string devDir = "/dev";
    std::string sysClassTtyDir = "/sys/class/tty";
    // Whether a ttyS device without a sysfs "type" attribute has a UART; the
    // default opens it without waiting and asks TIOCGSERIAL.
    std::function<bool(const std::string& device)> uartPresent;
};

// The map's COM names by number, then the present ttyS under their COM names
// by number, then device paths in name order ("ttyUSB2" before "ttyUSB10").
std::vector<SerialPortInfo> enumerateSerialPorts(const PortMap& map, const PortProbe& probe = {});
std::vector<SerialPortInfo> enumerateSerialPorts();

// What a port list shows: the name, and the device it opens when that is
// another ("COM1  (/dev/pts/4)").
std::string portLabel(const SerialPortInfo& port);

} // namespace platform
