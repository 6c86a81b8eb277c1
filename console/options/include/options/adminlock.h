#pragma once
// The administrator lock: the password's stored form in LOWVALUE, the check a protected
// command runs before it does anything, and the pace of wrong tries.
//
// Stored form. The password itself is never kept: LOWVALUE holds
//     "H1:" followed by libsodium's Argon2id string ("$argon2id$v=19$m=...,t=...,p=1$salt$hash")
// with a random 16-byte salt per password and libsodium's interactive cost (2 passes over
// 64 MiB). An empty value means no lock. The marker "H1:" tells this form from the reversible
// form of earlier installations (the password's bytes in reverse order, each raised by
// kLegacyOffset modulo 256): such a value is undone once when the settings are read, hashed at
// once, and only the hash is kept, so the next write of the settings file stores it. A value
// with the marker is never taken for the reversible form: one that cannot be checked (edited,
// cut short, or naming a cost beyond the limits below) is damaged. It is kept as it is, and
// every protected command stays locked until an administrator clears the value by hand.
//
// Wrong tries. Three wrong passwords in a row cost nothing more than the refusal; from the
// fourth on, each wrong password closes the password entry for 1, 2, 4, ... seconds
// (2^(n-4) seconds, n: wrong passwords in a row), at most 60 seconds. While it is closed a
// protected command is refused with "Too many incorrect passwords. Try again in N seconds." without
// asking. A right password opens it and starts the count afresh. The count lives in memory only: a
// restart of the console (which takes longer than a few tries) clears it.
//
// Texts typed by the user are wiped from memory once they have been hashed or compared.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace options {

inline constexpr std::string_view kHashMarker = "H1:";
inline constexpr unsigned char kLegacyOffset = 5;
// The largest cost a stored hash may name: 256 MiB and 8 passes.
inline constexpr long long kMaxMemoryKiB = 256 * 1024;
inline constexpr long long kMaxPasses = 8;

// The stored form of a new password (a fresh salt each time). Empty when the password is
// empty or the hash could not be computed (out of memory).
std::string HashPassword(std::string_view password);
// Whether the stored form is the hashed form (marker, an Argon2id string, a cost within
// kMaxMemoryKiB and kMaxPasses).
bool IsHashedForm(std::string_view stored);
// Whether the stored form carries the marker but is no hashed form that can be checked.
bool IsDamagedHashForm(std::string_view stored);
// Whether `typed` is the password of the hashed stored form. False for any other form.
bool VerifyPassword(std::string_view stored, std::string_view typed);

// The reversible form of earlier installations, both ways.
std::string LegacyEncode(std::string_view password);
std::string LegacyDecode(std::string_view stored);

// The stored form as the console keeps it from now on: empty stays empty, a marked form (hashed
// or damaged) stays as it is, and the reversible form is replaced by the hash of the password
// it holds.
// `migrated` tells whether the reversible form was replaced.
std::string NormaliseStoredForm(std::string_view lowvalue, bool* migrated = nullptr);

// Overwrites a text's bytes before it is released.
void Wipe(std::string& text);

// What the password entry is asked to show.
struct TPasswordRequest {
    std::string Label;  // "Enter your password" or "Enter your password twice"
    bool Twice = false; // both boxes visible
};
// What the user typed (the second text only when asked twice).
struct TPasswordEntry {
    std::string First;
    std::string Second;
    ~TPasswordEntry();
};

enum class TCheckResult {
    Passed,  // no lock, an unprotected command, or the right password
    Wrong,   // a wrong password: "Incorrect password entered" was shown
    TooSoon, // the entry was closed after repeated wrong passwords
    Damaged, // the stored form is damaged: kStoredPasswordDamaged was shown, nothing asked
};

class TPasswordCheck {
public:
    // Shows the password entry modally and returns what was typed.
    std::function<TPasswordEntry(const TPasswordRequest&)> AskPassword;
    // Milliseconds of a steady clock (platform::tickCount by default).
    std::function<std::uint32_t()> Clock;

    TPasswordCheck();

    // The check of a command (or of the options dialog, always protected): passes at once when
    // `stored` is empty or `protectFlag` is 0; otherwise asks once. A refusal shows its
    // message under the caption "Password Error".
    TCheckResult Check(std::string_view stored, int protectFlag);

    // Wrong passwords in a row, and the milliseconds the entry stays closed from now (0: open).
    int WrongInARow() const { return wrongInARow_; }
    std::uint32_t ClosedForMs() const;
    // The closing after n wrong passwords in a row.
    static std::uint32_t DelayAfter(int wrongInARow);

private:
    int wrongInARow_ = 0;
    std::uint32_t closedAt_ = 0;
    std::uint32_t closedFor_ = 0;
};

inline constexpr const char* kPasswordErrorCaption = "Password Error";
inline constexpr const char* kIncorrectPassword = "Incorrect password entered";
inline constexpr const char* kPasswordsDoNotMatch = "Passwords do not match.";
inline constexpr const char* kStoredPasswordDamaged =
    "The stored password is damaged and cannot be checked.\r\nProtected commands stay locked "
    "until an administrator clears LOWVALUE in the section [OPTIONS] of the settings file.";
inline constexpr const char* kEnterPassword = "Enter your password";
inline constexpr const char* kEnterPasswordTwice = "Enter your password twice";

} // namespace options
