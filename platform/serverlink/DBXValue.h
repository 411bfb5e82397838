#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// Types of server-method parameters and results as they travel.
enum class TDBXDataType {
    Unknown,
    WideString, // QString
    Int32,      // int
    Boolean,    // bool
    DateTime,   // QDateTime, local time
    Stream,     // QByteArray; null: no stream
    JsonValue,  // QJsonValue
    Variant,    // QVariant of any representation the dataset engine uses
};

// How a parameter is passed: In is sent, InOut is sent and read back
// (a var parameter), ReturnValue is the method's result.
enum class TDBXParameterDirection { In, InOut, Out, ReturnValue };

// The value of one server-method parameter. A setter makes the value
// non-null; the getters of a null value give "", 0, false, an invalid
// date-time, no bytes, a JSON null or an invalid variant.
class TDBXValue {
public:
    explicit TDBXValue(TDBXDataType type = TDBXDataType::Unknown);

    TDBXDataType DataType() const { return FType; }
    bool IsNull() const { return FNull; }
    void SetNull();

    void SetWideString(const QString &value);
    QString GetWideString() const;
    void SetInt32(int value);
    int GetInt32() const;
    void SetBoolean(bool value);
    bool GetBoolean() const;
    void SetAsDateTime(const QDateTime &value);
    QDateTime AsDateTime() const;
    void SetStream(const QByteArray &bytes);
    QByteArray GetStream() const;
    void SetJSONValue(const QJsonValue &value);
    QJsonValue GetJSONValue() const;
    void SetAsVariant(const QVariant &value);
    QVariant AsVariant() const;

    // The raw value as held (used by the wire format).
    const QVariant &Raw() const { return FValue; }
    void SetRaw(const QVariant &value, bool isNull);

private:
    void set(TDBXDataType expected, const QVariant &value);

    TDBXDataType FType;
    QVariant FValue;
    bool FNull = true;
};
