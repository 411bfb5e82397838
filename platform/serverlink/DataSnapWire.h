#pragma once

#include "ApplyResult.h"
#include "DBXValue.h"
#include "DataPacket.h"
#include "Delta.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

// The wire format of the server link (docs/protocol.md), shared by the
// client and the home server: frames of the tcp/ip transport and the JSON
// form of typed values, field definitions, data packets, deltas, apply
// results and errors. Every decoder checks what it reads and raises
// EDataSnapProtocolError for anything out of form; none trusts the peer.
class TDataSnapWire {
public:
    static constexpr int ProtocolVersion = 1;
    // Largest frame either side accepts (the length prefix counts the JSON bytes).
    static constexpr quint32 MaxFrameSize = 64u * 1024u * 1024u;

    // A 4-byte big-endian length followed by the compact JSON text.
    static QByteArray frame(const QJsonObject &message);
    // Moves the first complete frame of buffer into payload and returns true;
    // false while the frame is incomplete. Raises for a length of 0 or above
    // MaxFrameSize (the stream cannot be trusted after that).
    static bool takeFrame(QByteArray &buffer, QByteArray &payload);
    // The JSON object of a frame or request body.
    static QJsonObject parseObject(const QByteArray &json);

    static QString dataTypeName(TDBXDataType type);
    static TDBXDataType dataTypeFromName(const QString &name);
    static QString directionName(TDBXParameterDirection direction);
    static TDBXParameterDirection directionFromName(const QString &name);

    // A server-method value: {"type": name, "value": ...}.
    static QJsonObject encodeParameter(const TDBXValue &value);
    // Reads a value; when expected is not Unknown the tag must name that type.
    static TDBXValue decodeParameter(const QJsonValue &json, TDBXDataType expected);
    // A variant (owner data): {"type": "null" | "string" | "integer" | ..., "value": ...}.
    static QJsonObject encodeVariant(const QVariant &value);
    static QVariant decodeVariant(const QJsonValue &json);

    static QString dateTimeText(const QDateTime &value);
    static QDateTime parseDateTime(const QString &text);

    static QJsonArray encodeFieldDefs(const TFieldDefs &defs);
    static TFieldDefs decodeFieldDefs(const QJsonValue &json);
    static QJsonValue encodeFieldValue(const TFieldDef &def, const QVariant &value);
    static QVariant decodeFieldValue(const TFieldDef &def, const QJsonValue &json);
    static QJsonArray encodeRow(const TFieldDefs &defs, const TRowValues &row);
    static TRowValues decodeRow(const TFieldDefs &defs, const QJsonValue &json);

    static QJsonObject encodePacket(const TDataPacket &packet);
    static TDataPacket decodePacket(const QJsonValue &json);
    // The compact form of a packet: the binary dataset form (see
    // docs/dataset-files.md) as base64 text. Large tables travel several
    // times faster this way than as JSON rows.
    static QJsonValue encodePacketBinary(const TDataPacket &packet);
    // A packet already in the binary form (TCustomProvider::GetDataBinary).
    static QJsonValue encodePacketBinary(const QByteArray &packet);
    static TDataPacket decodePacketBinary(const QJsonValue &json);
    // Inserted rows travel without their (temporary) key values: the server
    // generates the key.
    static QJsonObject encodeDelta(const TDelta &delta);
    static TDelta decodeDelta(const QJsonValue &json);
    static QJsonObject encodeApplyResult(const TApplyResult &result);
    // rowCount: the number of delta rows the errors may refer to.
    static TApplyResult decodeApplyResult(const QJsonObject &reply, int rowCount);

    // {"ok": false, "error": {"class": ..., "message": ...}}
    static QJsonObject errorReply(const QString &className, const QString &message);
    static QJsonObject okReply() { return QJsonObject{{QStringLiteral("ok"), true}}; }
};
