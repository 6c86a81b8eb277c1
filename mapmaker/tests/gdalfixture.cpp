#include "gdalfixture.h"

#include <QFile>

#include <gdal.h>
#include <gdal_utils.h>

#include <cstdio>
#include <vector>

namespace mapmakertest {

QImage testPicture(int width, int height, int block) {
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y,
                         qRgb((x / block * 37) % 256, (y / block * 53) % 256,
                              ((x / block + y / block) * 11) % 256));
    return img;
}

bool gdalTranslate(const QString& source, const QString& target, const QStringList& options) {
    GDALAllRegister();
    GDALDatasetH src = GDALOpen(QFile::encodeName(source).constData(), GA_ReadOnly);
    if (!src) {
        std::fprintf(stderr, "GDAL cannot open %s: %s\n", qPrintable(source), CPLGetLastErrorMsg());
        return false;
    }
    std::vector<QByteArray> bytes;
    for (const QString& o : options)
        bytes.push_back(o.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    GDALTranslateOptions* opts = GDALTranslateOptionsNew(argv.data(), nullptr);
    int usageError = 0;
    GDALDatasetH out = GDALTranslate(QFile::encodeName(target).constData(), src, opts, &usageError);
    GDALTranslateOptionsFree(opts);
    GDALClose(src);
    if (!out) {
        std::fprintf(stderr, "gdal_translate failed: %s\n", CPLGetLastErrorMsg());
        return false;
    }
    GDALClose(out);
    return true;
}

} // namespace mapmakertest
