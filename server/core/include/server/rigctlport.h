#pragma once
// TRigCtlPort: the site server's optional second TCP port, where hamlib clients (rigctl -m 2,
// SDR and digital-mode programs) read and set the receiver's frequency and mode and read its
// signal strength in the protocol of hamlib's network rig daemon (server/rigctl.h).
//
// The port only talks; the server decides. Each request that needs the receiver goes to the
// server through Submit as one receiver command, queued with the other clients' commands on
// the serial line, and the server hands the receiver's answer (or its absence) back through
// Answered / TimedOut. Requests of one client are served one at a time, in order: a client
// sends its next request after the answer to its last (hamlib's client does), and lines that
// come early wait in that client's buffer.
//
// Policies:
// - The port listens while the server serves and closes with it, like the main port.
// - At most kMaxRigClients clients; a further one, and one the allow-list ([RIGCTL] ALLOW)
//   does not name, is accepted and closed at once.
// - A client whose unanswered text grows past kLineLimit bytes sends no protocol: it is
//   closed. Connections get the main port's keep-alive, so a client that vanished without
//   closing frees its place within about two minutes.
// - A client that closes while its request is on the line is forgotten; the receiver's answer
//   still reaches the main port's clients like every other serial byte.
#include "server/accesslist.h"
#include "server/rigctl.h"
#include "transport/zsocket.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

namespace server {

inline constexpr std::size_t kMaxRigClients = 8;

class TRigCtlPort : public QObject {
public:
    static constexpr std::size_t kLineLimit = 4096;

    explicit TRigCtlPort(QObject* parent = nullptr);
    ~TRigCtlPort() override;

    transport::TZSocket& Listener() { return listener_; }
    // The listening socket's last error, as "<code> <text>".
    const std::string& ListenError() const { return listenError_; }
    // Serves with these: the receiver and whether setting is refused, and the allow-list.
    void Start(const rigctl::Target& target, const AccessList& access);
    // Closes every client and stops listening.
    void Stop();
    bool Listening() const;

    // The server's answer to client `tag`'s request: the receiver's frame (from address
    // first), or nothing when it did not answer in time.
    void Answered(int tag, std::span<const std::uint8_t> frame);
    void TimedOut(int tag);

    // Queues the receiver command for client `tag`; false when it cannot go on the line.
    std::function<bool(int tag, const rigctl::Action& action)> Submit;
    // A tag for a new client, unique among all the server's clients.
    std::function<int()> NewTag;
    // Sets up each accepted client's connection (the server's keep-alive and no-delay).
    std::function<void(transport::TZSocket& client)> PrepareClient;

    std::size_t ClientCount() const;

private:
    struct Client {
        QPointer<transport::TZSocket> socket;
        int tag = 0;
        std::string inbox;
        bool waiting = false;
        rigctl::Request pending;
    };

    void Accept();
    void Read(transport::TZSocket* s);
    void Serve(int tag);
    void Send(Client& c, const std::string& text);
    void Drop(transport::TZSocket* s);
    Client* FindTag(int tag);
    Client* FindSocket(const transport::TZSocket* s);

    transport::TZSocket listener_;
    std::vector<Client> clients_;
    rigctl::Target target_;
    AccessList access_;
    std::string listenError_;
};

} // namespace server
