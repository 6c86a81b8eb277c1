#include "options/adminlock.h"

#include "platform/prompts.h"
#include "platform/tickcount.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace options {

namespace {

constexpr std::string_view kArgon2idPrefix = "$argon2id$";

void EnsureSodium() {
    // sodium_init is safe to call again and from several threads; it fails only when the
    // system offers no source of random numbers, and then no salt could be drawn.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

void Wipe(std::string& text) {
    if (!text.empty())
        sodium_memzero(text.data(), text.size());
    text.clear();
}

TPasswordEntry::~TPasswordEntry() {
    Wipe(First);
    Wipe(Second);
}

std::string HashPassword(std::string_view password) {
    if (password.empty())
        return {};
    EnsureSodium();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str_alg(
            out.data(), password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return std::string(kHashMarker) + out.data();
}

// The number after `key` ("m=", "t=") in the parameters of an Argon2id string, or -1.
long long costParameter(std::string_view hash, std::string_view key) {
    const std::size_t at = hash.find(key);
    if (at == std::string_view::npos)
        return -1;
    long long v = 0;
    std::size_t i = at + key.size();
    if (i >= hash.size() || hash[i] < '0' || hash[i] > '9')
        return -1;
    for (; i < hash.size() && hash[i] >= '0' && hash[i] <= '9'; ++i) {
        v = v * 10 + (hash[i] - '0');
        if (v > (1LL << 40))
            return -1;
    }
    return v;
}

bool IsHashedForm(std::string_view stored) {
    if (!stored.starts_with(kHashMarker))
        return false;
    const std::string_view hash = stored.substr(kHashMarker.size());
    if (!hash.starts_with(kArgon2idPrefix) || hash.size() >= crypto_pwhash_STRBYTES ||
        hash.find('\0') != std::string_view::npos)
        return false;
    // The cost is part of the stored text; a value edited to ask for gigabytes or hours would
    // stall the console at every check, so nothing beyond kMaxMemoryKiB and kMaxPasses is taken.
    const long long m = costParameter(hash, "$m=");
    const long long t = costParameter(hash, ",t=");
    return m > 0 && m <= kMaxMemoryKiB && t > 0 && t <= kMaxPasses;
}

bool IsDamagedHashForm(std::string_view stored) {
    return stored.starts_with(kHashMarker) && !IsHashedForm(stored);
}

bool VerifyPassword(std::string_view stored, std::string_view typed) {
    if (!IsHashedForm(stored))
        return false;
    EnsureSodium();
    const std::string hash(stored.substr(kHashMarker.size())); // NUL-terminated copy
    return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
}

std::string LegacyEncode(std::string_view password) {
    std::string out(password.rbegin(), password.rend());
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) + kLegacyOffset);
    return out;
}

std::string LegacyDecode(std::string_view stored) {
    std::string out(stored.rbegin(), stored.rend());
    for (char& c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) - kLegacyOffset);
    return out;
}

std::string NormaliseStoredForm(std::string_view lowvalue, bool* migrated) {
    if (migrated)
        *migrated = false;
    if (lowvalue.empty() || lowvalue.starts_with(kHashMarker))
        return std::string(lowvalue);
    std::string password = LegacyDecode(lowvalue);
    std::string hashed = HashPassword(password);
    Wipe(password);
    if (hashed.empty()) {
        // Without a hash the lock would silently open; keep the value as it was read so that
        // the settings file is written back unchanged and the lock stays on.
        return std::string(lowvalue);
    }
    if (migrated)
        *migrated = true;
    return hashed;
}

TPasswordCheck::TPasswordCheck() : Clock([] { return platform::tickCount(); }) {}

std::uint32_t TPasswordCheck::DelayAfter(int wrongInARow) {
    if (wrongInARow <= 3)
        return 0;
    const int exponent = std::min(wrongInARow - 4, 6); // 1 s, 2 s, 4 s ... 60 s
    return std::min<std::uint32_t>(1000u << exponent, 60000u);
}

std::uint32_t TPasswordCheck::ClosedForMs() const {
    if (closedFor_ == 0)
        return 0;
    const std::uint32_t passed = platform::ticksBetween(closedAt_, Clock());
    return passed >= closedFor_ ? 0 : closedFor_ - passed;
}

TCheckResult TPasswordCheck::Check(std::string_view stored, int protectFlag) {
    if (stored.empty() || protectFlag == 0)
        return TCheckResult::Passed;
    if (IsDamagedHashForm(stored)) {
        platform::ask(kPasswordErrorCaption, kStoredPasswordDamaged, platform::Buttons::Ok,
                      platform::Icon::Error);
        return TCheckResult::Damaged;
    }
    if (const std::uint32_t left = ClosedForMs(); left > 0) {
        const std::uint32_t seconds = (left + 999) / 1000;
        platform::ask(kPasswordErrorCaption, "Too many incorrect passwords. Try again in " +
                                                 std::to_string(seconds) + " seconds.");
        return TCheckResult::TooSoon;
    }
    bool right = false;
    if (AskPassword) {
        TPasswordEntry typed = AskPassword({kEnterPassword, false});
        right = VerifyPassword(stored, typed.First);
    }
    if (right) {
        wrongInARow_ = 0;
        closedFor_ = 0;
        return TCheckResult::Passed;
    }
    ++wrongInARow_;
    closedFor_ = DelayAfter(wrongInARow_);
    closedAt_ = Clock();
    platform::ask(kPasswordErrorCaption, kIncorrectPassword);
    return TCheckResult::Wrong;
}

} // namespace options
