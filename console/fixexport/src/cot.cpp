#include "fixexport/cot.h"

#include "fixexport/writers.h"

#include <QUdpSocket>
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

QByteArray BuildCotEvent(const posest::TGeoFix& fix, const QDateTime& when,
                         const TCotOptions& options, const QString& remarks) {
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
    w.writeAttribute("ce",
                     QString::number(CircularError(fix.CovEE, fix.CovEN, fix.CovNN, 0.9), 'f', 1));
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
    if (!remarks.isEmpty())
        w.writeTextElement("remarks", remarks);
    w.writeEndElement(); // detail
    w.writeEndElement(); // event
    w.writeEndDocument();
    return out;
}

TCotSender::TCotSender() = default;
TCotSender::~TCotSender() = default;

bool TCotSender::SendFix(const posest::TGeoFix& fix, const QDateTime& when,
                         const QString& remarks) {
    if (!Enabled || !fix.Valid)
        return false;
    const QByteArray event = BuildCotEvent(fix, when, Options, remarks);
    if (!socket_)
        socket_ = std::make_unique<QUdpSocket>();
    if (socket_->writeDatagram(event, Address, Port) != event.size()) {
        lastError_ = socket_->errorString();
        return false;
    }
    lastError_.clear();
    ++sent_;
    return true;
}

} // namespace fixexport
