#include "viewer/logprint.h"

#include "platform/cp1252.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace viewer {
namespace {

struct PrintColumn {
    const char* title;
    int offset;
};
constexpr PrintColumn kPrintColumns[kColumns] = {
    {"Time", 0},         {"Date", 270}, {"Site Name", 520}, {"Channel Name", 920},
    {"Frequency", 1320}, {"Brg", 1570}, {"S", 1720},
};
constexpr int kLeft = 100;
constexpr int kTop = 200;
constexpr int kPageNumberX = 1820;
constexpr size_t kMaxFieldChars = 100;

} // namespace

QString printedTitle(int column) {
    return column >= 0 && column < kColumns ? QString::fromLatin1(kPrintColumns[column].title)
                                            : QString();
}

int printOffset(int column) {
    return column >= 0 && column < kColumns ? kPrintColumns[column].offset : 0;
}

int estimatePages(QIODevice& file) {
    const int64_t size = file.size();
    if (!file.seek(0))
        return 1;
    int64_t lines = 0, bytes = 0;
    bool whole = false;
    char previous = 0; // a CR LF is one line end
    std::vector<char> buffer(64 * 1024);
    while (lines < 1000) {
        const int64_t got = file.read(buffer.data(), static_cast<int64_t>(buffer.size()));
        if (got <= 0) {
            whole = true;
            break;
        }
        int64_t i = 0;
        for (; i < got && lines < 1000; ++i) {
            const char c = buffer[static_cast<size_t>(i)];
            if (c == '\r' || (c == '\n' && previous != '\r'))
                ++lines;
            previous = c;
        }
        bytes += i;
        if (bytes >= size) {
            whole = true;
            break;
        }
    }
    if (!whole && lines > 0)
        lines = size / (bytes / lines > 0 ? bytes / lines : 1);
    return static_cast<int>(std::min<int64_t>(lines / kLinesPerPage + 1, 1 << 30));
}

int printLog(BackwardLineReader& reader, const QString& name, int firstPage, int lastPage,
             PrintSurface& surface) {
    firstPage = std::max(firstPage, 1);
    if (lastPage < firstPage)
        return 0;
    int64_t end = reader.size();
    std::string text;
    bool more = true;
    for (int64_t skip = int64_t(firstPage - 1) * kLinesPerPage; skip > 0 && more; --skip)
        more = reader.readOlder(end, text);
    // The next line to print is read ahead, so a log that ends on a page's
    // last line gets no empty page after it.
    more = more && reader.readOlder(end, text);
    const int h = surface.charHeight();
    int printed = 0;
    for (int page = firstPage; page <= lastPage && more; ++page) {
        if (printed > 0 && !surface.newPage())
            break;
        ++printed;
        surface.text(kLeft, kTop - 5 - 2 * h, name);
        surface.text(kPageNumberX, kTop - 5 - 2 * h, QStringLiteral("Page %1").arg(printed));
        for (int c = 0; c < kColumns; ++c)
            surface.text(kLeft + kPrintColumns[c].offset, kTop, printedTitle(c));
        for (int k = 1; k <= kLinesPerPage && more; ++k) {
            const auto fields = splitFields(text);
            for (int c = 0; c < kColumns; ++c) {
                const std::string& f = fields[static_cast<size_t>(c)];
                if (f.empty())
                    continue;
                surface.text(kLeft + kPrintColumns[c].offset, kTop + k * (h + 5),
                             platform::fromCp1252(std::string_view(f).substr(0, kMaxFieldChars)));
            }
            more = reader.readOlder(end, text);
        }
    }
    return printed;
}

PainterSurface::PainterSurface(QPainter& painter, QPagedPaintDevice& device)
    : painter_(painter), device_(device) {
    font_ = QFont(QStringLiteral("Courier"));
    font_.setStyleHint(QFont::TypeWriter);
    font_.setPixelSize(int(std::lround(10.0 * kLayoutDotsPerInch / 72.0)));
    painter_.setFont(font_);
    const QFontMetrics metrics(font_);
    ascent_ = metrics.ascent();
    height_ = metrics.height();
    // The layout is in 300-dpi dots; the painter maps them onto the device.
    // A page of 60 lines in this font can be taller than the printable part
    // of the paper (and the page number run past its right edge): the page is
    // then drawn smaller, so no line of it is lost.
    const QSizeF need(kPageNumberX + metrics.horizontalAdvance(QStringLiteral("Page 00000")) + 20,
                      kTop + (kLinesPerPage + 1) * (height_ + 5));
    scale_ = double(device.logicalDpiY()) / kLayoutDotsPerInch;
    if (device.width() > 0 && device.height() > 0)
        scale_ = std::min({scale_, device.width() / need.width(), device.height() / need.height()});
    painter_.scale(scale_, scale_);
}

int PainterSurface::charHeight() {
    return height_;
}

void PainterSurface::text(int x, int y, const QString& text) {
    painter_.drawText(x, y + ascent_, text);
}

bool PainterSurface::newPage() {
    return device_.newPage();
}

} // namespace viewer
