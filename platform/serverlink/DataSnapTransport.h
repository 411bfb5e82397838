#pragma once

#include <QJsonObject>
#include <QString>

// One way of carrying requests of the server link to the home server and
// its replies back (docs/protocol.md). Requests are synchronous: the caller
// waits, bounded by the time limits of its settings. A transport that failed
// (time-out, socket error, unreadable reply) closes itself; IsOpen() then
// says false and the connection must be opened again.
class TDataSnapTransport {
public:
    struct Settings {
        QString HostName;
        int Port = 0;
        QString UserName;
        QString Password;
        QString Context = QStringLiteral("datasnap/");
        int ConnectTimeout = 5000;        // ms to connect and be let in
        int CommunicationTimeout = 30000; // ms to wait for each reply
    };

    explicit TDataSnapTransport(const Settings &settings);
    virtual ~TDataSnapTransport();

    TDataSnapTransport(const TDataSnapTransport &) = delete;
    TDataSnapTransport &operator=(const TDataSnapTransport &) = delete;

    const Settings &settings() const { return FSettings; }

    // Connects and authenticates. Raises EConnectTimeout, ESocketError or
    // TDBXError (refused credentials); the transport is closed afterwards.
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Sends one request (op and its fields) and returns the server's reply
    // when it is a success. A reply with an error raises TDBXError with the
    // server's class name and message; the transport stays open. Transport
    // failures raise EReadTimeout, ESocketError or EDataSnapProtocolError and
    // close the transport.
    virtual QJsonObject Request(const QString &op, const QJsonObject &fields) = 0;

protected:
    // The reply itself for {"ok": true}, else raises TDBXError (or
    // EDataSnapProtocolError for a reply that says neither).
    static QJsonObject checkReply(const QJsonObject &reply);

private:
    Settings FSettings;
};
