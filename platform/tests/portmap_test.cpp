#include "platform/inifile.h"
#include "platform/portmap.h"
#include "scopedenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::PortMap;
using platform::SerialPortInfo;

namespace {
void touch(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}
} // namespace

TEST(PortMap, ComNames) {
    struct Case {
        const char* name;
        std::optional<int> number;
    };
    const Case cases[] = {
        {"COM1", 1},     {"com1", 1},  {"Com12", 12},  {" COM3 ", 3},      {"\\\\.\\COM10", 10},
        {"COM256", 256}, {"COM0", {}}, {"COM257", {}}, {"COM01", {}},      {"COM", {}},
        {"COM1a", {}},   {"LPT1", {}}, {"", {}},       {"/dev/ttyS0", {}}, {"COM-1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::comPortNumber(c.name), c.number) << c.name;
}

TEST(PortMap, TheOverrideWinsOverTheFileAndTtySIsTheDefault) {
    const PortMap map = PortMap::fromSources(
        "[OTHER]\nCOM4=/dev/not-this\n[Ports]\ncom1 = /dev/ttyUSB0\nCOM2=/dev/ttyACM0\nLPT1=/x\n",
        " COM2=/dev/pts/7 ; COM3=/tmp/line2;garbage;COM9=;=/dev/x;COM3=/tmp/line3");
    struct Case {
        const char* port;
        const char* device;
    };
    const Case cases[] = {
        {"COM1", "/dev/ttyUSB0"},         // from the file, any case
        {"Com2", "/dev/pts/7"},           // the override wins
        {"COM3", "/tmp/line3"},           // later override entries win
        {"COM4", "/dev/ttyS3"},           // another section of the file is not the map
        {"COM9", "/dev/ttyS8"},           // an empty entry is skipped
        {"/dev/ttyUSB5", "/dev/ttyUSB5"}, // a device path as it is
        {"\\\\.\\COM1", "/dev/ttyUSB0"},
        {"ttyUSB0", ""}, // neither: nothing to open
        {"LPT1", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.resolve(c.port), c.device) << c.port;
}

TEST(PortMap, LoadReadsTheUsersFileAndTheEnvironment) {
    QTemporaryDir cfg;
    ScopedEnv home("DFSUITE_CONFIG_HOME", cfg.path().toUtf8().constData());
    EXPECT_EQ(platform::portMapFilePath(), cfg.filePath("ports.ini").toStdString());
    {
        ScopedEnv none("DFSUITE_PORTS", nullptr);
        {
            ScopedEnv everyPort("DFSUITE_PORTS_ONLY", nullptr);
            EXPECT_EQ(platform::resolvePortDevice("COM2"), "/dev/ttyS1"); // no file yet
        }
        EXPECT_EQ(platform::resolvePortDevice("COM2"), ""); // only what the map lists
        platform::IniFile file(platform::portMapFilePath());
        file.writeString("PORTS", "COM2", "/dev/ttyUSB3");
        ASSERT_TRUE(file.save());
        EXPECT_EQ(platform::resolvePortDevice("COM2"), "/dev/ttyUSB3");
    }
    ScopedEnv run("DFSUITE_PORTS", "COM2=/dev/pts/4");
    EXPECT_EQ(platform::resolvePortDevice("com2"), "/dev/pts/4");
}

class PortEnumeration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        probe.devDir = root.filePath("dev").toStdString();
        probe.sysClassTtyDir = root.filePath("sys").toStdString();
        // The kernel's tty class as it shows serial ports: a device with a
        // driver link. ttyS0: a UART (sysfs type 4); ttyS1: a node without
        // one (type 0); ttyS2: no type attribute, the probe decides; ttyS3:
        // no sysfs entry; ttyS4: a UART type but no driver bound; ttyUSB10:
        // an adapter whose driver let go of it.
        for (const char* n : {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS4", "ttyUSB10", "ttyUSB2",
                              "ttyACM0", "ttySX", "ttyX1", "console", "ttyUSB"})
            touch(dev(n));
        for (const char* n : {"ttyS0", "ttyS1", "ttyS2", "ttyS4", "ttyUSB10", "ttyUSB2", "ttyACM0"})
            touch(root.filePath(QStringLiteral("sys/%1/device/uevent").arg(QLatin1String(n))));
        touch(root.filePath("drivers/port/bind"));
        for (const char* n : {"ttyS0", "ttyS1", "ttyS2", "ttyUSB2", "ttyACM0"})
            ASSERT_TRUE(QFile::link(
                root.filePath("drivers/port"),
                root.filePath(QStringLiteral("sys/%1/device/driver").arg(QLatin1String(n)))));
        touch(root.filePath("sys/ttyS0/type"), "4\n");
        touch(root.filePath("sys/ttyS1/type"), "0\n");
        touch(root.filePath("sys/ttyS4/type"), "4\n");
        probe.uartPresent = [this](const std::string& device) {
            probed.push_back(device);
            return device == dev("ttyS2").toStdString();
        };
        touch(root.filePath("pty5")); // stands for a pseudo-terminal
    }
    QString dev(const char* name) const { return root.filePath(QStringLiteral("dev/") + name); }
    std::string devs(const char* name) const { return dev(name).toStdString(); }

    QTemporaryDir root;
    platform::PortProbe probe;
    std::vector<std::string> probed;
};

TEST_F(PortEnumeration, MappedPortsFirstThenSerialHardwareWithADriver) {
    PortMap map;
    map.set(5, root.filePath("pty5").toStdString());
    map.set(6, root.filePath("missing").toStdString()); // its device is not there
    map.set(7, devs("ttyUSB2"));                        // listed once, by its COM name
    const std::vector<SerialPortInfo> expected = {
        {"COM5", root.filePath("pty5").toStdString()},
        {"COM7", devs("ttyUSB2")},
        {"COM1", devs("ttyS0")},
        {"COM3", devs("ttyS2")},
        {devs("ttyACM0"), devs("ttyACM0")},
    };
    EXPECT_EQ(platform::enumerateSerialPorts(map, probe), expected);
    EXPECT_EQ(probed, std::vector<std::string>{devs("ttyS2")}); // only where sysfs has no type

    map.setMapOnly(true); // the machine's own devices are not offered
    EXPECT_EQ(platform::enumerateSerialPorts(map, probe),
              std::vector<SerialPortInfo>(expected.begin(), expected.begin() + 2));
    EXPECT_EQ(map.resolve("COM1"), "");
}

TEST_F(PortEnumeration, ATtySWhoseComNameIsMappedElsewhereIsListedByPath) {
    PortMap map;
    map.set(1, root.filePath("pty5").toStdString());
    const auto ports = platform::enumerateSerialPorts(map, probe);
    ASSERT_GE(ports.size(), 2u);
    EXPECT_EQ(ports[0], (SerialPortInfo{"COM1", root.filePath("pty5").toStdString()}));
    EXPECT_EQ(ports[1], (SerialPortInfo{"COM3", devs("ttyS2")}));
    EXPECT_NE(std::find(ports.begin(), ports.end(), SerialPortInfo{devs("ttyS0"), devs("ttyS0")}),
              ports.end());
}
