#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class TDBXConnection;

// The connection to the home server's DataSnap service: driver name and
// "Name=Value" parameters. Parameters read when connecting:
//   CommunicationProtocol  "tcp/ip" (default) or "http"
//   HostName, Port         the server
//   DSAuthenticationUser, DSAuthenticationPassword
//   DatasnapContext        path prefix of the http transport ("datasnap/")
//   Filters                transport filters; only none ("{}" or empty) is supported
//   ConnectTimeout         ms to connect and be let in (default 5000)
//   CommunicationTimeout   ms to wait for each reply (default 30000)
// Connecting blocks the calling thread within those limits (docs/protocol.md).
class TDataSnapConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultConnectTimeout = 5000;
    static constexpr int DefaultCommunicationTimeout = 30000;

    explicit TDataSnapConnection(QObject *parent = nullptr);
    ~TDataSnapConnection() override;

    const QString &DriverName() const { return FDriverName; }
    void SetDriverName(const QString &name) { FDriverName = name; }
    QStringList &Params() { return FParams; }
    const QStringList &Params() const { return FParams; }
    // The value of a "Name=Value" line (name without regard to case).
    QString Param(const QString &name) const;
    // Sets or adds a "Name=Value" line.
    void SetParam(const QString &name, const QString &value);

    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool on) { FLoginPrompt = on; }

    // True while the link is open; a link whose transport failed counts as
    // closed from then on.
    bool Connected() const;
    void SetConnected(bool on);
    // Connects with the current parameters; does nothing when connected.
    // Raises EConnectTimeout, ESocketError or TDBXError.
    void Open();
    void Close();

    // The driver connection while connected, else nullptr.
    TDBXConnection *DBXConnection() const;

Q_SIGNALS:
    void AfterConnect();
    void AfterDisconnect();

private:
    int timeoutParam(const QString &name, int defaultValue) const;

    QString FDriverName;
    QStringList FParams;
    bool FLoginPrompt = false;
    QPointer<TDBXConnection> FDBXConnection;
};
