/*
 * Converts the server link's values (DBX parameters, variants, field definitions, data packets,
 * deltas and apply results) to and from JSON, and frames each JSON message behind a 4-byte
 * big-endian length. Encoders write typed or tagged JSON. Decoders check the JSON kind and range
 * of every value and raise EDataSnapProtocolError through fail on anything else, so a bad message
 * never yields a half-read value. Packets and deltas are read field definitions first, and each
 * row is then decoded by position against those definitions. Dates and times use fixed text
 * formats, 64-bit integers travel as text, and non-finite doubles travel as the strings "NaN",
 * "INF" and "-INF".
 */
#include "DataSnapWire.h"

#include "DataPacketBinary.h"
#include "DataSnapProtocolError.h"
#include "DatabaseError.h"

#include <QJsonDocument>
#include <QtEndian>
#include <cmath>
#include <limits>

namespace {

// Every decoding error ends here, with the text prefixed by "Invalid message: ". Being noreturn
// lets the value-returning helpers below end on a call to it without a return statement.
[[noreturn]] void fail(const QString &what) {
    throw EDataSnapProtocolError(QStringLiteral("Invalid message: ") + what);
}

// Keys shared by parameters, variants and field definitions, so encoders and decoders agree on
// them.
const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

// Pairs a field type with its name on the wire.
struct FieldTypeName {
    TFieldType Type;
    const char *Name;
};

// One table serves both directions, so a name written by fieldTypeWireName always reads back to
// the same type. Each type and each name is listed once. A field type missing here can be neither
// sent nor received.
constexpr FieldTypeName fieldTypeNames[] = {
    {ftString, "string"},
    {ftWideString, "widestring"},
    {ftGuid, "guid"},
    {ftSmallint, "smallint"},
    {ftInteger, "integer"},
    {ftWord, "word"},
    {ftShortint, "shortint"},
    {ftByte, "byte"},
    {ftAutoInc, "autoinc"},
    {ftLargeint, "largeint"},
    {ftFloat, "float"},
    {ftCurrency, "currency"},
    {ftBCD, "bcd"},
    {ftFMTBcd, "fmtbcd"},
    {ftBoolean, "boolean"},
    {ftDate, "date"},
    {ftTime, "time"},
    {ftDateTime, "datetime"},
    {ftBlob, "blob"},
    {ftMemo, "memo"},
    {ftWideMemo, "widememo"},
    {ftGraphic, "graphic"},
    {ftTypedBinary, "typedbinary"},
    {ftBytes, "bytes"},
    {ftVarBytes, "varbytes"},
};

// Linear search of the table. An unlisted type is raised directly rather than through fail, so the
// message has no "Invalid message: " prefix; it is an error on the sending side.
QString fieldTypeWireName(TFieldType type) {
    for (const FieldTypeName &entry : fieldTypeNames)
        if (entry.Type == type)
            return QString::fromLatin1(entry.Name);
    throw EDataSnapProtocolError(QStringLiteral("Field type %1 cannot be sent").arg(int(type)));
}

// Exact, case-sensitive match against the table. For example, "Integer" fails while "integer"
// gives ftInteger.
TFieldType fieldTypeFromWireName(const QString &name) {
    for (const FieldTypeName &entry : fieldTypeNames)
        if (name == QLatin1String(entry.Name))
            return entry.Type;
    fail(QStringLiteral("unknown field type \"%1\"").arg(name));
}

// Used by both the encoders and the decoders for ftDate, ftTime and the date and time variants.
// The time keeps milliseconds, so it round-trips to the millisecond.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");
const QString timeFormat = QStringLiteral("HH:mm:ss.zzz");

// The what text names the place in the message and ends up in the error, as in "a field name must
// be a text".
QString requireString(const QJsonValue &json, const QString &what) {
    if (!json.isString())
        fail(what + QStringLiteral(" must be a text"));
    return json.toString();
}

// JSON numbers are doubles, so only finite, whole values within [min, max] inclusive pass. With
// smallint bounds, 12.0 gives 12, while 12.5, 40000 and a string "12" all fail.
qint64 requireInteger(const QJsonValue &json, qint64 min, qint64 max, const QString &what) {
    if (!json.isDouble())
        fail(what + QStringLiteral(" must be a number"));
    const double d = json.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(min) || d > double(max))
        fail(what + QStringLiteral(" is not an integer in range"));
    return qint64(d);
}

// There is no coercion: 0, 1 and "true" all fail.
bool requireBool(const QJsonValue &json, const QString &what) {
    if (!json.isBool())
        fail(what + QStringLiteral(" must be true or false"));
    return json.toBool();
}

// AbortOnBase64DecodingErrors makes any character outside the base64 alphabet fail instead of
// being skipped. The decoded bytes are returned only when the whole text was valid.
QByteArray requireBase64(const QJsonValue &json, const QString &what) {
    const QString text = requireString(json, what);
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(what + QStringLiteral(" is not base64"));
    return decoded.decoded;
}

// QDate::fromString gives an invalid date when the text does not match the format or names a day
// that does not exist, and that case fails.
QDate requireDate(const QJsonValue &json, const QString &what) {
    const QDate date = QDate::fromString(requireString(json, what), dateFormat);
    if (!date.isValid())
        fail(what + QStringLiteral(" is not a date"));
    return date;
}

// Needs the milliseconds part, because the format is fixed. A time without ".zzz" does not match
// and fails.
QTime requireTime(const QJsonValue &json, const QString &what) {
    const QTime time = QTime::fromString(requireString(json, what), timeFormat);
    if (!time.isValid())
        fail(what + QStringLiteral(" is not a time"));
    return time;
}

// Goes through parseDateTime, so it accepts exactly the text that dateTimeText writes.
QDateTime requireDateTime(const QJsonValue &json, const QString &what) {
    const QDateTime value = TDataSnapWire::parseDateTime(requireString(json, what));
    if (!value.isValid())
        fail(what + QStringLiteral(" is not a date-time"));
    return value;
}

// JSON has no NaN or infinity. These become strings, which decodeDouble turns back into the same
// values; every finite double stays a plain number.
QJsonValue encodeDouble(double d) {
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return d;
}

// Accepts a plain number or exactly one of the three strings written by encodeDouble. Any other
// string, such as "1.5", fails.
double decodeDouble(const QJsonValue &json, const QString &what) {
    if (json.isDouble())
        return json.toDouble();
    const QString text = requireString(json, what);
    if (text == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("INF"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-INF"))
        return -std::numeric_limits<double>::infinity();
    fail(what + QStringLiteral(" must be a number"));
}

// A number is accepted only within ±2^53, because a double above that cannot hold every integer
// exactly. Larger values must come as text, such as "9007199254740993". toLongLong reports failure
// on non-digits or 64-bit overflow.
qlonglong decodeLargeInt(const QJsonValue &json, const QString &what) {
    if (json.isDouble())
        return requireInteger(json, -(qint64(1) << 53), qint64(1) << 53, what);
    bool ok = false;
    const qlonglong value = requireString(json, what).toLongLong(&ok);
    if (!ok)
        fail(what + QStringLiteral(" is not a 64-bit integer"));
    return value;
}

// Used for every nested object, so a missing key, which reads as undefined, fails here as well.
QJsonObject requireObject(const QJsonValue &json, const QString &what) {
    if (!json.isObject())
        fail(what + QStringLiteral(" must be an object"));
    return json.toObject();
}

QJsonArray requireArray(const QJsonValue &json, const QString &what) {
    if (!json.isArray())
        fail(what + QStringLiteral(" must be a list"));
    return json.toArray();
}

} // namespace

// Serialises compactly and checks the size before the prefix is added. For example, a 10-byte JSON
// text gives 14 bytes: 00 00 00 0A, then the text.
QByteArray TDataSnapWire::frame(const QJsonObject &message) {
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    if (quint32(json.size()) > MaxFrameSize)
        throw EDataSnapProtocolError(QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes")
                                         .arg(json.size())
                                         .arg(MaxFrameSize));
    // The 4 bytes are left uninitialised because qToBigEndian writes all of them straight away.
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(json.size()), out.data());
    out += json;
    return out;
}

// Reads from a receive buffer that grows as data arrives. If the frame is incomplete it returns
// false and leaves the buffer untouched. Otherwise it moves one payload out and cuts that frame
// off the front, so callers loop until false to drain several frames. A zero or oversized length
// fails as soon as the 4 header bytes are present, without waiting for the body.
bool TDataSnapWire::takeFrame(QByteArray &buffer, QByteArray &payload) {
    if (buffer.size() < 4)
        return false;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length == 0 || length > MaxFrameSize)
        fail(QStringLiteral("frame length %1 out of range").arg(length));
    // The sum is done in 64 bits so that length + 4 cannot wrap around.
    if (quint64(buffer.size()) < quint64(length) + 4)
        return false;
    payload = buffer.mid(4, qsizetype(length));
    buffer.remove(0, qsizetype(length) + 4);
    return true;
}

// A syntax error reports Qt's message and byte offset. Valid JSON that is an array or a scalar
// still fails, because every message must be an object.
QJsonObject TDataSnapWire::parseObject(const QByteArray &json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject())
        fail(QStringLiteral("the message is not a JSON object"));
    return document.object();
}

// dataTypeFromName searches this same switch in reverse, so a changed name changes both
// directions. Unknown has no name and raises, which is why a parameter without a type can never be
// encoded.
QString TDataSnapWire::dataTypeName(TDBXDataType type) {
    switch (type) {
    case TDBXDataType::WideString:
        return QStringLiteral("string");
    case TDBXDataType::Int32:
        return QStringLiteral("integer");
    case TDBXDataType::Boolean:
        return QStringLiteral("boolean");
    case TDBXDataType::DateTime:
        return QStringLiteral("datetime");
    case TDBXDataType::Stream:
        return QStringLiteral("stream");
    case TDBXDataType::JsonValue:
        return QStringLiteral("json");
    case TDBXDataType::Variant:
        return QStringLiteral("variant");
    case TDBXDataType::Unknown:
        break;
    }
    throw EDataSnapProtocolError(QStringLiteral("A parameter without a type cannot be sent"));
}

// Reverses dataTypeName by trying each named type. Unknown is left out, so no name can decode to
// it.
TDBXDataType TDataSnapWire::dataTypeFromName(const QString &name) {
    for (TDBXDataType type :
         {TDBXDataType::WideString, TDBXDataType::Int32, TDBXDataType::Boolean, TDBXDataType::DateTime,
          TDBXDataType::Stream, TDBXDataType::JsonValue, TDBXDataType::Variant})
        if (dataTypeName(type) == name)
            return type;
    fail(QStringLiteral("unknown parameter type \"%1\"").arg(name));
}

// InOut is written as "var". The return after the switch covers values outside the enumeration.
QString TDataSnapWire::directionName(TDBXParameterDirection direction) {
    switch (direction) {
    case TDBXParameterDirection::In:
        return QStringLiteral("in");
    case TDBXParameterDirection::InOut:
        return QStringLiteral("var");
    case TDBXParameterDirection::Out:
        return QStringLiteral("out");
    case TDBXParameterDirection::ReturnValue:
        return QStringLiteral("return");
    }
    return QStringLiteral("in");
}

// Same reverse search as dataTypeFromName. Any other text, including "inout", fails.
TDBXParameterDirection TDataSnapWire::directionFromName(const QString &name) {
    for (TDBXParameterDirection direction :
         {TDBXParameterDirection::In, TDBXParameterDirection::InOut, TDBXParameterDirection::Out,
          TDBXParameterDirection::ReturnValue})
        if (directionName(direction) == name)
            return direction;
    fail(QStringLiteral("unknown parameter direction \"%1\"").arg(name));
}

// Converts to local time first and writes no zone or offset, so the reading side takes the text as
// its own local time.
QString TDataSnapWire::dateTimeText(const QDateTime &value) {
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Returns an invalid QDateTime on a mismatch; the callers check for it. The time spec is set only
// on a valid value.
QDateTime TDataSnapWire::parseDateTime(const QString &text) {
    QDateTime value = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (value.isValid())
        value.setTimeSpec(Qt::LocalTime);
    return value;
}

// Always writes a type, and writes an explicit null value for null parameters. dataTypeName raises
// for Unknown before the switch is reached, so the Unknown case there is never hit with a value to
// write.
QJsonObject TDataSnapWire::encodeParameter(const TDBXValue &value) {
    QJsonObject out{{kType, dataTypeName(value.DataType())}};
    if (value.IsNull()) {
        out.insert(kValue, QJsonValue::Null);
        return out;
    }
    switch (value.DataType()) {
    case TDBXDataType::WideString:
        out.insert(kValue, value.GetWideString());
        break;
    case TDBXDataType::Int32:
        out.insert(kValue, value.GetInt32());
        break;
    case TDBXDataType::Boolean:
        out.insert(kValue, value.GetBoolean());
        break;
    case TDBXDataType::DateTime: {
        const QDateTime dt = value.AsDateTime();
        // An invalid date-time is sent as null, so it decodes back as a null DateTime parameter
        // rather than failing as unreadable text.
        out.insert(kValue, dt.isValid() ? QJsonValue(dateTimeText(dt)) : QJsonValue(QJsonValue::Null));
        break;
    }
    case TDBXDataType::Stream:
        // Stream bytes travel as base64 text, which requireBase64 reads back on the other side.
        out.insert(kValue, QString::fromLatin1(value.GetStream().toBase64()));
        break;
    case TDBXDataType::JsonValue:
        out.insert(kValue, value.GetJSONValue());
        break;
    case TDBXDataType::Variant:
        out.insert(kValue, encodeVariant(value.AsVariant()));
        break;
    case TDBXDataType::Unknown:
        break;
    }
    return out;
}

// Passing Unknown as expected accepts any named type. Otherwise the types must match: expecting
// Int32 and receiving "string" fails with "a parameter of type string where integer is expected".
TDBXValue TDataSnapWire::decodeParameter(const QJsonValue &json, TDBXDataType expected) {
    const QJsonObject object = requireObject(json, QStringLiteral("a parameter"));
    const TDBXDataType type =
        dataTypeFromName(requireString(object.value(kType), QStringLiteral("a parameter type")));
    if (expected != TDBXDataType::Unknown && type != expected)
        fail(QStringLiteral("a parameter of type %1 where %2 is expected")
                 .arg(dataTypeName(type), dataTypeName(expected)));
    // The value is created with its type and stays null unless a branch below sets it.
    TDBXValue value(type);
    const QJsonValue raw = object.value(kValue);
    // A missing value key is treated like an explicit null.
    if (raw.isNull() || raw.isUndefined()) {
        // A JSON parameter holds null as its value; the others are null.
        if (type == TDBXDataType::JsonValue)
            value.SetJSONValue(QJsonValue(QJsonValue::Null));
        return value;
    }
    const QString what = QStringLiteral("a %1 parameter").arg(dataTypeName(type));
    switch (type) {
    case TDBXDataType::WideString:
        value.SetWideString(requireString(raw, what));
        break;
    case TDBXDataType::Int32:
        value.SetInt32(
            int(requireInteger(raw, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), what)));
        break;
    case TDBXDataType::Boolean:
        value.SetBoolean(requireBool(raw, what));
        break;
    case TDBXDataType::DateTime:
        value.SetAsDateTime(requireDateTime(raw, what));
        break;
    case TDBXDataType::Stream:
        value.SetStream(requireBase64(raw, what));
        break;
    case TDBXDataType::JsonValue:
        // Any JSON kind is kept as it is, including arrays and objects.
        value.SetJSONValue(raw);
        break;
    case TDBXDataType::Variant:
        value.SetAsVariant(decodeVariant(raw));
        break;
    case TDBXDataType::Unknown:
        break;
    }
    return value;
}

// Always gives a tagged object. Small integer types travel as "integer". Unsigned int and the long
// types travel as "largeint" text, because they may exceed int. Values of any other type that
// converts to QString are sent as "string", so they decode as QString and not as their own type.
QJsonObject TDataSnapWire::encodeVariant(const QVariant &value) {
    auto tagged = [](const char *type, const QJsonValue &v) {
        return QJsonObject{{kType, QString::fromLatin1(type)}, {kValue, v}};
    };
    // Null and invalid variants carry only the "null" tag, with no value key.
    if (!value.isValid() || value.isNull())
        return QJsonObject{{kType, QStringLiteral("null")}};
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return tagged("string", value.toString());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return tagged("integer", value.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return tagged("largeint", QString::number(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        // Float is widened to double and shares the NaN and INF handling of encodeDouble.
        return tagged("float", encodeDouble(value.toDouble()));
    case QMetaType::Bool:
        return tagged("boolean", value.toBool());
    case QMetaType::QDateTime:
        return tagged("datetime", dateTimeText(value.toDateTime()));
    case QMetaType::QDate:
        return tagged("date", value.toDate().toString(dateFormat));
    case QMetaType::QTime:
        return tagged("time", value.toTime().toString(timeFormat));
    case QMetaType::QByteArray:
        return tagged("bytes", QString::fromLatin1(value.toByteArray().toBase64()));
    default:
        if (value.canConvert<QString>())
            return tagged("string", value.toString());
        throw EDataSnapProtocolError(
            QStringLiteral("A value of type %1 cannot be sent").arg(QString::fromLatin1(value.typeName())));
    }
}

// The reverse of encodeVariant. A "largeint" comes back as qlonglong and a "float" as double,
// whatever type was first sent. The "null" tag ignores any value key, and an unknown tag fails.
QVariant TDataSnapWire::decodeVariant(const QJsonValue &json) {
    const QJsonObject object = requireObject(json, QStringLiteral("a variant"));
    const QString type = requireString(object.value(kType), QStringLiteral("a variant type"));
    const QJsonValue raw = object.value(kValue);
    const QString what = QStringLiteral("a %1 variant").arg(type);
    if (type == QLatin1String("null"))
        return QVariant();
    if (type == QLatin1String("string"))
        return requireString(raw, what);
    if (type == QLatin1String("integer"))
        return int(
            requireInteger(raw, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), what));
    if (type == QLatin1String("largeint"))
        return decodeLargeInt(raw, what);
    if (type == QLatin1String("float"))
        return decodeDouble(raw, what);
    if (type == QLatin1String("boolean"))
        return requireBool(raw, what);
    if (type == QLatin1String("datetime"))
        return requireDateTime(raw, what);
    if (type == QLatin1String("date"))
        return requireDate(raw, what);
    if (type == QLatin1String("time"))
        return requireTime(raw, what);
    if (type == QLatin1String("bytes"))
        return requireBase64(raw, what);
    fail(QStringLiteral("unknown variant type \"%1\"").arg(type));
}

// Calculated fields are skipped. Size, precision, required, readOnly and attributes are written
// only when they are non-zero, true or non-empty, while providerFlags is always written.
// decodeFieldDefs leaves the def's own value for every key that is absent.
QJsonArray TDataSnapWire::encodeFieldDefs(const TFieldDefs &defs) {
    QJsonArray out;
    for (const TFieldDef &def : defs) {
        if (def.isCalculated())
            continue;
        QJsonObject field{{QStringLiteral("name"), def.Name}, {kType, fieldTypeWireName(def.DataType)}};
        if (def.Size)
            field.insert(QStringLiteral("size"), def.Size);
        if (def.Precision)
            field.insert(QStringLiteral("precision"), def.Precision);
        if (def.Required)
            field.insert(QStringLiteral("required"), true);
        if (def.ReadOnly)
            field.insert(QStringLiteral("readOnly"), true);
        field.insert(QStringLiteral("providerFlags"), int(def.ProviderFlags.toInt()));
        if (!def.Attributes.isEmpty())
            field.insert(QStringLiteral("attributes"), def.Attributes);
        out.append(field);
    }
    return out;
}

// Each entry needs a non-empty name and a known type, and every optional key that is present is
// range-checked. Precision allows 0 to 64, provider flags 0 to 15 and size 0 to INT_MAX; a value
// outside these fails the whole list.
TFieldDefs TDataSnapWire::decodeFieldDefs(const QJsonValue &json) {
    TFieldDefs defs;
    const QJsonArray fields = requireArray(json, QStringLiteral("the field list"));
    for (const QJsonValue &entry : fields) {
        const QJsonObject field = requireObject(entry, QStringLiteral("a field definition"));
        TFieldDef def;
        def.Name = requireString(field.value(QStringLiteral("name")), QStringLiteral("a field name"));
        if (def.Name.isEmpty())
            fail(QStringLiteral("a field without a name"));
        const QString what = QStringLiteral("field %1").arg(def.Name);
        def.DataType =
            fieldTypeFromWireName(requireString(field.value(kType), what + QStringLiteral(" type")));
        if (field.contains(QStringLiteral("size")))
            def.Size = int(requireInteger(field.value(QStringLiteral("size")), 0,
                                          std::numeric_limits<int>::max(), what + QStringLiteral(" size")));
        if (field.contains(QStringLiteral("precision")))
            def.Precision = int(requireInteger(field.value(QStringLiteral("precision")), 0, 64,
                                               what + QStringLiteral(" precision")));
        if (field.contains(QStringLiteral("required")))
            def.Required = requireBool(field.value(QStringLiteral("required")), what);
        if (field.contains(QStringLiteral("readOnly")))
            def.ReadOnly = requireBool(field.value(QStringLiteral("readOnly")), what);
        if (field.contains(QStringLiteral("providerFlags")))
            def.ProviderFlags =
                TProviderFlags::fromInt(int(requireInteger(field.value(QStringLiteral("providerFlags")), 0,
                                                           15, what + QStringLiteral(" provider flags"))));
        if (field.contains(QStringLiteral("attributes")))
            def.Attributes = requireString(field.value(QStringLiteral("attributes")), what);
        // Checked only after the entry has passed every other check. A second field whose name
        // Find matches fails instead of replacing the first.
        if (defs.Find(def.Name))
            fail(QStringLiteral("field %1 given twice").arg(def.Name));
        defs.Add(def);
    }
    return defs;
}

// Null and invalid values become JSON null whatever the field type. Otherwise the value is
// converted through QVariant to the form of the field type: a largeint as text, the money and BCD
// types as doubles, and binary types as base64. ftUnknown, and any type the switch does not name,
// raises.
QJsonValue TDataSnapWire::encodeFieldValue(const TFieldDef &def, const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (def.DataType) {
    case ftString:
    case ftWideString:
    case ftGuid:
    case ftMemo:
    case ftWideMemo:
        return value.toString();
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
        return value.toInt();
    case ftLargeint:
        return QString::number(value.toLongLong());
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return encodeDouble(value.toDouble());
    case ftBoolean:
        return value.toBool();
    case ftDate:
        return value.toDate().toString(dateFormat);
    case ftTime:
        return value.toTime().toString(timeFormat);
    case ftDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QJsonValue(dateTimeText(dt)) : QJsonValue(QJsonValue::Null);
    }
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case ftUnknown:
        break;
    }
    throw EDataSnapProtocolError(QStringLiteral("Field %1 has a type that cannot be sent").arg(def.Name));
}

// Null JSON gives an invalid QVariant. Each integer type has its own range: ftByte accepts 0 to
// 255, so 256 fails, and ftWord accepts 0 to 65535. The decoded value then goes through the
// field's coerce step.
QVariant TDataSnapWire::decodeFieldValue(const TFieldDef &def, const QJsonValue &json) {
    if (json.isNull())
        return QVariant();
    const QString what = QStringLiteral("the value of field %1").arg(def.Name);
    QVariant value;
    switch (def.DataType) {
    case ftString:
    case ftWideString:
    case ftGuid:
    case ftMemo:
    case ftWideMemo:
        value = requireString(json, what);
        break;
    case ftSmallint:
        value = int(requireInteger(json, -32768, 32767, what));
        break;
    case ftWord:
        value = int(requireInteger(json, 0, 65535, what));
        break;
    case ftShortint:
        value = int(requireInteger(json, -128, 127, what));
        break;
    case ftByte:
        value = int(requireInteger(json, 0, 255, what));
        break;
    case ftInteger:
    case ftAutoInc:
        value =
            int(requireInteger(json, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), what));
        break;
    case ftLargeint:
        value = decodeLargeInt(json, what);
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        value = decodeDouble(json, what);
        break;
    case ftBoolean:
        value = requireBool(json, what);
        break;
    case ftDate:
        value = requireDate(json, what);
        break;
    case ftTime:
        value = requireTime(json, what);
        break;
    case ftDateTime:
        value = requireDateTime(json, what);
        break;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftBytes:
    case ftVarBytes:
        value = requireBase64(json, what);
        break;
    case ftUnknown:
        fail(what + QStringLiteral(" has no type"));
    }
    try {
        // Text is cut to the field's size and made 8-bit where the field is.
        return def.coerce(value);
    } catch (const EDatabaseError &e) {
        // The database error's text becomes a protocol error, so callers of the decoders catch a
        // single exception type.
        fail(e.message());
    }
}

// Writes one entry per definition, in order. A short row is padded with nulls and values past the
// last definition are dropped: 3 definitions and 2 values give [v0, v1, null].
QJsonArray TDataSnapWire::encodeRow(const TFieldDefs &defs, const TRowValues &row) {
    QJsonArray out;
    for (int i = 0; i < defs.Count(); ++i)
        out.append(encodeFieldValue(defs[i], i < row.size() ? row[i] : QVariant()));
    return out;
}

// Stricter than encodeRow: the count must match exactly, so 2 values for 3 fields fail instead of
// being padded.
TRowValues TDataSnapWire::decodeRow(const TFieldDefs &defs, const QJsonValue &json) {
    const QJsonArray values = requireArray(json, QStringLiteral("a row"));
    if (values.size() != defs.Count())
        fail(QStringLiteral("a row of %1 values for %2 fields").arg(values.size()).arg(defs.Count()));
    TRowValues row;
    row.reserve(defs.Count());
    for (int i = 0; i < defs.Count(); ++i)
        row << decodeFieldValue(defs[i], values.at(i));
    return row;
}

// Both the header and the rows use the definitions from DataFields(), and each row is encoded
// against them by position.
QJsonObject TDataSnapWire::encodePacket(const TDataPacket &packet) {
    const TFieldDefs defs = packet.FieldDefs.DataFields();
    QJsonArray rows;
    for (const TRowValues &row : packet.Rows)
        rows.append(encodeRow(defs, row));
    return QJsonObject{{QStringLiteral("fields"), encodeFieldDefs(defs)}, {QStringLiteral("rows"), rows}};
}

// Fields must be read first, because every row is checked against their count and types.
TDataPacket TDataSnapWire::decodePacket(const QJsonValue &json) {
    const QJsonObject object = requireObject(json, QStringLiteral("a data packet"));
    TDataPacket packet;
    packet.FieldDefs = decodeFieldDefs(object.value(QStringLiteral("fields")));
    const QJsonArray rows = requireArray(object.value(QStringLiteral("rows")), QStringLiteral("the rows"));
    packet.Rows.reserve(rows.size());
    for (const QJsonValue &row : rows)
        packet.Rows << decodeRow(packet.FieldDefs, row);
    return packet;
}

// Copies the packet so that only the data-field definitions are written, serialises it with
// TDataPacketBinary::Write, and then sends the bytes as base64 text.
QJsonValue TDataSnapWire::encodePacketBinary(const TDataPacket &packet) {
    TDataPacket sent;
    sent.FieldDefs = packet.FieldDefs.DataFields();
    sent.Rows = packet.Rows;
    return encodePacketBinary(TDataPacketBinary::Write(sent));
}

QJsonValue TDataSnapWire::encodePacketBinary(const QByteArray &packet) {
    // Base64 is plain ASCII: kept as such, it is not widened to UTF-16 and
    // narrowed again when the reply is written.
    const QByteArray text = packet.toBase64();
    return QJsonValue(QLatin1StringView(text.constData(), text.size()));
}

// Requires a string of strict base64, and then parses the bytes with TDataPacketBinary::Read.
// Database errors from Read become protocol errors, as in decodeFieldValue.
TDataPacket TDataSnapWire::decodePacketBinary(const QJsonValue &json) {
    if (!json.isString())
        fail(QStringLiteral("the binary data packet is not text"));
    const auto decoded =
        QByteArray::fromBase64Encoding(json.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(QStringLiteral("the binary data packet is not base64"));
    try {
        return TDataPacketBinary::Read(*decoded, QStringLiteral("the server's data packet"));
    } catch (const EDatabaseError &e) {
        fail(e.message());
    }
}

// Each row carries a kind. An insert sends its new values with key fields nulled. A modify sends
// the old values, the new values and the indices of the changed columns. A delete sends only the
// old values. The field header comes from the delta's own definitions.
QJsonObject TDataSnapWire::encodeDelta(const TDelta &delta) {
    const TFieldDefs &defs = delta.FieldDefs;
    QJsonArray rows;
    for (const TDelta::Row &row : delta.Rows) {
        QJsonObject out;
        switch (row.UpdateKind) {
        case ukInsert: {
            // A copy, so the delta itself is left unchanged. With ID as a pfInKey field and Name
            // as a plain field, new values [7, "A"] are sent as [null, "A"].
            TRowValues values = row.NewValues;
            for (int i = 0; i < defs.Count() && i < values.size(); ++i)
                if (defs[i].ProviderFlags.testFlag(pfInKey))
                    values[i] = QVariant();
            out.insert(QStringLiteral("kind"), QStringLiteral("insert"));
            out.insert(QStringLiteral("new"), encodeRow(defs, values));
            break;
        }
        case ukModify: {
            QJsonArray changed;
            // Every set bit becomes one index: bits 0 and 2 set give [0, 2].
            for (qsizetype i = 0; i < row.Changed.size(); ++i)
                if (row.Changed.testBit(i))
                    changed.append(int(i));
            out.insert(QStringLiteral("kind"), QStringLiteral("modify"));
            out.insert(QStringLiteral("old"), encodeRow(defs, row.OldValues));
            out.insert(QStringLiteral("new"), encodeRow(defs, row.NewValues));
            out.insert(QStringLiteral("changed"), changed);
            break;
        }
        case ukDelete:
            out.insert(QStringLiteral("kind"), QStringLiteral("delete"));
            out.insert(QStringLiteral("old"), encodeRow(defs, row.OldValues));
            break;
        }
        rows.append(out);
    }
    return QJsonObject{{QStringLiteral("fields"), encodeFieldDefs(defs)}, {QStringLiteral("rows"), rows}};
}

// Rows are read against the delta's own field list. An unknown kind, a missing old or new row, or
// a row of the wrong length fails the whole delta.
TDelta TDataSnapWire::decodeDelta(const QJsonValue &json) {
    const QJsonObject object = requireObject(json, QStringLiteral("a delta"));
    TDelta delta;
    delta.FieldDefs = decodeFieldDefs(object.value(QStringLiteral("fields")));
    const int count = delta.FieldDefs.Count();
    const QJsonArray rows =
        requireArray(object.value(QStringLiteral("rows")), QStringLiteral("the delta rows"));
    for (const QJsonValue &entry : rows) {
        const QJsonObject in = requireObject(entry, QStringLiteral("a delta row"));
        const QString kind =
            requireString(in.value(QStringLiteral("kind")), QStringLiteral("the kind of a delta row"));
        TDelta::Row row;
        if (kind == QLatin1String("insert")) {
            row.UpdateKind = ukInsert;
            row.NewValues = decodeRow(delta.FieldDefs, in.value(QStringLiteral("new")));
        } else if (kind == QLatin1String("modify")) {
            row.UpdateKind = ukModify;
            row.OldValues = decodeRow(delta.FieldDefs, in.value(QStringLiteral("old")));
            row.NewValues = decodeRow(delta.FieldDefs, in.value(QStringLiteral("new")));
            // Sized to the field count so that every index accepted below fits. The same index
            // listed twice only sets the same bit again.
            row.Changed = QBitArray(count);
            const QJsonArray changed =
                requireArray(in.value(QStringLiteral("changed")), QStringLiteral("the changed columns"));
            // Indices run from 0 to count - 1, so with 3 fields, 3 fails. With no fields the range
            // is empty and any listed column fails.
            for (const QJsonValue &column : changed)
                row.Changed.setBit(
                    int(requireInteger(column, 0, count - 1, QStringLiteral("a changed column"))));
        } else if (kind == QLatin1String("delete")) {
            row.UpdateKind = ukDelete;
            row.OldValues = decodeRow(delta.FieldDefs, in.value(QStringLiteral("old")));
        } else {
            fail(QStringLiteral("unknown delta row kind \"%1\"").arg(kind));
        }
        delta.Rows << row;
    }
    return delta;
}

// Each error keeps its row index, message, class and code, with the keys that decodeApplyResult
// reads.
QJsonObject TDataSnapWire::encodeApplyResult(const TApplyResult &result) {
    QJsonArray errors;
    for (const TUpdateError &error : result.Errors)
        errors.append(QJsonObject{{QStringLiteral("row"), error.Row},
                                  {QStringLiteral("message"), error.Message},
                                  {QStringLiteral("class"), error.ErrorClass},
                                  {QStringLiteral("code"), error.ErrorCode}});
    return QJsonObject{{QStringLiteral("committed"), result.Committed}, {QStringLiteral("errors"), errors}};
}

// rowCount is the number of rows in the delta that was sent, and each error row must lie within 0
// to rowCount - 1: with 5 rows, 0 to 4. qMax keeps the upper bound at 0 when rowCount is 0. A row
// 0 then passes the range check and is rejected by the next test, so an empty delta allows no row
// errors.
TApplyResult TDataSnapWire::decodeApplyResult(const QJsonObject &reply, int rowCount) {
    TApplyResult result;
    result.Committed = requireBool(reply.value(QStringLiteral("committed")), QStringLiteral("committed"));
    const QJsonArray errors =
        requireArray(reply.value(QStringLiteral("errors")), QStringLiteral("the row errors"));
    for (const QJsonValue &entry : errors) {
        const QJsonObject in = requireObject(entry, QStringLiteral("a row error"));
        TUpdateError error;
        error.Row = int(requireInteger(in.value(QStringLiteral("row")), 0, qMax(0, rowCount - 1),
                                       QStringLiteral("the row of an error")));
        if (rowCount == 0)
            fail(QStringLiteral("a row error for an empty delta"));
        error.Message =
            requireString(in.value(QStringLiteral("message")), QStringLiteral("an error message"));
        error.ErrorClass = requireString(in.value(QStringLiteral("class")), QStringLiteral("an error class"));
        error.ErrorCode =
            int(requireInteger(in.value(QStringLiteral("code")), std::numeric_limits<int>::min(),
                               std::numeric_limits<int>::max(), QStringLiteral("an error code")));
        result.Errors << error;
    }
    return result;
}

// Builds the failure reply, with ok set to false and the error's class and message nested under
// "error", as opposed to the {"ok": true} reply that the transport accepts.
QJsonObject TDataSnapWire::errorReply(const QString &className, const QString &message) {
    return QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("error"), QJsonObject{{QStringLiteral("class"), className},
                                                             {QStringLiteral("message"), message}}}};
}
