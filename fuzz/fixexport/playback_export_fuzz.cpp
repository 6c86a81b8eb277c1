// Playback files as outside input to the export: any bytes are read as a playback file, every
// record replayed into bearings and geodesic fixes (any site positions and bearings the
// header and records carry), and the result written as GeoJSON, KML and CSV. A refusal is
// fine; a fix that is not valid in the result, a bearing out of range, or an export that its
// own format's reader refuses is a fault.
#include "fixexport/exportdata.h"
#include "fixexport/writers.h"

#include <QJsonDocument>
#include <QString>
#include <QXmlStreamReader>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {
void Check(bool ok) {
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("playback", 0);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const QString path = QStringLiteral("/proc/self/fd/") + QString::number(fd);
    fixexport::TPlaybackExportOptions options;
    options.Estimator.RejectBadBearings = (size % 2) == 1;
    if (const auto r = fixexport::FromPlayback(path, options)) {
        Check(r->Skipped <= r->Records);
        Check(static_cast<int>(r->Set.Bearings.size()) + r->Skipped <= r->Records);
        for (const auto& b : r->Set.Bearings)
            Check(b.Bearing >= 0 && b.Bearing <= 359 && std::isfinite(b.Latitude));
        for (const auto& f : r->Set.Fixes)
            Check(f.Fix.Valid && std::isfinite(f.Fix.Latitude) && std::isfinite(f.Fix.SemiMajor) &&
                  f.Fix.SemiMajor >= f.Fix.SemiMinor);
        QJsonParseError err;
        QJsonDocument::fromJson(fixexport::ToGeoJson(r->Set), &err);
        Check(err.error == QJsonParseError::NoError);
        QXmlStreamReader xml(fixexport::ToKml(r->Set));
        while (!xml.atEnd())
            xml.readNext();
        Check(!xml.hasError());
        Check(!fixexport::ToCsv(r->Set).isEmpty());
    }
    close(fd);
    return 0;
}
