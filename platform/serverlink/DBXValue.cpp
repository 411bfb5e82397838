/*
 * Stores one typed, nullable parameter value. Every typed setter goes through set, which fixes an
 * Unknown type on first use and refuses a value of any other type afterwards. SetRaw and SetNull
 * change the data without that check, and each getter turns a null value into its type's empty
 * result.
 */
#include "DBXValue.h"

#include "DBXError.h"

namespace {

// Names used only in the type-mismatch message.
QString typeName(TDBXDataType type) {
    switch (type) {
    case TDBXDataType::WideString:
        return QStringLiteral("WideString");
    case TDBXDataType::Int32:
        return QStringLiteral("Int32");
    case TDBXDataType::Boolean:
        return QStringLiteral("Boolean");
    case TDBXDataType::DateTime:
        return QStringLiteral("DateTime");
    case TDBXDataType::Stream:
        return QStringLiteral("Stream");
    case TDBXDataType::JsonValue:
        return QStringLiteral("JSONValue");
    case TDBXDataType::Variant:
        return QStringLiteral("Variant");
    case TDBXDataType::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

} // namespace

TDBXValue::TDBXValue(TDBXDataType type)
    : FType(type) {}

void TDBXValue::SetNull() {
    // The type is kept, so a later setter still has to match it.
    FValue = QVariant();
    FNull = true;
}

void TDBXValue::SetRaw(const QVariant &value, bool isNull) {
    FValue = value;
    FNull = isNull;
}

// A parameter keeps the type the server described; a value of another type
// would be refused by the server, so it is refused here already.
void TDBXValue::set(TDBXDataType expected, const QVariant &value) {
    // For example, an Int32 parameter given SetWideString raises "Parameter of type Int32 cannot
    // take a WideString value", while an Unknown one becomes WideString.
    if (FType == TDBXDataType::Unknown)
        FType = expected;
    else if (FType != expected)
        throw TDBXError(QStringLiteral("Parameter of type %1 cannot take a %2 value")
                            .arg(typeName(FType), typeName(expected)));
    FValue = value;
    FNull = false;
}

void TDBXValue::SetWideString(const QString &value) {
    set(TDBXDataType::WideString, value);
}

QString TDBXValue::GetWideString() const {
    // Getters check FNull first, so a null value gives the empty result even if FValue still holds
    // data after SetRaw.
    return FNull ? QString() : FValue.toString();
}

void TDBXValue::SetInt32(int value) {
    set(TDBXDataType::Int32, value);
}

int TDBXValue::GetInt32() const {
    return FNull ? 0 : FValue.toInt();
}

void TDBXValue::SetBoolean(bool value) {
    set(TDBXDataType::Boolean, value);
}

bool TDBXValue::GetBoolean() const {
    return FNull ? false : FValue.toBool();
}

void TDBXValue::SetAsDateTime(const QDateTime &value) {
    set(TDBXDataType::DateTime, value);
}

QDateTime TDBXValue::AsDateTime() const {
    return FNull ? QDateTime() : FValue.toDateTime();
}

void TDBXValue::SetStream(const QByteArray &bytes) {
    set(TDBXDataType::Stream, bytes);
}

QByteArray TDBXValue::GetStream() const {
    return FNull ? QByteArray() : FValue.toByteArray();
}

void TDBXValue::SetJSONValue(const QJsonValue &value) {
    set(TDBXDataType::JsonValue, QVariant::fromValue(value));
}

QJsonValue TDBXValue::GetJSONValue() const {
    // A null value gives a JSON null rather than an undefined value.
    return FNull ? QJsonValue(QJsonValue::Null) : FValue.value<QJsonValue>();
}

void TDBXValue::SetAsVariant(const QVariant &value) {
    set(TDBXDataType::Variant, value);
}

QVariant TDBXValue::AsVariant() const {
    // Null gives an invalid QVariant; otherwise the stored variant is returned unchanged.
    return FNull ? QVariant() : FValue;
}
