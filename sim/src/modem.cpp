#include "sim/modem.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace sim {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr size_t kMaxCommandLine = 80;

int numericCode(const std::string& text) {
    if (text == "OK")
        return 0;
    if (text == "CONNECT")
        return 1;
    if (text == "RING")
        return 2;
    if (text == "NO CARRIER")
        return 3;
    if (text == "ERROR")
        return 4;
    if (text == "CONNECT 1200")
        return 5;
    if (text == "NO DIALTONE")
        return 6;
    if (text == "BUSY")
        return 7;
    if (text == "NO ANSWER")
        return 8;
    if (text == "CONNECT 2400")
        return 10;
    if (text == "CONNECT 4800")
        return 11;
    if (text == "CONNECT 9600")
        return 12;
    return 1;
}

const char* outcomeText(DialSpec::Outcome o) {
    switch (o) {
    case DialSpec::Outcome::NoCarrier:
        return "NO CARRIER";
    case DialSpec::Outcome::Busy:
        return "BUSY";
    case DialSpec::Outcome::NoAnswer:
        return "NO ANSWER";
    case DialSpec::Outcome::NoDialtone:
        return "NO DIALTONE";
    case DialSpec::Outcome::Error:
        return "ERROR";
    default:
        return "";
    }
}

char up(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
} // namespace

std::string normaliseNumber(const std::string& number) {
    std::string out;
    for (char c : number)
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#')
            out.push_back(c);
    return out;
}

Modem::Modem(const ModemSpec& spec, const World& world, std::uint64_t seed) : spec_(spec) {
    std::uint64_t s = seed;
    for (const auto& d : spec.numbers) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        sites_[normaliseNumber(d.number)] = std::make_unique<Bus>(d.units, world, s);
    }
    storedDtr_ = spec.dtr;
    resetSettings();
}

void Modem::resetSettings() {
    echo_ = true;
    verbose_ = true;
    quiet_ = false;
    guardRegister_ = std::max(0, static_cast<int>(spec_.guardMs / 20.0 + 0.5));
    escapeChar_ = '+';
    dtr_ = storedDtr_;
}

Bus* Modem::site(const std::string& number) {
    auto it = sites_.find(normaliseNumber(number));
    return it == sites_.end() ? nullptr : it->second.get();
}

void Modem::result(const std::string& text, double nowMs, std::vector<Emission>& out) {
    if (quiet_)
        return;
    const std::string s =
        verbose_ ? "\r\n" + text + "\r\n" : std::to_string(numericCode(text)) + "\r";
    Emission e;
    e.bytes.assign(s.begin(), s.end());
    e.readyMs = nowMs + spec_.commandDelayMs;
    out.push_back(std::move(e));
}

void Modem::feed(const std::uint8_t* data, size_t n, double nowMs, std::vector<Emission>& out) {
    if (!powered)
        return;
    for (size_t i = 0; i < n; ++i) {
        const std::uint8_t b = data[i];
        switch (mode_) {
        case Mode::Command:
        case Mode::OnlineCommand:
            commandByte(b, nowMs, out);
            break;
        case Mode::Dialing:
            // Any key but the line end of the dial command itself abandons the call.
            if (b != '\r' && b != '\n') {
                mode_ = Mode::Command;
                result("NO CARRIER", nowMs, out);
            }
            break;
        case Mode::Online: {
            const double guard = guardRegister_ * 20.0;
            if (b == escapeChar_ && (plusCount_ > 0 || nowMs - lastDataMs_ >= guard) &&
                plusCount_ < 3) {
                ++plusCount_;
                escapeDueMs_ = plusCount_ == 3 ? nowMs + guard : -1;
            } else {
                plusCount_ = 0;
                escapeDueMs_ = -1;
            }
            lastDataMs_ = nowMs;
            // Everything, the escape characters included, also goes to the far end.
            std::vector<Emission> remoteOut;
            remote_->feed(&b, 1, nowMs + spec_.latencyMs, remoteOut);
            forwardFromRemote(remoteOut, out);
            break;
        }
        }
    }
}

void Modem::forwardFromRemote(std::vector<Emission>& remoteOut, std::vector<Emission>& out) {
    for (auto& e : remoteOut) {
        e.readyMs += spec_.latencyMs;
        out.push_back(std::move(e));
    }
}

void Modem::commandByte(std::uint8_t b, double nowMs, std::vector<Emission>& out) {
    if (b == '\n')
        return; // line feeds after the carriage return are not echoed or collected
    if (echo_) {
        Emission e;
        e.bytes = {b};
        e.readyMs = nowMs;
        out.push_back(std::move(e));
    }
    if (b == '\r') {
        std::string line;
        line.swap(line_);
        runLine(line, nowMs, out);
        return;
    }
    if (b == 0x08) {
        if (!line_.empty())
            line_.pop_back();
        return;
    }
    if (line_.empty() && (b == 'A' || b == 'a'))
        line_.push_back(static_cast<char>(b));
    else if (!line_.empty()) {
        if (line_.size() == 1 && b == '/') {
            // A/ repeats the last command line at once.
            line_.clear();
            runLine(lastLine_, nowMs, out);
            return;
        }
        if (line_.size() == 1 && up(static_cast<char>(b)) != 'T')
            line_.clear(); // not "AT": keep looking for the attention characters
        else if (line_.size() < kMaxCommandLine + 1)
            line_.push_back(static_cast<char>(b));
    }
}

void Modem::runLine(const std::string& line, double nowMs, std::vector<Emission>& out) {
    if (line.size() < 2 || up(line[0]) != 'A' || up(line[1]) != 'T')
        return; // no attention characters: nothing to answer
    commandLines.push_back(line);
    lastLine_ = line;
    if (line.size() > kMaxCommandLine) {
        result("ERROR", nowMs, out);
        return;
    }
    bool dialled = false, suppressOk = false;
    if (!execute(line.substr(2), nowMs, out, dialled, suppressOk))
        result("ERROR", nowMs, out);
    else if (!dialled && !suppressOk)
        result("OK", nowMs, out);
}

bool Modem::execute(const std::string& c, double nowMs, std::vector<Emission>& out, bool& dialled,
                    bool& suppressOk) {
    size_t i = 0;
    auto number = [&](int& v) {
        size_t start = i;
        v = 0;
        while (i < c.size() && std::isdigit(static_cast<unsigned char>(c[i])))
            v = v * 10 + (c[i++] - '0');
        return i > start;
    };
    while (i < c.size()) {
        const char k = up(c[i++]);
        if (k == ' ')
            continue;
        int v = 0;
        switch (k) {
        case 'D':
            dial(c.substr(i), nowMs, out);
            dialled = true;
            return true;
        case 'E':
        case 'Q':
        case 'V':
        case 'H':
        case 'O':
        case 'Z':
        case 'Y':
            number(v);
            if (v > 1)
                return false;
            if (k == 'E')
                echo_ = v == 1;
            if (k == 'Q')
                quiet_ = v == 1;
            if (k == 'V')
                verbose_ = v == 1;
            if (k == 'Z')
                resetSettings();
            if (k == 'H') {
                if (v == 0 && remote_) {
                    remote_ = nullptr;
                    mode_ = Mode::Command;
                }
            }
            if (k == 'O') {
                if (!remote_)
                    return false;
                mode_ = Mode::Online;
                plusCount_ = 0;
                lastDataMs_ = nowMs;
                result("CONNECT " + std::to_string(connectSpeed_), nowMs, out);
                suppressOk = true;
                return true;
            }
            break;
        case 'X':
            number(v);
            if (v > 4)
                return false;
            break;
        case 'L':
        case 'M':
        case 'W':
            number(v);
            if (v > 3)
                return false;
            break;
        case 'B':
        case 'N':
        case 'P':
        case 'T':
            number(v);
            break;
        case 'I':
            number(v);
            result(v == 0 ? "5601" : "MT5600 DSVD", nowMs, out);
            break;
        case 'A':
            // No call is ringing.
            result("NO CARRIER", nowMs, out);
            suppressOk = true;
            return true;
        case 'S': {
            int reg = 0;
            if (!number(reg) || reg > 255)
                return false;
            if (i < c.size() && c[i] == '?') {
                ++i;
                const int val = reg == 12 ? guardRegister_ : reg == 2 ? escapeChar_ : 0;
                result(std::string(3 - std::min<size_t>(3, std::to_string(val).size()), '0') +
                           std::to_string(val),
                       nowMs, out);
                break;
            }
            if (i >= c.size() || c[i] != '=')
                return false;
            ++i;
            number(v);
            if (v > 255)
                return false;
            if (reg == 12)
                guardRegister_ = v;
            if (reg == 2)
                escapeChar_ = static_cast<std::uint8_t>(v);
            break;
        }
        case '&':
        case '\\':
        case '%': {
            if (i >= c.size() || !std::isalpha(static_cast<unsigned char>(c[i])))
                return false;
            const char sub = up(c[i++]);
            number(v);
            if (k == '&' && sub == 'F') {
                resetSettings();
                dtr_ = 2;
            }
            if (k == '&' && sub == 'D') {
                if (v > 3)
                    return false;
                dtr_ = v;
            }
            if (k == '&' && sub == 'W')
                storedDtr_ = dtr_;
            break;
        }
        case '#':
        case '$':
        case '-':
        case '+':
        case '*': {
            // Extended commands: a name, then "=value", "?" or digits.
            size_t start = i;
            while (i < c.size() && std::isalpha(static_cast<unsigned char>(c[i])))
                ++i;
            if (i == start)
                return false;
            if (i < c.size() && c[i] == '=') {
                ++i;
                size_t vs = i;
                while (i < c.size() &&
                       (std::isalnum(static_cast<unsigned char>(c[i])) || c[i] == ','))
                    ++i;
                if (i == vs)
                    return false;
            } else if (i < c.size() && c[i] == '?') {
                ++i;
            } else {
                number(v);
            }
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

void Modem::dial(const std::string& raw, double nowMs, std::vector<Emission>& out) {
    const std::string number = normaliseNumber(raw);
    lastDialled_ = number;
    if (number.empty()) {
        result("NO DIALTONE", nowMs, out);
        return;
    }
    dialSite_ = nullptr;
    dialOutcome_ = spec_.unknownNumber;
    double delay = spec_.unknownDelayMs;
    for (const auto& d : spec_.numbers)
        if (normaliseNumber(d.number) == number) {
            dialOutcome_ = d.outcome;
            dialSpeed_ = d.speed;
            delay = d.delayMs;
            dialSite_ = sites_[number].get();
        }
    mode_ = Mode::Dialing;
    dialDueMs_ = dialOutcome_ == DialSpec::Outcome::Silent ? kInf : nowMs + delay;
}

void Modem::finishDial(double nowMs, std::vector<Emission>& out) {
    if (dialOutcome_ == DialSpec::Outcome::Connect && dialSite_) {
        remote_ = dialSite_;
        connectSpeed_ = dialSpeed_;
        mode_ = Mode::Online;
        plusCount_ = 0;
        lastDataMs_ = nowMs;
        result("CONNECT " + std::to_string(dialSpeed_), nowMs, out);
        if (onConnected)
            onConnected();
        return;
    }
    mode_ = Mode::Command;
    result(outcomeText(dialOutcome_ == DialSpec::Outcome::Connect ? DialSpec::Outcome::NoCarrier
                                                                  : dialOutcome_),
           nowMs, out);
}

void Modem::dropCarrier(double nowMs, std::vector<Emission>& out) {
    if (!remote_)
        return;
    remote_ = nullptr;
    mode_ = Mode::Command;
    result("NO CARRIER", nowMs, out);
}

void Modem::dtrDropped() {
    if (!powered)
        return;
    ++dtrDrops;
    plusCount_ = 0;
    escapeDueMs_ = -1;
    line_.clear();
    if (dtr_ == 0)
        return;
    if (dtr_ == 1) {
        if (mode_ == Mode::Online)
            mode_ = Mode::OnlineCommand;
        return;
    }
    remote_ = nullptr;
    mode_ = Mode::Command;
    if (dtr_ == 3)
        resetSettings();
}

double Modem::nextEventMs() const {
    double t = kInf;
    if (mode_ == Mode::Dialing)
        t = dialDueMs_;
    if (mode_ == Mode::Online && escapeDueMs_ >= 0)
        t = std::min(t, escapeDueMs_);
    if (remote_)
        t = std::min(t, remote_->nextEventMs());
    return t;
}

void Modem::onTimer(double nowMs, std::vector<Emission>& out) {
    if (mode_ == Mode::Dialing && nowMs >= dialDueMs_)
        finishDial(nowMs, out);
    if (mode_ == Mode::Online && escapeDueMs_ >= 0 && nowMs >= escapeDueMs_) {
        escapeDueMs_ = -1;
        plusCount_ = 0;
        mode_ = Mode::OnlineCommand;
        result("OK", nowMs, out);
    }
    if (remote_) {
        std::vector<Emission> remoteOut;
        remote_->onTimer(nowMs, remoteOut);
        // Only data mode carries the far end's bytes to the PC.
        if (mode_ == Mode::Online)
            forwardFromRemote(remoteOut, out);
    }
}

} // namespace sim
