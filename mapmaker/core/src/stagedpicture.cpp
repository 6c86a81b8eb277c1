#include "mapmaker/pictureimport.h"

#include "geo/colorquant.h"

#include <QDir>

#include <cstring>

namespace mapmaker {

std::shared_ptr<StagedPicture> StagedPicture::stage(QSize size, const QList<QRgb>& table,
                                                    int stripRows, const RowReader& read,
                                                    const QString& folder, QString* error) {
    std::shared_ptr<StagedPicture> staged(new StagedPicture);
    staged->table_ = table;
    staged->stripRows_ = std::max(1, stripRows);
    const QString where = folder.isEmpty() ? QDir::tempPath() : folder;
    QDir().mkpath(where);
    staged->file_.setFileTemplate(where + QStringLiteral("/import-XXXXXX.bmp"));
    if (!staged->file_.open()) {
        if (error)
            *error = QStringLiteral("There is no room for the picture in %1: %2")
                         .arg(where, staged->file_.errorString());
        return nullptr;
    }
    // Kept as a map file with a stand-in georeference, so it opens the way
    // maps do; the real one is written when the map is saved.
    const QString path = staged->file_.fileName();
    geo::MapFileWriter out(path);
    const auto depth = table.isEmpty() ? geo::BitmapDepth::Rgb24 : geo::BitmapDepth::Indexed8;
    if (!out.open(size, depth, table, error))
        return nullptr;
    // Bottom strip first, so the file is written front to back; strips keep
    // to whole blocks of rows counted from the top.
    const int strips = (size.height() + staged->stripRows_ - 1) / staged->stripRows_;
    for (int i = strips - 1; i >= 0; --i) {
        const int top = i * staged->stripRows_;
        const int n = std::min(staged->stripRows_, size.height() - top);
        const QImage strip = read(top, n, error);
        if (strip.isNull() || !out.writeRows(top, strip, error))
            return nullptr;
    }
    if (!out.commit({0, 0, 1, 1}, error))
        return nullptr;
    geo::MapSource::Options options;
    options.cacheFolder.clear(); // no reduced copies: it is shown at its own size
    staged->source_ = geo::MapSource::open(path, options, error);
    if (!staged->source_)
        return nullptr;
    return staged;
}

QImage StagedPicture::rows(int top, int count) const {
    const geo::PictureRows& rows = source_->rows();
    QImage strip(rows.width, count,
                 table_.isEmpty() ? QImage::Format_BGR888 : QImage::Format_Indexed8);
    if (!table_.isEmpty())
        strip.setColorTable(table_);
    const size_t bytes = static_cast<size_t>(rows.width) * (table_.isEmpty() ? 3 : 1);
    for (int i = 0; i < count; ++i)
        std::memcpy(strip.scanLine(i), rows.row(top + i), bytes);
    source_->releaseRows(top, top + count - 1);
    return strip;
}

bool StagedPicture::save(const QString& path, const geo::MAPCOORD& edges, geo::BitmapDepth depth,
                         QString* error) const {
    const QSize s = size();
    QList<QRgb> palette;
    if (depth == geo::BitmapDepth::Indexed8) {
        if (!table_.isEmpty()) {
            palette = table_;
        } else {
            geo::PaletteChooser chooser(256);
            for (int top = 0; top < s.height(); top += stripRows_)
                chooser.add(rows(top, std::min(stripRows_, s.height() - top)));
            palette = chooser.palette();
        }
    }
    geo::MapFileWriter out(path);
    if (!out.open(s, depth, palette, error))
        return false;
    // Bottom strip first: the file is written front to back, as it is stored.
    for (int bottom = s.height(); bottom > 0; bottom -= stripRows_) {
        const int top = std::max(0, bottom - stripRows_);
        if (!out.writeRows(top, rows(top, bottom - top), error))
            return false;
    }
    return out.commit(edges, error);
}

} // namespace mapmaker
