#include "platform/filewrite.h"

#include <QFileInfo>

namespace platform {

bool writeAll(QIODevice& out, const char* data, qint64 n, QString* reason) {
    qint64 done = 0;
    while (done < n) {
        const qint64 w = out.write(data + done, n - done);
        if (w <= 0) {
            if (reason)
                *reason = out.errorString();
            return false;
        }
        done += w;
    }
    return true;
}

bool writeAll(QIODevice& out, const QByteArray& bytes, QString* reason) {
    return writeAll(out, bytes.constData(), bytes.size(), reason);
}

QString cannotWriteText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot write file \"%1\". %2").arg(QFileInfo(path).fileName(), reason);
}

} // namespace platform
