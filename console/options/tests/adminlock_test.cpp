// The administrator lock's stored form and check. Passwords are compared with EXPECT_TRUE on
// purpose: a failing comparison must not print a password into the test's output.
#include "options/adminlock.h"

#include "config/azimarkconfig.h"
#include "scriptedresponder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace options;
using testsupport::ScriptedResponder;
using testsupport::TextMatch;

namespace {

const std::string kSecret = "Kestrel#42";

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A password entry that types the texts of a queue and counts how often it was shown.
struct Typist {
    std::vector<std::string> texts;
    int shown = 0;
    TPasswordEntry operator()(const TPasswordRequest& request) {
        ++shown;
        EXPECT_EQ(request.Label, kEnterPassword);
        EXPECT_FALSE(request.Twice);
        TPasswordEntry e;
        if (!texts.empty()) {
            e.First = texts.front();
            texts.erase(texts.begin());
        }
        return e;
    }
};

} // namespace

TEST(AdminLock, HashedFormVerifiesOnlyItsPasswordAndNeverHoldsIt) {
    const std::string a = HashPassword(kSecret);
    const std::string b = HashPassword(kSecret);
    ASSERT_TRUE(IsHashedForm(a));
    EXPECT_TRUE(a.starts_with(kHashMarker));
    EXPECT_FALSE(contains(a, kSecret));
    EXPECT_FALSE(contains(a, LegacyEncode(kSecret)));
    EXPECT_NE(a, b) << "each password gets its own salt";
    EXPECT_TRUE(VerifyPassword(a, kSecret));
    EXPECT_TRUE(VerifyPassword(b, kSecret));
    for (const std::string wrong : {"", "kestrel#42", "Kestrel#4", "Kestrel#42 "})
        EXPECT_FALSE(VerifyPassword(a, wrong));
    // No password, no hash; a value in the reversible form is no hash to verify against.
    EXPECT_EQ(HashPassword(""), "");
    EXPECT_FALSE(VerifyPassword(LegacyEncode(kSecret), kSecret));
}

TEST(AdminLock, MarkerAloneOtherAlgorithmsOrExcessiveCostsAreNotTheHashedForm) {
    for (const char* s : {"", "H1:", "H1:$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA",
                          "h1:$argon2id$", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA",
                          // costs edited beyond what the console computes for a check
                          "H1:$argon2id$v=19$m=4194304,t=2,p=1$c2FsdA$aGFzaA",
                          "H1:$argon2id$v=19$m=65536,t=900,p=1$c2FsdA$aGFzaA",
                          "H1:$argon2id$v=19$m=,t=2,p=1$c2FsdA$aGFzaA"}) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(IsHashedForm(s));
    }
}

TEST(AdminLock, ReversibleFormOfEarlierInstallations) {
    // Reverse order, each byte raised by the offset; bytes near the top wrap round.
    struct Case {
        std::string password;
        std::string stored;
    } const cases[] = {
        {"abc", "hgf"},
        {"A1 z", "\x7f%6F"},
        {std::string("\xfb\xfc\x30", 3), std::string("\x35\x01\x00", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(LegacyEncode(c.password) == c.stored);
        EXPECT_TRUE(LegacyDecode(c.stored) == c.password);
    }
}

TEST(AdminLock, StoredFormIsNormalisedOnReading) {
    bool migrated = true;
    EXPECT_EQ(NormaliseStoredForm("", &migrated), "");
    EXPECT_FALSE(migrated);

    const std::string hashed = HashPassword(kSecret);
    EXPECT_EQ(NormaliseStoredForm(hashed, &migrated), hashed);
    EXPECT_FALSE(migrated);

    const std::string now = NormaliseStoredForm(LegacyEncode(kSecret), &migrated);
    EXPECT_TRUE(migrated);
    ASSERT_TRUE(IsHashedForm(now));
    EXPECT_TRUE(VerifyPassword(now, kSecret));
}

// The round trip through the settings file: a reversible value written by an earlier
// installation unlocks once read, the next write stores the hash, a restart reads the hash, and
// clearing the lock writes an empty value. The password appears in no file at any point.
TEST(AdminLock, RoundTripThroughSettingsFileMigratesReversibleForm) {
    QTemporaryDir home;
    const QString path = azconfig::ConfigPath(QDir(home.path()));
    {
        platform::IniFile old(path.toStdString());
        old.writeString("OPTIONS", "LOWVALUE", LegacyEncode(kSecret));
        old.writeInteger("OPTIONS", "SERCHECK", 1);
        ASSERT_TRUE(old.save());
    }
    std::string stored;
    {
        azconfig::TConfigStore store(path);
        azconfig::TOptions o = azconfig::ReadOptions(store.Ini());
        o.LOWVALUE = NormaliseStoredForm(o.LOWVALUE);
        EXPECT_TRUE(VerifyPassword(o.LOWVALUE, kSecret));
        azconfig::WriteOptions(store.Ini(), o);
        ASSERT_TRUE(store.Save());
        stored = o.LOWVALUE;
    }
    const QByteArray written = fileBytes(path);
    EXPECT_TRUE(written.contains(QByteArray::fromStdString(std::string("LOWVALUE=") + stored)));
    EXPECT_FALSE(written.contains(QByteArray::fromStdString(kSecret)));
    EXPECT_FALSE(written.contains(QByteArray::fromStdString(LegacyEncode(kSecret))));

    // Restart: the hash reads back as it was written and still unlocks; nothing is migrated.
    {
        azconfig::TConfigStore store(path);
        azconfig::TOptions o = azconfig::ReadOptions(store.Ini());
        bool migrated = true;
        EXPECT_EQ(NormaliseStoredForm(o.LOWVALUE, &migrated), stored);
        EXPECT_FALSE(migrated);
        EXPECT_TRUE(VerifyPassword(o.LOWVALUE, kSecret));
        EXPECT_FALSE(VerifyPassword(o.LOWVALUE, "Kestrel"));
        o.LOWVALUE.clear();
        azconfig::WriteOptions(store.Ini(), o);
        ASSERT_TRUE(store.Save());
    }
    azconfig::TConfigStore store(path);
    EXPECT_EQ(azconfig::ReadOptions(store.Ini()).LOWVALUE, "");
    EXPECT_EQ(azconfig::ReadOptions(store.Ini()).SERCHECK, 1) << "the flags stay stored";
}

TEST(PasswordCheck, NoLockOrUnprotectedCommandPassesWithoutAsking) {
    ScriptedResponder prompts; // any prompt fails the test
    Typist typist;
    TPasswordCheck check;
    check.AskPassword = std::ref(typist);
    const std::string stored = HashPassword(kSecret);
    EXPECT_EQ(check.Check("", 1), TCheckResult::Passed);
    EXPECT_EQ(check.Check(stored, 0), TCheckResult::Passed);
    EXPECT_EQ(typist.shown, 0);
}

// Three wrong passwords are refused plainly; from the fourth in a row the entry closes for
// 1, 2, 4 ... seconds, during which nothing is asked; the right password opens it again.
TEST(PasswordCheck, WrongPasswordsAreRefusedAndRepeatedOnesSlowDown) {
    const std::string stored = HashPassword(kSecret);
    std::uint32_t now = 0xFFFFF000u; // across the tick counter's wrap
    Typist typist;
    TPasswordCheck check;
    check.AskPassword = std::ref(typist);
    check.Clock = [&] { return now; };

    ScriptedResponder prompts;
    for (int i = 0; i < 4; ++i)
        prompts.expect(kPasswordErrorCaption, kIncorrectPassword, platform::Answer::Ok);
    typist.texts = {"a", "b", "c", "d"};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(check.Check(stored, 1), TCheckResult::Wrong);
        EXPECT_EQ(check.ClosedForMs(), 0u) << "after " << i << " wrong";
    }
    EXPECT_EQ(check.Check(stored, 1), TCheckResult::Wrong);
    EXPECT_EQ(check.ClosedForMs(), 1000u);
    EXPECT_EQ(typist.shown, 4);

    // Closed: refused without asking, and the message says how long.
    prompts.expect(kPasswordErrorCaption, "Too many incorrect passwords. Try again in 1 seconds.",
                   platform::Answer::Ok);
    now += 400;
    EXPECT_EQ(check.Check(stored, 1), TCheckResult::TooSoon);
    EXPECT_EQ(typist.shown, 4);

    // Open again; a fifth wrong one closes it for 2 s.
    now += 600;
    prompts.expect(kPasswordErrorCaption, kIncorrectPassword, platform::Answer::Ok);
    typist.texts = {"e"};
    EXPECT_EQ(check.Check(stored, 1), TCheckResult::Wrong);
    EXPECT_EQ(check.ClosedForMs(), 2000u);

    now += 2000;
    typist.texts = {kSecret};
    EXPECT_EQ(check.Check(stored, 1), TCheckResult::Passed);
    EXPECT_EQ(check.WrongInARow(), 0);
    EXPECT_EQ(check.ClosedForMs(), 0u);
    EXPECT_TRUE(prompts.verifyDone());
}

TEST(PasswordCheck, DelayDoublesUpToAMinute) {
    const std::pair<int, std::uint32_t> table[] = {{0, 0},    {3, 0},     {4, 1000},   {5, 2000},
                                                   {6, 4000}, {9, 32000}, {10, 60000}, {50, 60000}};
    for (auto [n, ms] : table)
        EXPECT_EQ(TPasswordCheck::DelayAfter(n), ms) << n;
}
