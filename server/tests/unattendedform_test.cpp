// The window while the server waits to try again, and the refusals row of its table.
#include "serverfixture.h"

#include "mainform.h"

#include <QPushButton>
#include <QTableWidget>

namespace servertest {
namespace {

using testsupport::waitUntil;

class RetryFormTest : public HomeFixture {
protected:
    QPushButton* button(const char* name) { return form_->findChild<QPushButton*>(name); }
    QString cell(int row, int col) {
        const QTableWidgetItem* item =
            form_->findChild<QTableWidget*>("Connections")->item(row, col);
        return item ? item->text() : QString();
    }
    std::unique_ptr<server::TForm1> form_;
};

// While a retry waits, "Configure" is the way to stop; pressing it ends the retries.
TEST_F(RetryFormTest, ConfigureEndsTheRetries) {
    pointCom1At(home_.filePath("not-yet").toStdString());
    auto s = settingsFor(6, 0);
    s.runs = "1";
    writeSettings(s);
    form_ = std::make_unique<server::TForm1>();
    form_->Core().SetRetryDelays(100, 200);
    prompts_.expect(server::texts::kSerialCaption,
                    testsupport::TextMatch::contains("No such file or directory"),
                    platform::Answer::Ok);
    form_->show();
    ASSERT_TRUE(waitUntil([&] { return prompts_.pending() == 0 && form_->Core().Retrying(); }));
    EXPECT_FALSE(button("Run")->isEnabled());
    EXPECT_TRUE(button("Stop")->isEnabled());
    button("Stop")->click();
    EXPECT_TRUE(button("Run")->isEnabled());
    EXPECT_FALSE(button("Stop")->isEnabled());
    EXPECT_FALSE(form_->Core().Retrying());
    // The device comes, but nobody asked to serve any more.
    SimLine line({unitSpec(6, "4.23", sim::ReceiverSpec::Kind::None)});
    ASSERT_TRUE(line.ok());
    pointCom1At(line.path());
    testsupport::pumpFor(500);
    EXPECT_FALSE(form_->Core().Serving());
}

TEST_F(RetryFormTest, RefusedClientsAreCountedInTheTable) {
    SimLine line({unitSpec(6, "4.23", sim::ReceiverSpec::Kind::None)});
    ASSERT_TRUE(line.ok());
    pointCom1At(line.path());
    auto s = settingsFor(6, 0);
    s.maxConnections = "1";
    writeSettings(s);
    form_ = std::make_unique<server::TForm1>();
    button("Run")->click();
    ASSERT_TRUE(waitUntil([&] { return form_->Core().Confirmed(); }, 5000));
    TcpClient a(port_);
    ASSERT_TRUE(waitUntil([&] { return cell(1, 1) == "Open"; }));
    for (int i = 0; i < 3; ++i) {
        TcpClient over(port_);
        EXPECT_TRUE(waitUntil([&] { return over.closedByPeer(); }));
    }
    // Below the slots' rows (ten at first, the header included).
    EXPECT_TRUE(waitUntil([&] { return cell(server::kInitialTableRows, 2) == "3"; }));
    EXPECT_EQ(cell(server::kInitialTableRows, 1), "Refused");
    EXPECT_EQ(cell(1, 1), "Open");
}

} // namespace
} // namespace servertest
