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
//       <track course="..." speed="..."/>          (when a track gives them)
//       <remarks>...</remarks>
//     </detail>
//   </event>
//
// ce is the circular one-sigma error of the fix in metres, as the consumers of these events read
// it: the radius of the circle about the fix that holds the transmitter with the probability a
// circular normal error gives its one-sigma circle (1 - e^-1/2, 39.3%), under the fix's
// covariance; for a round error of sigma in each direction that is sigma. Height is unknown
// (9999999.0). The ellipse carries the 95% semi-axes in metres and the azimuth of the
// major axis in degrees clockwise from true north. Times are UTC; the event goes stale
// StaleSeconds after it was made. Type "a-u-G" (an unknown ground object) and how "m-f"
// (machine, fused from several measurements) are the defaults.
#include "posest/geofix.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QString>

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QUdpSocket;

namespace fixexport {

struct TCotOptions {
    QString Uid = "Azimark-fix";
    QString Type = "a-u-G";
    QString How = "m-f";
    QString Callsign = "DF fix";
    int StaleSeconds = 120;
};

// The course (degrees clockwise from true north) and speed (metres a second) of a track.
struct TCotTrack {
    double Course = 0;
    double Speed = 0;
};

// The probability of a circular normal error's one-sigma circle: 1 - e^-1/2.
inline constexpr double kOneSigmaCircle = 0.39346934028736658;

// Radius (metres) of the circle about the fix that holds the truth with probability p under
// the covariance (east, north; m^2).
double CircularError(double covEE, double covEN, double covNN, double p = 0.9);

// The event for a valid fix (an empty array for one that is not valid).
QByteArray BuildCotEvent(const posest::TGeoFix& fix, const QDateTime& when,
                         const TCotOptions& options = {}, const QString& remarks = {},
                         const std::optional<TCotTrack>& track = std::nullopt);

// A uid for one console's events: "Azimark-" and a random UUID, made once and kept in the
// settings, so that two consoles on one group never overwrite each other's marker.
QString MakeCotUid();

enum class TCotTransport {
    Udp, // a datagram an event, to a unicast, broadcast or multicast address
    Tcp, // a stream of events to a server (a TAK-type server's plain input)
};

// Sends each event to Address:Port: over UDP a datagram an event (unicast, broadcast or
// multicast; by default the common situational-awareness group), over TCP a stream of events to
// one server. Off until Enabled is set; the options dialog owns the settings.
//
// TCP policy: the sender connects when it first has an event; while it is not connected it
// keeps only the newest event (an old position is of no use to anyone) and sends that once the
// connection is up. A refused or dropped connection is tried again after a pause that doubles
// from RetryFirstMs to RetryMostMs, and starts again at RetryFirstMs once a connection holds.
class TCotSender {
public:
    TCotSender();
    ~TCotSender();
    TCotSender(const TCotSender&) = delete;
    TCotSender& operator=(const TCotSender&) = delete;

    bool Enabled = false;
    QHostAddress Address = QHostAddress(QStringLiteral("239.2.3.1"));
    std::uint16_t Port = 6969;
    TCotTransport Transport = TCotTransport::Udp;
    TCotOptions Options;
    // Offer() sends at most one event in this many milliseconds, unless the state changes.
    int MinIntervalMs = 1000;
    int RetryFirstMs = 2000;
    int RetryMostMs = 60000;

    // Builds and sends the event of a valid fix while Enabled, at once. True when it went out
    // (over TCP: was written to the connection, or is kept for one being made).
    bool SendFix(const posest::TGeoFix& fix, const QDateTime& when, const QString& remarks = {},
                 const std::optional<TCotTrack>& track = std::nullopt);
    // The newest estimate, at a pace a busy network takes: sent at once when `state` (what the
    // fix is made of: its sites, its channel) differs from that of the last event sent, or
    // MinIntervalMs has passed since it; otherwise kept, and the newest one kept goes out when
    // the interval ends. A fix that is not valid is never sent and drops the one kept.
    void Offer(const posest::TGeoFix& fix, const QDateTime& when, const QString& remarks,
               const QString& state, const std::optional<TCotTrack>& track = std::nullopt);
    // Forgets the connection, the pace and the event kept (the settings changed).
    void Reset();
    // The text of the last send failure (empty after a success).
    const QString& LastError() const { return lastError_; }
    int Sent() const { return sent_; }
    // Called after each failure or recovery of the stream (LastError() says which).
    std::function<void()> OnError;

private:
    struct Held {
        posest::TGeoFix fix;
        QDateTime when;
        QString remarks;
        std::optional<TCotTrack> track;
    };
    bool Deliver(const QByteArray& event);
    void TcpConnected();
    void TcpFailed();
    void DropConnection();
    void SetError(const QString& error);
    void SendHeld();

    std::unique_ptr<QUdpSocket> socket_;
    std::unique_ptr<QTcpSocket> tcp_;
    QByteArray tcpWaiting_; // the newest event while the connection is being made
    QTimer retry_;
    int retryMs_ = 0;
    QTimer pace_;
    std::optional<Held> held_;
    QString lastState_;
    bool anySent_ = false;
    QString lastError_;
    int sent_ = 0;
};

} // namespace fixexport
