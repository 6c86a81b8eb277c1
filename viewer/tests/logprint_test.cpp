// The print layout on a recording surface, the page-count estimate, and a
// whole print job through the window to a PDF printer.
#include "logfixture.h"

#include "ledgerlyform.h"
#include "viewer/logprint.h"

#include "scriptedresponder.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace viewertest {
namespace {

struct Recorder : viewer::PrintSurface {
    struct Text {
        int page, x, y;
        QString text;
    };
    int charHeight() override { return 40; }
    void text(int x, int y, const QString& t) override { texts.push_back({page, x, y, t}); }
    bool newPage() override {
        ++page;
        return true;
    }
    std::vector<Text> onPage(int p, int y) const {
        std::vector<Text> out;
        for (const Text& t : texts)
            if (t.page == p && t.y == y)
                out.push_back(t);
        return out;
    }
    int page = 1;
    std::vector<Text> texts;
};

int printPages(const std::string& log, int first, int last, Recorder& rec) {
    QByteArray data(log.data(), static_cast<qsizetype>(log.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    viewer::BackwardLineReader reader(buffer);
    return viewer::printLog(reader, "2026125.log", first, last, rec);
}

TEST(PrintLayout, PagesTwoToThreeOfTwoHundredLines) {
    Recorder rec;
    EXPECT_EQ(printPages(logOf(200), 2, 3, rec), 2);
    EXPECT_EQ(rec.page, 2);
    const int h = 40;
    for (int page : {1, 2}) {
        const auto head = rec.onPage(page, 195 - 2 * h);
        ASSERT_EQ(head.size(), 2u);
        EXPECT_EQ(head[0].x, 100);
        EXPECT_EQ(head[0].text, "2026125.log");
        EXPECT_EQ(head[1].x, 1820);
        EXPECT_EQ(head[1].text, QStringLiteral("Page %1").arg(page));
        const auto titles = rec.onPage(page, 200);
        ASSERT_EQ(titles.size(), 7u);
        EXPECT_EQ(titles[2].text, "Site Name");
        EXPECT_EQ(titles[2].x, 620);
        EXPECT_EQ(titles[6].text, "S");
        EXPECT_EQ(titles[6].x, 1820);
        // Line k of the page: 61..120 from the newest on page 1, 121..180 on page 2.
        for (int k : {1, 2, 60}) {
            const auto line = rec.onPage(page, 200 + k * (h + 5));
            ASSERT_EQ(line.size(), 7u) << page << " " << k;
            const int n = 200 - (60 * page + k - 1);
            EXPECT_EQ(line[0].text, QStringLiteral("L%1").arg(n));
            EXPECT_EQ(line[0].x, 100);
            EXPECT_EQ(line[5].x, 1670);
        }
        EXPECT_TRUE(rec.onPage(page, 200 + 61 * (h + 5)).empty());
    }
}

TEST(PrintLayout, StopsAtTheStartOfTheLogWithoutAnEmptyPage) {
    struct Case {
        int lines, first, last, pages, lastPageLines;
    };
    for (const Case& c : {Case{70, 1, 5, 2, 10}, Case{120, 1, 9, 2, 60}, Case{0, 1, 1, 0, 0},
                          Case{10, 2, 3, 0, 0}}) {
        Recorder rec;
        EXPECT_EQ(printPages(logOf(c.lines), c.first, c.last, rec), c.pages) << c.lines;
        if (c.pages == 0)
            continue;
        int lines = 0;
        for (const auto& t : rec.texts)
            lines += t.page == c.pages && t.x == 100 && t.y > 200;
        EXPECT_EQ(lines, c.lastPageLines) << c.lines;
    }
}

TEST(PrintLayout, LongFieldsCutAtAHundredCharactersExtraFieldsDropped) {
    Recorder rec;
    printPages(kHeading + std::string(150, 'x') + "\tb\tc\td\te\tf\tg\th\r\n", 1, 1, rec);
    const auto line = rec.onPage(1, 200 + 45);
    ASSERT_EQ(line.size(), 7u);
    EXPECT_EQ(line[0].text, QString(100, 'x'));
    EXPECT_EQ(line[6].text, "g");
}

TEST(PrintLayout, PageEstimate) {
    auto pages = [](const std::string& bytes) {
        QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        return viewer::estimatePages(b);
    };
    EXPECT_EQ(pages(""), 1);
    EXPECT_EQ(pages(kHeading), 1);
    EXPECT_EQ(pages(logOf(200)), 4); // 201 lines with the heading
    EXPECT_EQ(pages(logOf(119)), 3); // 120 lines
    std::string crOnly = logOf(119);
    std::erase(crOnly, '\n');
    EXPECT_EQ(pages(crOnly), 3);
    // Past 1000 lines: the size over the mean length of the first 1000.
    std::string big = std::string(99, 'a') + "\n";
    std::string s;
    for (int i = 0; i < 3000; ++i)
        s += big;
    EXPECT_EQ(pages(s), 3000 / 60 + 1);
}

TEST(PrintLayout, SixtyLinesFitTheRealPage) {
    for (const QPageSize::PageSizeId paper : {QPageSize::A4, QPageSize::Letter, QPageSize::A5}) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&out);
        pdf.setPageSize(QPageSize(paper));
        pdf.setResolution(1200);
        QPainter painter(&pdf);
        viewer::PainterSurface surface(painter, pdf);
        const int h = surface.charHeight();
        // Where the painter puts the layout's dots on the device.
        const double scale = painter.worldTransform().m22();
        EXPECT_DOUBLE_EQ(painter.worldTransform().m11(), scale);
        EXPECT_LE((200 + 60 * (h + 5) + h) * scale, pdf.height()) << paper;
        EXPECT_LE(1820 * scale, pdf.width()) << paper;
        EXPECT_LE(scale, 1200.0 / 300) << paper;
        EXPECT_DOUBLE_EQ(surface.scale(), scale);
    }
}

class PrintJob : public LogFolder {};

TEST_F(PrintJob, PdfPrinterGetsTheChosenPages) {
    testsupport::ScriptedResponder prompts;
    viewer::TLedgerlyForm form;
    form.FileTimer().stop();
    ASSERT_TRUE(form.OpenLog(write("log/2026125.log", logOf(200))));
    const QString pdf = path("out.pdf");
    form.Printer().setOutputFormat(QPrinter::PdfFormat);
    form.Printer().setOutputFileName(pdf);
    int shownMin = 0, shownMax = 0;
    form.setPrintDialog([&](QPrinter& printer, int minPage, int maxPage) {
        shownMin = minPage;
        shownMax = maxPage;
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    });
    form.Print1Click();
    EXPECT_EQ(shownMin, 1);
    EXPECT_EQ(shownMax, 4);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression("/Type\\s*/Page[^s]")), 2);
    EXPECT_EQ(form.Printer().docName(), "2026125.log");

    // Cancelling the dialog prints nothing; with no log open nothing asks.
    QFile::remove(pdf);
    form.setPrintDialog([](QPrinter&, int, int) { return false; });
    form.Print1Click();
    EXPECT_FALSE(QFile::exists(pdf));
    form.Table().closeLog();
    bool asked = false;
    form.setPrintDialog([&](QPrinter&, int, int) { return asked = true; });
    form.Print1Click();
    EXPECT_FALSE(asked);
}

} // namespace
} // namespace viewertest
