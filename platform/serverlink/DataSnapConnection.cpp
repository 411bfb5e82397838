/*
 * Owns the driver connection to the DataSnap service and builds it from the Name=Value parameters
 * on Open. Host, port, credentials, context, timeouts and filters are checked first. The transport
 * for the chosen protocol is then opened, and only after that is the driver connection made and
 * AfterConnect emitted. Close deletes the driver connection and emits AfterDisconnect only if it
 * was still open. A QPointer tracks the driver connection, so once it is deleted the link reads as
 * closed.
 */
#include "DataSnapConnection.h"

#include "DBXConnection.h"
#include "DBXError.h"
#include "DataSnapHttpTransport.h"
#include "DataSnapTcpTransport.h"

#include <QJsonDocument>
#include <QJsonObject>

TDataSnapConnection::TDataSnapConnection(QObject *parent)
    : QObject(parent) {}

TDataSnapConnection::~TDataSnapConnection() {
    // Deleted before the QObject base destroys its children; when nothing is open data() is null
    // and the delete does nothing.
    delete FDBXConnection.data();
}

QString TDataSnapConnection::Param(const QString &name) const {
    for (const QString &line : FParams) {
        // Lines without '=' or with an empty name are skipped, and the first match wins. The value
        // keeps its spaces: "Port = 211" gives " 211".
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void TDataSnapConnection::SetParam(const QString &name, const QString &value) {
    for (QString &line : FParams) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            // The line is rewritten with the name as passed in, so the case of its name may
            // change.
            line = name + u'=' + value;
            return;
        }
    }
    FParams << name + u'=' + value;
}

int TDataSnapConnection::timeoutParam(const QString &name, int defaultValue) const {
    const QString text = Param(name).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.toInt(&ok);
    // Zero or negative values are refused rather than read as no limit; "0" or "5s" both raise.
    if (!ok || value <= 0)
        throw TDBXError(QStringLiteral("%1: %2 must be a positive number of milliseconds, not \"%3\"")
                            .arg(objectName(), name, text));
    return value;
}

bool TDataSnapConnection::Connected() const {
    return FDBXConnection && FDBXConnection->IsOpen();
}

TDBXConnection *TDataSnapConnection::DBXConnection() const {
    return Connected() ? FDBXConnection.data() : nullptr;
}

void TDataSnapConnection::SetConnected(bool on) {
    if (on)
        Open();
    else
        Close();
}

void TDataSnapConnection::Open() {
    if (Connected())
        return;
    // A link whose transport failed is dropped before a new one is made.
    if (FDBXConnection)
        Close();

    const QString name = objectName().isEmpty() ? QStringLiteral("DataSnap") : objectName();
    TDataSnapTransport::Settings settings;
    settings.HostName = Param(QStringLiteral("HostName")).trimmed();
    if (settings.HostName.isEmpty())
        throw TDBXError(QStringLiteral("%1: no HostName to connect to").arg(name));
    const QString portText = Param(QStringLiteral("Port")).trimmed();
    bool ok = false;
    // Port has no default: an empty value fails toInt and raises.
    settings.Port = portText.toInt(&ok);
    if (!ok || settings.Port < 1 || settings.Port > 65535)
        throw TDBXError(QStringLiteral("%1: invalid Port \"%2\"").arg(name, portText));
    settings.UserName = Param(QStringLiteral("DSAuthenticationUser"));
    settings.Password = Param(QStringLiteral("DSAuthenticationPassword"));
    const QString context = Param(QStringLiteral("DatasnapContext"));
    if (!context.isEmpty())
        settings.Context = context;
    settings.ConnectTimeout = timeoutParam(QStringLiteral("ConnectTimeout"), DefaultConnectTimeout);
    settings.CommunicationTimeout =
        timeoutParam(QStringLiteral("CommunicationTimeout"), DefaultCommunicationTimeout);

    const QString filters = Param(QStringLiteral("Filters")).trimmed();
    if (!filters.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(filters.toUtf8());
        // Text that is not valid JSON parses as a null document and is refused as well.
        if (!document.isObject() || !document.object().isEmpty())
            throw TDBXError(QStringLiteral("%1: transport filters are not supported: %2").arg(name, filters));
    }

    QString protocol = Param(QStringLiteral("CommunicationProtocol")).trimmed().toLower();
    if (protocol.isEmpty())
        protocol = QStringLiteral("tcp/ip");
    std::unique_ptr<TDataSnapTransport> transport;
    if (protocol == QLatin1String("tcp/ip"))
        transport = std::make_unique<TDataSnapTcpTransport>(settings);
    else if (protocol == QLatin1String("http"))
        transport = std::make_unique<TDataSnapHttpTransport>(settings);
    else
        throw TDBXError(QStringLiteral("%1: unknown CommunicationProtocol \"%2\"").arg(name, protocol));

    // The transport is opened before the driver connection exists, so a failing Open leaves
    // FDBXConnection null and emits nothing.
    transport->Open();
    FDBXConnection = new TDBXConnection(protocol, std::move(transport), this);
    Q_EMIT AfterConnect();
}

void TDataSnapConnection::Close() {
    if (!FDBXConnection)
        return;
    // A link whose transport already failed is deleted without AfterDisconnect.
    const bool wasOpen = FDBXConnection->IsOpen();
    delete FDBXConnection.data();
    if (wasOpen)
        Q_EMIT AfterDisconnect();
}
