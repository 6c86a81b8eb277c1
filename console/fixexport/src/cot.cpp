#include "fixexport/cot.h"

#include "fixexport/writers.h"

#include <QTcpSocket>
#include <QUdpSocket>
#include <QUuid>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace fixexport {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr const char* kUnknownHeight = "9999999.0";
} // namespace

double CircularError(double covEE, double covEN, double covNN, double p) {
    // Principal standard deviations s1 >= s2; with x = r sin t along the major axis,
    //   P(R <= r) = integral over t in (-pi/2, pi/2) of
    //               phi(r sin t / s1) / s1 * erf(r cos t / (s2 sqrt 2)) * r cos t dt,
    // a smooth integrand for any elongation (Simpson's rule); then bisection on r.
    const double mid = (covEE + covNN) / 2;
    const double half = std::hypot((covEE - covNN) / 2, covEN);
    const double s1 = std::sqrt(std::max(mid + half, 0.0));
    const double s2 = std::sqrt(std::max(mid - half, 0.0));
    if (!(s1 > 0) || !std::isfinite(s1))
        return 0;
    auto probability = [&](double r) {
        constexpr int kSteps = 256; // even
        double sum = 0;
        for (int i = 0; i <= kSteps; ++i) {
            const double t = -kPi / 2 + kPi * i / kSteps;
            const double x = r * std::sin(t), y = r * std::cos(t);
            const double across = s2 > 0 ? std::erf(y / (s2 * std::sqrt(2.0))) : (y > 0 ? 1 : 0);
            const double f =
                std::exp(-x * x / (2 * s1 * s1)) / (s1 * std::sqrt(2 * kPi)) * across * y;
            sum += f * (i == 0 || i == kSteps ? 1 : (i % 2 ? 4 : 2));
        }
        return sum * (kPi / kSteps) / 3;
    };
    double lo = 0, hi = 4 * s1;
    while (probability(hi) < p && hi < 1e12)
        hi *= 2;
    for (int i = 0; i < 60; ++i) {
        const double m = (lo + hi) / 2;
        (probability(m) < p ? lo : hi) = m;
    }
    return (lo + hi) / 2;
}

QString MakeCotUid() {
    return QStringLiteral("Azimark-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray BuildCotEvent(const posest::TGeoFix& fix, const QDateTime& when,
                         const TCotOptions& options, const QString& remarks,
                         const std::optional<TCotTrack>& track) {
    if (!fix.Valid)
        return {};
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument("1.0", true);
    w.writeStartElement("event");
    w.writeAttribute("version", "2.0");
    w.writeAttribute("uid", options.Uid);
    w.writeAttribute("type", options.Type);
    w.writeAttribute("how", options.How);
    w.writeAttribute("time", IsoTime(when));
    w.writeAttribute("start", IsoTime(when));
    w.writeAttribute("stale", IsoTime(when.addSecs(options.StaleSeconds)));
    w.writeStartElement("point");
    w.writeAttribute("lat", QString::number(fix.Latitude, 'f', 7));
    w.writeAttribute("lon", QString::number(fix.Longitude, 'f', 7));
    w.writeAttribute("hae", kUnknownHeight);
    w.writeAttribute(
        "ce",
        QString::number(CircularError(fix.CovEE, fix.CovEN, fix.CovNN, kOneSigmaCircle), 'f', 1));
    w.writeAttribute("le", kUnknownHeight);
    w.writeEndElement();
    w.writeStartElement("detail");
    w.writeStartElement("contact");
    w.writeAttribute("callsign", options.Callsign);
    w.writeEndElement();
    w.writeStartElement("shape");
    w.writeStartElement("ellipse");
    w.writeAttribute("major", QString::number(fix.SemiMajor, 'f', 1));
    w.writeAttribute("minor", QString::number(fix.SemiMinor, 'f', 1));
    w.writeAttribute("angle", QString::number(fix.MajorAzimuth, 'f', 1));
    w.writeEndElement();
    w.writeEndElement();
    if (track) {
        w.writeStartElement("track");
        w.writeAttribute("course", QString::number(track->Course, 'f', 1));
        w.writeAttribute("speed", QString::number(track->Speed, 'f', 2));
        w.writeEndElement();
    }
    if (!remarks.isEmpty())
        w.writeTextElement("remarks", remarks);
    w.writeEndElement(); // detail
    w.writeEndElement(); // event
    w.writeEndDocument();
    return out;
}

TCotSender::TCotSender() {
    retry_.setSingleShot(true);
    pace_.setSingleShot(true);
    QObject::connect(&retry_, &QTimer::timeout, [this] {
        if (!tcpWaiting_.isEmpty() && Enabled && Transport == TCotTransport::Tcp)
            Deliver(std::exchange(tcpWaiting_, {}));
    });
    QObject::connect(&pace_, &QTimer::timeout, [this] { SendHeld(); });
}

TCotSender::~TCotSender() {
    DropConnection();
}

void TCotSender::DropConnection() {
    // Its signals go first: a socket being destroyed says it is disconnected.
    if (tcp_)
        QObject::disconnect(tcp_.get(), nullptr, nullptr, nullptr);
    tcp_.reset();
}

void TCotSender::Reset() {
    DropConnection();
    tcpWaiting_.clear();
    retry_.stop();
    retryMs_ = 0;
    pace_.stop();
    held_.reset();
    lastState_.clear();
    anySent_ = false;
    lastError_.clear();
}

void TCotSender::SetError(const QString& error) {
    if (error == lastError_)
        return;
    lastError_ = error;
    if (OnError)
        OnError();
}

bool TCotSender::SendFix(const posest::TGeoFix& fix, const QDateTime& when, const QString& remarks,
                         const std::optional<TCotTrack>& track) {
    if (!Enabled || !fix.Valid)
        return false;
    return Deliver(BuildCotEvent(fix, when, Options, remarks, track));
}

bool TCotSender::Deliver(const QByteArray& event) {
    if (Transport == TCotTransport::Udp) {
        if (!socket_)
            socket_ = std::make_unique<QUdpSocket>();
        if (socket_->writeDatagram(event, Address, Port) != event.size()) {
            SetError(socket_->errorString());
            return false;
        }
        SetError({});
        ++sent_;
        return true;
    }
    if (tcp_ && tcp_->state() == QAbstractSocket::ConnectedState) {
        if (tcp_->write(event) != event.size()) {
            SetError(tcp_->errorString());
            return false;
        }
        ++sent_;
        return true;
    }
    // Not connected: the newest event waits for the connection being made or tried again.
    tcpWaiting_ = event;
    if (retry_.isActive() || (tcp_ && tcp_->state() != QAbstractSocket::UnconnectedState))
        return true;
    tcp_ = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = tcp_.get();
    QObject::connect(socket, &QTcpSocket::connected, [this] { TcpConnected(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, [this, socket] {
        if (tcp_.get() == socket)
            TcpFailed();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, [this, socket] {
        if (tcp_.get() == socket)
            TcpFailed();
    });
    // What a server sends back (its pings) is read and passed over.
    QObject::connect(socket, &QTcpSocket::readyRead, [socket] { socket->readAll(); });
    tcp_->connectToHost(Address, Port);
    return true;
}

void TCotSender::TcpConnected() {
    retryMs_ = 0;
    SetError({});
    if (!tcpWaiting_.isEmpty())
        Deliver(std::exchange(tcpWaiting_, {}));
}

void TCotSender::TcpFailed() {
    SetError(tcp_->errorString());
    // Deleted later: this runs inside one of the socket's own signals.
    tcp_.release()->deleteLater();
    retryMs_ = retryMs_ == 0 ? RetryFirstMs : std::min(2 * retryMs_, RetryMostMs);
    retry_.start(retryMs_);
}

void TCotSender::Offer(const posest::TGeoFix& fix, const QDateTime& when, const QString& remarks,
                       const QString& state, const std::optional<TCotTrack>& track) {
    if (!Enabled)
        return;
    if (!fix.Valid) {
        held_.reset();
        pace_.stop();
        return;
    }
    held_ = Held{fix, when, remarks, track};
    if (!anySent_ || state != lastState_ || !pace_.isActive()) {
        lastState_ = state;
        SendHeld();
    }
}

void TCotSender::SendHeld() {
    if (!held_)
        return;
    const Held h = *std::exchange(held_, std::nullopt);
    SendFix(h.fix, h.when, h.remarks, h.track);
    anySent_ = true;
    pace_.start(std::max(0, MinIntervalMs));
}

} // namespace fixexport
