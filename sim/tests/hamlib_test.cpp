// An independent CI-V client: hamlib's rigctl with its IC-R8500 model reads and sets the
// simulated receiver's frequency and mode through the DF line. Runs when rigctl is installed.
#include "simfixture.h"

#include <QProcess>
#include <QStandardPaths>

namespace simtest {
namespace {

constexpr const char* kIcR8500Model = "3042";

class HamlibTest : public SimFixture, public ::testing::WithParamInterface<bool> {
protected:
    QString rigctl_;
    void SetUp() override {
        rigctl_ = QStandardPaths::findExecutable("rigctl");
        if (rigctl_.isEmpty())
            GTEST_SKIP() << "rigctl (libhamlib-utils) is not installed";
        auto u = quietUnit(1, "H4700B", "4.23");
        u.receiver.kind = sim::ReceiverSpec::Kind::IcR8500;
        u.receiver.civAddress = 0x4A;
        u.receiver.echo = GetParam();
        auto neighbour = quietUnit(2);
        neighbour.ascii = false;
        startSim(oneLine({u, neighbour}));
        client_.reset(); // rigctl has the line to itself
    }
    // Runs rigctl with commands; its standard output.
    QStringList rig(const QStringList& commands) {
        QProcess p;
        QStringList args = {
            "-m", kIcR8500Model, "-r", QString::fromStdString(sim_->lines().front()->path()),
            "-s", "2400",        "-c", "0x4A"};
        args += commands;
        p.start(rigctl_, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_P(HamlibTest, rigctlReadsAndSetsFrequencyAndMode) {
    EXPECT_EQ(rig({"f"}), QStringList{"145500000"});
    EXPECT_TRUE(rig({"F", "146520000"}).isEmpty());
    EXPECT_EQ(rig({"f"}), QStringList{"146520000"});
    const QStringList am = rig({"M", "AM", "0", "m"});
    ASSERT_FALSE(am.isEmpty());
    EXPECT_EQ(am.front(), "AM");
    const QStringList fm = rig({"M", "FM", "0", "m"});
    ASSERT_FALSE(fm.isEmpty());
    EXPECT_EQ(fm.front(), "FM");
    ASSERT_TRUE(sim_->withUnit("main", 1, [](sim::DfUnit& d) {
        EXPECT_EQ(d.icom()->state.frequencyHz, 146'520'000u);
        EXPECT_EQ(d.icom()->state.mode, 0x05);
    }));
    EXPECT_TRUE(sim_->warnings().empty()) << sim_->warnings().front();
}

INSTANTIATE_TEST_SUITE_P(EchoOffAndOn, HamlibTest, ::testing::Bool());

} // namespace
} // namespace simtest
