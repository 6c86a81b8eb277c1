// The channel editor through its form: typing into the grid, the frequency cell's editor,
// the disabled column, Delete, rows dragged to another place, gaps closed on "Ok", the import
// with its questions and its error rule, and a frequency cell that is no number refusing "Ok".
#include "channelform.h"

#include "channels/channelcontrol.h"
#include "platform/inifile.h"

#include "qtwait.h"
#include "scriptedresponder.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using dialogs::TChannelForm;
using testsupport::TextMatch;
using Answer = platform::Answer;
using Kind = platform::FileRequest::Kind;

void Type(TChannelForm& f, int row, int col, const QString& text) {
    f.ChannelGrid->setCurrentCell(row, col);
    f.ChannelGrid->item(row, col)->setText(text);
}

QString Cell(TChannelForm& f, int row, int col) {
    return f.ChannelGrid->item(row, col)->text();
}

TEST(ChannelForm, GridKeysGapsAndOk) {
    testsupport::ScriptedResponder prompts;
    TChannelForm f;
    f.show();
    EXPECT_EQ(f.windowTitle(), "Channels");
    ASSERT_EQ(f.ChannelGrid->rowCount(), 100);
    f.SetFrequency(0, 146.52);
    f.SetName(0, "Repeater");
    EXPECT_EQ(Cell(f, 0, 3), "VHF");

    // The frequency column takes digits and points only.
    QApplication::setActiveWindow(&f);
    f.ChannelGrid->setCurrentCell(2, 0);
    f.ChannelGrid->setFocus();
    QTest::keyClicks(f.ChannelGrid, "a");
    EXPECT_EQ(QApplication::focusWidget(), f.ChannelGrid); // no editor opened
    QTest::keyClicks(f.ChannelGrid, "5");
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), "00.0001");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    testsupport::pumpFor(5); // the editor commits from the event loop
    EXPECT_EQ(Cell(f, 2, 0), "500.0001");
    f.ChannelGrid->setCurrentCell(2, 1); // leaving the row's cell updates its antenna
    EXPECT_EQ(Cell(f, 2, 3), "UHF2");

    // Enter toggles the disabled mark; other keys do nothing there.
    f.ChannelGrid->setCurrentCell(2, 2);
    QTest::keyClick(f.ChannelGrid, Qt::Key_Return);
    EXPECT_EQ(Cell(f, 2, 2), "X");
    QTest::keyClicks(f.ChannelGrid, "y");
    EXPECT_EQ(Cell(f, 2, 2), "X");

    // Delete empties the row.
    Type(f, 4, 0, "155.5");
    f.ChannelGrid->setCurrentCell(4, 1);
    QTest::keyClick(f.ChannelGrid, Qt::Key_Delete);
    EXPECT_TRUE(Cell(f, 4, 0).isEmpty());

    EXPECT_EQ(f.Count(), 1);
    f.Button1->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    ASSERT_EQ(f.Count(), 2);
    EXPECT_EQ(f.Name(1), "500.0001");
    EXPECT_TRUE(f.Disabled(1)); // the mark moved up with its row
    const auto rows = f.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[1].enabled);
    EXPECT_DOUBLE_EQ(rows[1].frequency, 500.0001);
}

// The editor a frequency cell opens keeps the column's rule for everything that follows the
// key that opened it: typed keys, pastes and drops. The name column stays free text.
TEST(ChannelForm, TheFrequencyEditorKeepsTheColumnsKeyRule) {
    testsupport::ScriptedResponder prompts;
    TChannelForm f;
    f.show();
    QApplication::setActiveWindow(&f);
    f.ChannelGrid->setCurrentCell(0, 0);
    f.ChannelGrid->setFocus();
    QTest::keyClicks(f.ChannelGrid, "1");
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "4a6-.5 2,");
    EXPECT_EQ(editor->text(), "146.52");

    const struct {
        bool drop; // else pasted with Ctrl+V
        const char* text;
        const char* shown;
    } cases[] = {
        {false, "x1", "146.52"},
        {false, "75", "146.5275"},
        {true, "1e3", "146.5275"},
        {true, "00", "146.527500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        editor->end(false);
        if (c.drop) {
            QMimeData mime;
            mime.setText(QString::fromLatin1(c.text));
            const QPoint at(editor->width() - 1, editor->height() / 2);
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor, &enter);
            QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(editor, &drop);
        } else {
            QApplication::clipboard()->setText(QString::fromLatin1(c.text));
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(editor->text(), QString::fromLatin1(c.shown));
    }
    QTest::keyClick(editor, Qt::Key_Return);
    testsupport::pumpFor(5); // the editor commits from the event loop
    EXPECT_EQ(Cell(f, 0, 0), "146.527500");

    f.ChannelGrid->setCurrentCell(0, 1);
    f.ChannelGrid->setFocus();
    QTest::keyClicks(f.ChannelGrid, "R");
    auto* nameEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(nameEditor, nullptr);
    QTest::keyClicks(nameEditor, "pt 2-a");
    QTest::keyClick(nameEditor, Qt::Key_Return);
    testsupport::pumpFor(5);
    EXPECT_EQ(Cell(f, 0, 1), "Rpt 2-a");
}

// A row dragged by its number lands where it was dropped, and "Ok" gives the channels in the
// order the grid shows them.
TEST(ChannelForm, ADraggedRowKeepsItsPlaceOnOk) {
    testsupport::ScriptedResponder prompts;
    TChannelForm f;
    f.show();
    QHeaderView* header = f.ChannelGrid->verticalHeader();
    EXPECT_TRUE(header->isVisible());
    EXPECT_TRUE(header->sectionsMovable());
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        f.SetFrequency(i, 146.5 + i);
        f.SetName(i, names[i]);
    }
    f.SetDisabled(0, true);
    // An edit still open goes with its row.
    QApplication::setActiveWindow(&f);
    f.ChannelGrid->setCurrentCell(2, 1);
    f.ChannelGrid->setFocus();
    QTest::keyClicks(f.ChannelGrid, "C");
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), "x");
    header->moveSection(2, 5); // "C" dragged down past empty rows
    // "A" dragged by its number below "B" with the mouse.
    QWidget* numbers = header->viewport();
    const int x = header->width() / 2;
    const QPoint from(x, header->sectionViewportPosition(0) + 8);
    const QPoint to(x, header->sectionViewportPosition(1) + 12);
    QTest::mousePress(numbers, Qt::LeftButton, {}, from);
    for (int y = from.y(); y <= to.y(); y += 2)
        QTest::mouseMove(numbers, QPoint(x, y));
    QTest::mouseRelease(numbers, Qt::LeftButton, {}, to);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(header->logicalIndex(i), i); // the row on screen is the row in the table
    EXPECT_EQ(Cell(f, 0, 1), "B");
    EXPECT_EQ(Cell(f, 1, 1), "A");
    EXPECT_EQ(Cell(f, 1, 2), "X");
    EXPECT_EQ(Cell(f, 5, 1), "Cx");
    EXPECT_EQ(Cell(f, 5, 3), "VHF");

    f.Button1->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    const auto rows = f.Rows();
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const char* name;
        double frequency;
        bool enabled;
    } expected[] = {{"B", 147.5, true}, {"A", 146.5, false}, {"Cx", 148.5, true}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name) << i;
        EXPECT_DOUBLE_EQ(rows[i].frequency, expected[i].frequency) << i;
        EXPECT_EQ(rows[i].enabled, expected[i].enabled) << i;
    }
}

// Channel names are Windows-1252 bytes: shown as such and given back unchanged.
TEST(ChannelForm, NamesRoundTripAsWindows1252) {
    channels::TChannelControl list;
    list.ReadSettings(platform::IniFile::fromBytes("[CHANNELS]\r\nNUMCHANNELS=1\r\nNAME1=Caf\xE9 "
                                                   "\x80\r\nFREQUENCY1=145.5\r\n"),
                      "");
    TChannelForm f;
    f.Fill(list);
    EXPECT_EQ(Cell(f, 0, 1), QString::fromUtf8("Caf\u00e9 \u20ac"));
    const auto rows = f.Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].name, "Caf\xE9 \x80");
}

TEST(ChannelForm, AFrequencyThatIsNoNumberRefusesOk) {
    testsupport::ScriptedResponder prompts;
    TChannelForm f;
    f.show();
    f.SetFrequency(0, 146.52);
    Type(f, 1, 0, "146.5.2"); // the key filter lets two points through
    prompts.expect("Channel Error", "The frequency \"146.5.2\" in row 2 is not a frequency in MHz.",
                   Answer::Ok);
    f.Button1->click();
    EXPECT_TRUE(prompts.verifyDone());
    EXPECT_EQ(prompts.seen().back().owner, &f); // the box opens over the dialog
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.ChannelGrid->currentRow(), 1);
    Type(f, 1, 0, "146.52");
    f.Button1->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
}

TEST(ChannelForm, Import) {
    testsupport::ScriptedResponder prompts;
    testsupport::ScriptedFileChooser files;
    QTemporaryDir dir;
    const QString good = dir.filePath("good.csv"), bad = dir.filePath("bad.csv");
    for (const auto& [path, text] :
         {std::pair{good, QByteArray("146.52,Repeater\r\n462.5625,\r\n")},
          std::pair{bad, QByteArray("151.0,Ok\r\n15x.0,Bad\r\n152.0,Never\r\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    TChannelForm f;
    f.SetFrequency(0, 155.0);

    const struct {
        Answer deleteFirst;
        std::optional<QString> file;
        bool formatError;
        QStringList frequencies;
    } cases[] = {
        {Answer::No, good, false, {"155.0", "146.52", "462.5625"}},
        {Answer::Yes, std::nullopt, false, {"155.0", "146.52", "462.5625"}}, // cancelled
        {Answer::Yes, good, false, {"146.52", "462.5625"}},
        {Answer::No, bad, true, {"146.52", "462.5625", "151.0"}},
    };
    for (const auto& c : cases) {
        prompts.expect("Delete Channels", "Would you like to delete the current channels?",
                       c.deleteFirst);
        files.expect(Kind::OpenFile, TextMatch::any(), c.file);
        if (c.formatError)
            prompts.expect("File Error",
                           "Error encountered in reading the file.  Check file format.",
                           Answer::Ok);
        f.Import->click();
        EXPECT_TRUE(prompts.verifyDone());
        QStringList got;
        for (int i = 0; i < f.Count(); ++i)
            got << Cell(f, i, 0);
        EXPECT_EQ(got, c.frequencies);
    }
    EXPECT_EQ(files.seen().front().filter, "Comma Separated (*.csv)|*.csv");
    EXPECT_EQ(prompts.seen().front().buttons, platform::Buttons::YesNo);
    EXPECT_EQ(prompts.seen().front().defaultAnswer, std::optional(Answer::No));
    EXPECT_EQ(Cell(f, 1, 1), "462.5625");
    EXPECT_EQ(Cell(f, 1, 3), "UHF");
}

} // namespace
