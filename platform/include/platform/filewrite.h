#pragma once
// Writing files so that a failure says why. A write that meets a full disk or
// the file-size limit first stores what still fits and reports success for
// that part only; the reason ("No space left on device", "File too large")
// comes from the next write. writeAll() keeps writing until everything is
// written or the device gives its error, so the reason reaches the message.
//
// A program must not die of the file-size limit either: every program ignores
// SIGXFSZ at start-up (platform/desktopprogram.h), so the write fails with
// EFBIG instead.
#include <QIODevice>
#include <QString>

namespace platform {

// Writes all n bytes; false with the device's reason in `reason` otherwise.
bool writeAll(QIODevice& out, const char* data, qint64 n, QString* reason = nullptr);
bool writeAll(QIODevice& out, const QByteArray& bytes, QString* reason = nullptr);

// "Cannot write file "<name>". <reason>": the sentence a failed save shows.
QString cannotWriteText(const QString& path, const QString& reason);

} // namespace platform
