#pragma once
// Printing a bearing log: 60 lines a page, newest first, each page headed by
// the log's name, the page's number in the print job and the column titles.
//
// The layout is in dots of a 300 dots-per-inch page (a line's fields at
// x = 100 + the column's offset; the titles at y = 200; line k at
// y = 200 + k * (H + 5), H the font's character height), scaled to the
// printer's own resolution so the page looks the same on any printer, and
// drawn smaller where a page of 60 lines would not fit the paper.
#include "viewer/logfile.h"

#include <QFont>
#include <QString>

#include <string>

class QPagedPaintDevice;
class QPainter;

namespace viewer {

constexpr int kLinesPerPage = 60;
constexpr int kLayoutDotsPerInch = 300;

// The printed title and the x offset of each column.
QString printedTitle(int column);
int printOffset(int column);

// The estimate of the page count shown in the print dialog: the lines of the
// file (its heading included) counted from its start for at most 1000 lines;
// a longer file's line count is its size over the mean length of those
// lines. Pages = lines / 60 + 1.
int estimatePages(QIODevice& file);

// Where the pages go: a printer or PDF writer through PainterSurface, or a
// recording surface in tests.
class PrintSurface {
public:
    virtual ~PrintSurface() = default;
    // The character height H of the printing font, in layout dots.
    virtual int charHeight() = 0;
    // Text with its top-left corner at (x, y) in layout dots.
    virtual void text(int x, int y, const QString& text) = 0;
    virtual bool newPage() = 0;
};

// Prints pages firstPage..lastPage (1-based, counted from the newest line) of
// the log read by `reader`. `name` goes into every page head. Returns the
// number of pages printed.
int printLog(BackwardLineReader& reader, const QString& name, int firstPage, int lastPage,
             PrintSurface& surface);

// Draws on a painter that is active on a paged device, in "Courier" 10 point.
class PainterSurface final : public PrintSurface {
public:
    PainterSurface(QPainter& painter, QPagedPaintDevice& device);
    int charHeight() override;
    void text(int x, int y, const QString& text) override;
    bool newPage() override;
    // Device pixels per layout dot.
    double scale() const { return scale_; }

private:
    QPainter& painter_;
    QPagedPaintDevice& device_;
    QFont font_;
    int ascent_ = 0;
    int height_ = 0;
    double scale_ = 1;
};

} // namespace viewer
