/*
 * Implements the provider calls as JSON requests over the driver connection of a DataSnap link,
 * naming the provider and server class in each. Both calls first open the link through
 * connection(). They send the caller's ownerData and replace it with the server's only when the
 * reply carries one.
 */
#include "DSRemoteProvider.h"

#include "DBXConnection.h"
#include "DBXError.h"
#include "DataSnapConnection.h"
#include "DataSnapWire.h"

TDSRemoteProvider::TDSRemoteProvider(const QString &name, TDataSnapConnection *connection,
                                     const QString &serverClassName)
    : TCustomProvider(name)
    , FConnection(connection)
    , FServerClassName(serverClassName) {}

// Called on every request; Open returns at once when already connected and otherwise rebuilds the
// link, so a dropped link is reconnected here.
TDataSnapConnection &TDSRemoteProvider::connection() const {
    if (!FConnection)
        throw TDBXError(QStringLiteral("%1: no connection to the home server").arg(Name()));
    FConnection->Open();
    return *FConnection;
}

TDataPacket TDSRemoteProvider::GetData(QVariant &ownerData) {
    TDataSnapConnection &link = connection();
    // Open has just succeeded, so DBXConnection() is non-null here. The binary packet format is
    // only asked for; the reply's keys decide how it is decoded.
    const QJsonObject reply = link.DBXConnection()->Request(
        QStringLiteral("getData"),
        QJsonObject{{QStringLiteral("provider"), Name()},
                    {QStringLiteral("serverClass"), FServerClassName},
                    {QStringLiteral("ownerData"), TDataSnapWire::encodeVariant(ownerData)},
                    {QStringLiteral("packetFormat"), QStringLiteral("binary")}});
    // A server that does not know the compact form answers with JSON rows.
    TDataPacket packet = reply.contains(QStringLiteral("packetBinary"))
                             ? TDataSnapWire::decodePacketBinary(reply.value(QStringLiteral("packetBinary")))
                             : TDataSnapWire::decodePacket(reply.value(QStringLiteral("packet")));
    // ownerData is replaced only after the packet decoded, so a decoding failure leaves the
    // caller's ownerData unchanged.
    if (reply.contains(QStringLiteral("ownerData")))
        ownerData = TDataSnapWire::decodeVariant(reply.value(QStringLiteral("ownerData")));
    return packet;
}

TApplyResult TDSRemoteProvider::ApplyUpdates(const TDelta &delta, int maxErrors, QVariant &ownerData) {
    // An empty delta returns a default result without opening the link or contacting the server.
    if (delta.isEmpty())
        return TApplyResult();
    TDataSnapConnection &link = connection();
    const QJsonObject reply = link.DBXConnection()->Request(
        QStringLiteral("applyUpdates"),
        QJsonObject{{QStringLiteral("provider"), Name()},
                    {QStringLiteral("serverClass"), FServerClassName},
                    {QStringLiteral("maxErrors"), maxErrors},
                    {QStringLiteral("ownerData"), TDataSnapWire::encodeVariant(ownerData)},
                    {QStringLiteral("delta"), TDataSnapWire::encodeDelta(delta)}});
    // Decoded before ownerData is touched: if the result cannot be decoded, the caller's ownerData
    // stays as it was.
    TApplyResult result = TDataSnapWire::decodeApplyResult(reply, delta.Count());
    if (reply.contains(QStringLiteral("ownerData")))
        ownerData = TDataSnapWire::decodeVariant(reply.value(QStringLiteral("ownerData")));
    return result;
}
