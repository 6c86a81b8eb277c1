#include "sim/scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>
#include <stdexcept>

namespace sim {

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

// Every object names its keys; a misspelt key is an error rather than a silent default.
void checkKeys(const QJsonObject& o, const std::string& where,
               std::initializer_list<const char*> keys) {
    std::set<QString> allowed;
    for (const char* k : keys)
        allowed.insert(QString::fromLatin1(k));
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!allowed.count(it.key()))
            fail(where, "unknown key \"" + it.key().toStdString() + "\"");
}

double num(const QJsonObject& o, const char* key, double def, const std::string& where) {
    if (!o.contains(QLatin1String(key)))
        return def;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        fail(where, std::string(key) + " must be a number");
    return v.toDouble();
}

int integer(const QJsonObject& o, const char* key, int def, const std::string& where) {
    if (!o.contains(QLatin1String(key)))
        return def;
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString()) {
        // Addresses may be written "0x4A".
        bool ok = false;
        const int x = v.toString().toInt(&ok, 0);
        if (!ok)
            fail(where, std::string(key) + " must be a whole number");
        return x;
    }
    if (!v.isDouble() || v.toDouble() != static_cast<double>(v.toInt()))
        fail(where, std::string(key) + " must be a whole number");
    return v.toInt();
}

std::string str(const QJsonObject& o, const char* key, const std::string& def,
                const std::string& where) {
    if (!o.contains(QLatin1String(key)))
        return def;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        fail(where, std::string(key) + " must be text");
    return v.toString().toStdString();
}

bool boolean(const QJsonObject& o, const char* key, bool def, const std::string& where) {
    if (!o.contains(QLatin1String(key)))
        return def;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        fail(where, std::string(key) + " must be true or false");
    return v.toBool();
}

QJsonArray array(const QJsonObject& o, const char* key, const std::string& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return {};
    if (!v.isArray())
        fail(where, std::string(key) + " must be a list");
    return v.toArray();
}

GeoPoint point(const QJsonValue& v, const std::string& where) {
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble())
        fail(where, "a track point is [latitude, longitude]");
    return {a[0].toDouble(), a[1].toDouble()};
}

std::uint8_t modeByte(const QJsonObject& o, const std::string& where) {
    const QJsonValue v = o.value(QLatin1String("mode"));
    if (v.isUndefined())
        return 0x05;
    if (v.isDouble())
        return static_cast<std::uint8_t>(v.toInt());
    const std::string m = v.toString().toUpper().toStdString();
    if (m == "LSB")
        return 0x00;
    if (m == "USB")
        return 0x01;
    if (m == "AM")
        return 0x02;
    if (m == "CW")
        return 0x03;
    if (m == "FM")
        return 0x05;
    if (m == "WFM")
        return 0x06;
    fail(where, "mode is LSB, USB, AM, CW, FM or WFM");
}

MemoryChannel channel(const QJsonValue& v, const std::string& where) {
    MemoryChannel c;
    if (v.isDouble()) {
        c.frequencyMHz = v.toDouble();
        return c;
    }
    if (!v.isObject())
        fail(where, "a channel is a frequency in MHz or an object");
    const QJsonObject o = v.toObject();
    checkKeys(o, where, {"frequencyMHz", "mode", "filter"});
    c.frequencyMHz = num(o, "frequencyMHz", 0, where);
    c.mode = modeByte(o, where);
    c.filter = static_cast<std::uint8_t>(integer(o, "filter", 1, where));
    return c;
}

std::map<int, MemoryChannel> channels(const QJsonObject& o, const char* key, int lo, int hi,
                                      const std::string& where) {
    std::map<int, MemoryChannel> out;
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return out;
    if (!v.isObject())
        fail(where, std::string(key) + " maps channel numbers to frequencies");
    const QJsonObject m = v.toObject();
    for (auto it = m.begin(); it != m.end(); ++it) {
        bool ok = false;
        const int n = it.key().toInt(&ok);
        if (!ok || n < lo || n > hi)
            fail(where, "channel " + it.key().toStdString() + " is outside " + std::to_string(lo) +
                            ".." + std::to_string(hi));
        out[n] = channel(it.value(), where + " channel " + it.key().toStdString());
    }
    return out;
}

FaultSpec fault(const QJsonValue& v, const std::string& where) {
    const QJsonObject o = v.toObject();
    checkKeys(o, where,
              {"type", "probability", "from", "to", "count", "delayMs", "gapMs", "bytes"});
    FaultSpec f;
    if (!parseFaultType(str(o, "type", "", where), f.type))
        fail(where, "type is drop, late, corrupt, split, stray, silent or vanish");
    f.probability = num(o, "probability", 1.0, where);
    f.fromS = num(o, "from", 0, where);
    f.toS = num(o, "to", f.toS, where);
    f.count = integer(o, "count", -1, where);
    f.delayMs = num(o, "delayMs", f.delayMs, where);
    f.gapMs = num(o, "gapMs", f.gapMs, where);
    f.strayBytes = integer(o, "bytes", f.strayBytes, where);
    return f;
}

std::vector<FaultSpec> faults(const QJsonObject& o, const std::string& where) {
    std::vector<FaultSpec> out;
    for (const auto& v : array(o, "faults", where))
        out.push_back(fault(v, where + " fault"));
    return out;
}

ReceiverSpec receiver(const QJsonObject& o, const std::string& where) {
    checkKeys(o, where,
              {"type", "address", "frequencyMHz", "mode", "filter", "echo", "power", "relayMs",
               "banks", "memories"});
    ReceiverSpec r;
    const std::string type = str(o, "type", "", where);
    if (type == "IC-R8500")
        r.kind = ReceiverSpec::Kind::IcR8500;
    else if (type == "IC-R7000")
        r.kind = ReceiverSpec::Kind::IcR7000;
    else if (type == "AR5000")
        r.kind = ReceiverSpec::Kind::Ar5000;
    else if (type == "AR8600")
        r.kind = ReceiverSpec::Kind::Ar8600;
    else
        fail(where, "type is IC-R8500, IC-R7000, AR5000 or AR8600");
    const int addr = integer(o, "address", 0x4A, where);
    if (addr < 0x01 || addr > 0x9F)
        fail(where, "a CI-V address is 0x01..0x9F");
    r.civAddress = static_cast<std::uint8_t>(addr);
    r.frequencyMHz = num(o, "frequencyMHz", r.frequencyMHz, where);
    r.mode = modeByte(o, where);
    r.filter = static_cast<std::uint8_t>(integer(o, "filter", 1, where));
    r.echo = boolean(o, "echo", false, where);
    r.power = boolean(o, "power", true, where);
    r.relayMs = num(o, "relayMs", r.relayMs, where);
    for (const auto& bv : array(o, "banks", where)) {
        const QJsonObject b = bv.toObject();
        const std::string bw = where + " bank";
        checkKeys(b, bw, {"bank", "name", "channels"});
        const int n = integer(b, "bank", -1, bw);
        if (n < 0 || n > 24)
            fail(bw, "bank is 0..24");
        MemoryBank bank;
        bank.name = str(b, "name", "", bw);
        bank.channels = channels(b, "channels", 0, 99, bw);
        r.banks[n] = bank;
    }
    r.memories = channels(o, "memories", 1, 99, where + " memories");
    return r;
}

UnitSpec unit(const QJsonValue& v, const std::string& whereLine) {
    const QJsonObject o = v.toObject();
    UnitSpec u;
    u.name = str(o, "name", u.name, whereLine);
    const std::string where = whereLine + " unit " + u.name;
    checkKeys(o, where,
              {"name", "address", "lat", "lon", "model", "firmware", "protocols", "connector",
               "turnaroundMs", "noiseDeg", "bearingErrorDeg", "frequencyMHz", "autoOutput",
               "updateRateCode", "receiver", "faults"});
    u.address = integer(o, "address", 1, where);
    if (u.address < 1 || u.address > 127)
        fail(where, "a DF address is 1..127");
    u.position = {num(o, "lat", 0, where), num(o, "lon", 0, where)};
    u.model = str(o, "model", u.model, where);
    u.firmware = str(o, "firmware", u.firmware, where);
    const std::string protocols = str(o, "protocols", "both", where);
    if (protocols != "both" && protocols != "binary" && protocols != "ascii")
        fail(where, "protocols is both, binary or ascii");
    u.binary = protocols != "ascii";
    u.ascii = protocols != "binary";
    u.connector = str(o, "connector", "J1", where);
    if (u.connector != "J1" && u.connector != "J2" && u.connector != "J4")
        fail(where, "connector is J1, J2 or J4");
    u.turnaroundMs = num(o, "turnaroundMs", u.turnaroundMs, where);
    u.noiseDeg = num(o, "noiseDeg", u.noiseDeg, where);
    u.bearingErrorDeg = num(o, "bearingErrorDeg", 0, where);
    if (o.contains(QLatin1String("frequencyMHz")))
        u.frequencyMHz = num(o, "frequencyMHz", 0, where);
    u.autoOutput = boolean(o, "autoOutput", false, where);
    if (o.contains(QLatin1String("updateRateCode")))
        u.updateRateCode = integer(o, "updateRateCode", 5, where);
    if (o.contains(QLatin1String("receiver")))
        u.receiver = receiver(o.value(QLatin1String("receiver")).toObject(), where + " receiver");
    u.faults = faults(o, where);
    return u;
}

std::vector<UnitSpec> units(const QJsonObject& o, const std::string& where) {
    std::vector<UnitSpec> out;
    for (const auto& v : array(o, "units", where))
        out.push_back(unit(v, where));
    return out;
}

ModemSpec modem(const QJsonValue& v, const std::string& whereLine) {
    const QJsonObject o = v.toObject();
    ModemSpec m;
    m.name = str(o, "name", m.name, whereLine);
    const std::string where = whereLine + " modem " + m.name;
    checkKeys(
        o, where,
        {"name", "numbers", "unknownNumber", "unknownDelayMs", "latencyMs", "guardMs", "dtr"});
    if (!parseOutcome(str(o, "unknownNumber", "no answer", where), m.unknownNumber))
        fail(where, "unknownNumber is an outcome (connect, no carrier, busy, ...)");
    m.unknownDelayMs = num(o, "unknownDelayMs", m.unknownDelayMs, where);
    m.latencyMs = num(o, "latencyMs", m.latencyMs, where);
    m.guardMs = num(o, "guardMs", m.guardMs, where);
    m.dtr = integer(o, "dtr", m.dtr, where);
    if (m.dtr < 0 || m.dtr > 3)
        fail(where, "dtr is 0, 1, 2 or 3 (what a drop of DTR does, as &D)");
    for (const auto& nv : array(o, "numbers", where)) {
        const QJsonObject n = nv.toObject();
        DialSpec d;
        d.number = str(n, "number", "", where);
        const std::string nw = where + " number " + d.number;
        checkKeys(n, nw, {"number", "result", "speed", "delayMs", "units"});
        if (!parseOutcome(str(n, "result", "connect", nw), d.outcome))
            fail(nw,
                 "result is connect, no carrier, busy, no answer, no dialtone, error or silent");
        d.speed = integer(n, "speed", d.speed, nw);
        d.delayMs = num(n, "delayMs", d.delayMs, nw);
        d.units = units(n, nw);
        m.numbers.push_back(d);
    }
    return m;
}

} // namespace

bool parseOutcome(const std::string& text, DialSpec::Outcome& out) {
    static const std::pair<const char*, DialSpec::Outcome> names[] = {
        {"connect", DialSpec::Outcome::Connect},
        {"no carrier", DialSpec::Outcome::NoCarrier},
        {"busy", DialSpec::Outcome::Busy},
        {"no answer", DialSpec::Outcome::NoAnswer},
        {"no dialtone", DialSpec::Outcome::NoDialtone},
        {"error", DialSpec::Outcome::Error},
        {"silent", DialSpec::Outcome::Silent},
    };
    for (const auto& [n, o] : names)
        if (text == n) {
            out = o;
            return true;
        }
    return false;
}

Scenario Scenario::fromJson(const std::string& json) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &err);
    if (doc.isNull())
        fail("scenario",
             err.errorString().toStdString() + " at offset " + std::to_string(err.offset));
    if (!doc.isObject())
        fail("scenario", "the file holds one object");
    const QJsonObject root = doc.object();
    checkKeys(root, "scenario", {"seed", "transmitters", "lines", "comment"});
    Scenario s;
    s.seed = static_cast<std::uint64_t>(integer(root, "seed", 1, "scenario"));
    for (const auto& tv : array(root, "transmitters", "scenario")) {
        const QJsonObject o = tv.toObject();
        TransmitterSpec t;
        t.name = str(o, "name", t.name, "transmitter");
        const std::string where = "transmitter " + t.name;
        checkKeys(o, where,
                  {"name", "lat", "lon", "track", "speedKmh", "frequencyMHz", "bandwidthKHz",
                   "s9DistanceKm", "duty"});
        t.position = {num(o, "lat", 0, where), num(o, "lon", 0, where)};
        for (const auto& p : array(o, "track", where))
            t.track.push_back(point(p, where));
        t.speedKmh = num(o, "speedKmh", 0, where);
        t.frequencyMHz = num(o, "frequencyMHz", t.frequencyMHz, where);
        t.bandwidthKHz = num(o, "bandwidthKHz", t.bandwidthKHz, where);
        t.s9DistanceKm = num(o, "s9DistanceKm", t.s9DistanceKm, where);
        if (o.contains(QLatin1String("duty"))) {
            const QJsonObject d = o.value(QLatin1String("duty")).toObject();
            checkKeys(d, where + " duty", {"periodS", "on", "phaseS"});
            t.dutyPeriodS = num(d, "periodS", 0, where);
            t.dutyOn = num(d, "on", 1, where);
            t.dutyPhaseS = num(d, "phaseS", 0, where);
        }
        s.transmitters.push_back(t);
    }
    std::set<std::string> names;
    for (const auto& lv : array(root, "lines", "scenario")) {
        const QJsonObject o = lv.toObject();
        LineSpec l;
        l.name = str(o, "name", l.name, "line");
        const std::string where = "line " + l.name;
        checkKeys(o, where,
                  {"name", "baud", "dataBits", "parity", "stopBits", "strictSettings", "units",
                   "modems", "faults"});
        if (l.name.empty() || l.name.find('/') != std::string::npos || l.name[0] == '.')
            fail(where, "a line name is a plain file name");
        if (!names.insert(l.name).second)
            fail(where, "two lines have this name");
        l.baud = integer(o, "baud", l.baud, where);
        l.dataBits = integer(o, "dataBits", l.dataBits, where);
        const std::string parity = str(o, "parity", "N", where);
        if (parity != "N" && parity != "E" && parity != "O")
            fail(where, "parity is N, E or O");
        l.parity = parity[0];
        l.stopBits = integer(o, "stopBits", l.stopBits, where);
        l.strictSettings = boolean(o, "strictSettings", true, where);
        l.units = units(o, where);
        for (const auto& mv : array(o, "modems", where))
            l.modems.push_back(modem(mv, where));
        if (!l.units.empty() && !l.modems.empty())
            fail(where, "a line holds DF units or modems, not both");
        l.faults = faults(o, where);
        s.lines.push_back(l);
    }
    if (s.lines.empty())
        fail("scenario", "no lines");
    return s;
}

Scenario Scenario::load(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        fail(path, f.errorString().toStdString());
    return fromJson(f.readAll().toStdString());
}

} // namespace sim
