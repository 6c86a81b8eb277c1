// Map files as outside input: any bytes go through the bitmap reader and the
// trailer reader. Anything but a clean result or a clean refusal is a fault.
#include "geo/mapfile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    geo::MemorySource source(data, size);
    QString error;
    auto map = geo::parseMapFile(source, &error);
    if (map) {
        // Touch every row of the picture the reader built.
        const QImage& img = map->picture;
        volatile unsigned sum = 0;
        for (int y = 0; y < img.height(); ++y)
            sum = sum + img.constScanLine(y)[0] + img.constScanLine(y)[img.bytesPerLine() - 1];
    }
    return 0;
}
