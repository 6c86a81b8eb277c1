#pragma once
// Headless Chromium driven over its DevTools protocol: opens one page, evaluates script in it
// and takes screenshots. Chromium is found on PATH; Available() is false without it.
#include "qtwait.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>

#include <map>

#include <unistd.h>

namespace webviewtest {

class Browser {
public:
    static QString Program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }
    static bool Available() { return !Program().isEmpty(); }

    // Starts the browser with a window of the size on `url`; Ok() tells whether its page
    // could be reached.
    Browser(const QString& url, int width, int height) {
        QStringList args{QStringLiteral("--headless"),
                         QStringLiteral("--disable-gpu"),
                         QStringLiteral("--disable-quic"),
                         QStringLiteral("--no-first-run"),
                         QStringLiteral("--disable-background-networking"),
                         QStringLiteral("--disable-component-update"),
                         QStringLiteral("--disable-sync"),
                         QStringLiteral("--hide-scrollbars"),
                         QStringLiteral("--user-data-dir=") + profile_.path(),
                         QStringLiteral("--remote-debugging-port=0"),
                         QStringLiteral("--window-size=%1,%2").arg(width).arg(height)};
        // The sandbox needs user namespaces that root in a container does not get.
        if (::geteuid() == 0)
            args << QStringLiteral("--no-sandbox");
        args << url;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(Program(), args);
        if (!process_.waitForStarted(10000))
            return;
        // "DevTools listening on ws://127.0.0.1:PORT/devtools/browser/..." on standard error.
        static const QRegularExpression listening(QStringLiteral("ws://127\\.0\\.0\\.1:(\\d+)/"));
        QByteArray err;
        int port = 0;
        testsupport::waitUntil(
            [&] {
                err += process_.readAllStandardError();
                const auto m = listening.match(QString::fromUtf8(err));
                if (m.hasMatch())
                    port = m.captured(1).toInt();
                return port != 0 || process_.state() != QProcess::Running;
            },
            20000);
        if (port == 0)
            return;
        QNetworkAccessManager net;
        QString page;
        testsupport::waitUntil(
            [&] {
                QNetworkReply* reply = net.get(QNetworkRequest(
                    QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
                testsupport::waitUntil([&] { return reply->isFinished(); }, 5000);
                for (const QJsonValue& t : QJsonDocument::fromJson(reply->readAll()).array())
                    if (t[QStringLiteral("type")].toString() == QLatin1String("page"))
                        page = t[QStringLiteral("webSocketDebuggerUrl")].toString();
                reply->deleteLater();
                return !page.isEmpty();
            },
            10000);
        if (page.isEmpty())
            return;
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.contains(QStringLiteral("id")))
                replies_[o[QStringLiteral("id")].toInt()] = o;
        });
        socket_.open(QUrl(page));
        ok_ = testsupport::waitUntil(
            [&] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000);
        // A headless window has a smallest width; the page is shown at the size asked for, as
        // on a phone below 600 pixels.
        if (ok_)
            Call(QStringLiteral("Emulation.setDeviceMetricsOverride"), {{"width", width},
                                                                        {"height", height},
                                                                        {"deviceScaleFactor", 1},
                                                                        {"mobile", width < 600}});
    }

    ~Browser() {
        socket_.close();
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }

    bool Ok() const { return ok_; }

    // A DevTools command's result (an empty object when no answer came in time).
    QJsonObject Call(const QString& method, const QJsonObject& params = {}, int timeoutMs = 10000) {
        const int id = ++nextId_;
        socket_.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}})
                .toJson(QJsonDocument::Compact)));
        testsupport::waitUntil([&] { return replies_.count(id) != 0; }, timeoutMs);
        const QJsonObject reply = replies_[id];
        replies_.erase(id);
        return reply[QStringLiteral("result")].toObject();
    }

    // The value of a script expression in the page (promises awaited).
    QJsonValue Eval(const QString& expression) {
        const QJsonObject r =
            Call(QStringLiteral("Runtime.evaluate"),
                 {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
        if (r.contains(QStringLiteral("exceptionDetails")))
            return QStringLiteral("exception: ") +
                   QString::fromUtf8(QJsonDocument(r[QStringLiteral("exceptionDetails")].toObject())
                                         .toJson(QJsonDocument::Compact));
        return r[QStringLiteral("result")].toObject()[QStringLiteral("value")];
    }

    // Waits until the expression is true in the page.
    bool WaitFor(const QString& expression, int timeoutMs) {
        return testsupport::waitUntil([&] { return Eval(expression).toBool(); }, timeoutMs);
    }

    QByteArray Screenshot() {
        const QJsonObject r =
            Call(QStringLiteral("Page.captureScreenshot"), {{"format", QStringLiteral("png")}});
        return QByteArray::fromBase64(r[QStringLiteral("data")].toString().toLatin1());
    }

private:
    QTemporaryDir profile_;
    QProcess process_;
    QWebSocket socket_;
    std::map<int, QJsonObject> replies_;
    int nextId_ = 0;
    bool ok_ = false;
};

} // namespace webviewtest
