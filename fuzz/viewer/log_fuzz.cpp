// Bearing logs as outside input: any bytes read backwards line by line, split
// into fields, and counted for the print dialog. The reader must end at the
// start of the data, never loop, and never return more lines than line feeds.
#include "viewer/logfile.h"
#include "viewer/logprint.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    viewer::BackwardLineReader reader(buffer);
    int64_t end = reader.size();
    std::string text;
    qsizetype lines = 0;
    while (reader.readOlder(end, text)) {
        (void)viewer::splitFields(text);
        if (++lines > bytes.count('\n'))
            std::abort();
    }
    if (end != 0)
        std::abort();
    (void)viewer::estimatePages(buffer);
    return 0;
}
