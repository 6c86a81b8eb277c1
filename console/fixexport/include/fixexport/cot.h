#pragma once
// The current fix as a Cursor-on-Target event, and the UDP sender that streams it to
// situational-awareness clients.
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <event version="2.0" uid="..." type="a-u-G" how="m-f" time="..." start="..." stale="...">
//     <point lat="..." lon="..." hae="9999999.0" ce="..." le="9999999.0"/>
//     <detail>
//       <contact callsign="..."/>
//       <shape><ellipse major="..." minor="..." angle="..."/></shape>
//       <remarks>...</remarks>
//     </detail>
//   </event>
//
// ce is the 90% circular error of the fix in metres (the radius of the circle about the fix
// that holds the transmitter with 90% probability under the fix's covariance); height is
// unknown (9999999.0). The ellipse carries the 95% semi-axes in metres and the azimuth of the
// major axis in degrees clockwise from true north. Times are UTC; the event goes stale
// StaleSeconds after it was made. Type "a-u-G" (an unknown ground object) and how "m-f"
// (machine, fused from several measurements) are the defaults.
#include "posest/geofix.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <memory>

class QUdpSocket;

namespace fixexport {

struct TCotOptions {
    QString Uid = "Azimark-fix";
    QString Type = "a-u-G";
    QString How = "m-f";
    QString Callsign = "DF fix";
    int StaleSeconds = 120;
};

// Radius (metres) of the circle about the fix that holds the truth with probability p under
// the covariance (east, north; m^2).
double CircularError(double covEE, double covEN, double covNN, double p = 0.9);

// The event for a valid fix (an empty array for one that is not valid).
QByteArray BuildCotEvent(const posest::TGeoFix& fix, const QDateTime& when,
                         const TCotOptions& options = {}, const QString& remarks = {});

// Sends each event as one UDP datagram to Address:Port (unicast, broadcast or multicast).
// Off until Enabled is set; the options dialog will own the three settings.
class TCotSender {
public:
    TCotSender();
    ~TCotSender();
    TCotSender(const TCotSender&) = delete;
    TCotSender& operator=(const TCotSender&) = delete;

    bool Enabled = false;
    QHostAddress Address = QHostAddress(QStringLiteral("239.2.3.1"));
    std::uint16_t Port = 6969;
    TCotOptions Options;

    // Builds and sends the event of a valid fix while Enabled. True when a datagram went out.
    bool SendFix(const posest::TGeoFix& fix, const QDateTime& when, const QString& remarks = {});
    // The text of the last send failure (empty after a success).
    const QString& LastError() const { return lastError_; }
    int Sent() const { return sent_; }

private:
    std::unique_ptr<QUdpSocket> socket_;
    QString lastError_;
    int sent_ = 0;
};

} // namespace fixexport
