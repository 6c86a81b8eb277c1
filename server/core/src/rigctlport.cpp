#include "server/rigctlport.h"

namespace server {

using transport::TZSocket;

TRigCtlPort::TRigCtlPort(QObject* parent) : QObject(parent), listener_(this) {
    listener_.setObjectName("RigCtlSocket");
    listener_.OnConnectionRequest = [this](TZSocket*) { Accept(); };
    listener_.OnError = [this](TZSocket*, int error, const std::string& text, transport::TSocket) {
        listenError_ = std::to_string(error) + " " + text;
    };
}

TRigCtlPort::~TRigCtlPort() {
    Stop();
}

void TRigCtlPort::Start(const rigctl::Target& target, const AccessList& access) {
    target_ = target;
    access_ = access;
}

bool TRigCtlPort::Listening() const {
    return listener_.State() == transport::zsListening;
}

void TRigCtlPort::Stop() {
    std::vector<Client> gone;
    gone.swap(clients_);
    for (auto& c : gone)
        if (c.socket) {
            c.socket->ZClose();
            c.socket->deleteLater();
        }
    listener_.ZCancelListen();
}

std::size_t TRigCtlPort::ClientCount() const {
    return clients_.size();
}

TRigCtlPort::Client* TRigCtlPort::FindTag(int tag) {
    for (auto& c : clients_)
        if (c.tag == tag)
            return &c;
    return nullptr;
}

TRigCtlPort::Client* TRigCtlPort::FindSocket(const TZSocket* s) {
    for (auto& c : clients_)
        if (c.socket == s)
            return &c;
    return nullptr;
}

void TRigCtlPort::Accept() {
    auto* s = new TZSocket(this);
    s->setObjectName("RigClientSocket");
    s->setListenSocketHandle(listener_.ListenSocketHandle());
    s->OnDataAvailable = [this](TZSocket* c) { Read(c); };
    s->OnClose = [this](TZSocket* c) { Drop(c); };
    s->OnError = [this](TZSocket* c, int, const std::string&, transport::TSocket) { Drop(c); };
    QPointer<TZSocket> guard(s);
    s->ZAccept();
    if (!guard)
        return;
    if (s->State() != transport::zsConnected || clients_.size() >= kMaxRigClients ||
        !access_.allows(s->PeerAddr())) {
        s->ZClose();
        s->deleteLater();
        return;
    }
    if (PrepareClient)
        PrepareClient(*s);
    clients_.push_back({s, NewTag ? NewTag() : 0, {}, false, {}});
}

void TRigCtlPort::Drop(TZSocket* s) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it)
        if (it->socket == s) {
            clients_.erase(it);
            break;
        }
    if (s) {
        s->ZClose();
        s->deleteLater();
    }
}

void TRigCtlPort::Read(TZSocket* s) {
    char buffer[1024];
    QPointer<TZSocket> guard(s);
    const std::int32_t n = s->ZReceive(s->SocketHandle(), buffer, sizeof buffer);
    if (n <= 0 || !guard)
        return;
    Client* c = FindSocket(s);
    if (!c)
        return;
    c->inbox.append(buffer, static_cast<std::size_t>(n));
    if (c->inbox.size() > kLineLimit) {
        Drop(s);
        return;
    }
    Serve(c->tag);
}

void TRigCtlPort::Send(Client& c, const std::string& text) {
    if (c.socket && c.socket->State() == transport::zsConnected)
        c.socket->ZSend(c.socket->SocketHandle(), text.data(),
                        static_cast<std::int32_t>(text.size()));
}

// Works through the client's buffered lines until one waits for the receiver.
void TRigCtlPort::Serve(int tag) {
    for (;;) {
        Client* c = FindTag(tag); // a send may have ended the connection
        if (!c || c->waiting)
            return;
        const auto end = c->inbox.find('\n');
        if (end == std::string::npos)
            return;
        const std::string line = c->inbox.substr(0, end);
        c->inbox.erase(0, end + 1);
        const auto request = rigctl::ParseRequest(line);
        if (!request)
            continue;
        const rigctl::Action action = rigctl::Plan(*request, target_);
        switch (action.kind) {
        case rigctl::Action::Kind::Quit:
            Drop(c->socket);
            return;
        case rigctl::Action::Kind::Reply:
            Send(*c, action.reply);
            break;
        case rigctl::Action::Kind::Receiver:
            if (!Submit || !Submit(tag, action)) {
                Send(*c, rigctl::Status(*request, rigctl::kTimedOut));
                break;
            }
            c->waiting = true;
            c->pending = *request;
            return;
        }
    }
}

void TRigCtlPort::Answered(int tag, std::span<const std::uint8_t> frame) {
    Client* c = FindTag(tag);
    if (!c || !c->waiting)
        return;
    c->waiting = false;
    Send(*c, rigctl::Answer(c->pending, target_, frame));
    Serve(tag);
}

void TRigCtlPort::TimedOut(int tag) {
    Client* c = FindTag(tag);
    if (!c || !c->waiting)
        return;
    c->waiting = false;
    Send(*c, rigctl::Answer(c->pending, target_, std::nullopt));
    Serve(tag);
}

} // namespace server
