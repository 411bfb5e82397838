/*
 * Holds one described parameter: a fixed name and direction, and a value that owns the data type.
 */
#pragma once

#include "DBXValue.h"

#include <QString>

// One parameter of a server-method command, as the server described it.
class TDBXParameter {
public:
    TDBXParameter(const QString &name, TDBXDataType dataType, TDBXParameterDirection direction);

    const QString &Name() const { return FName; }
    // Read from the value, so an Unknown type changes once a setter is first used.
    TDBXDataType DataType() const { return FValue.DataType(); }
    TDBXParameterDirection ParameterDirection() const { return FDirection; }

    TDBXValue &Value() { return FValue; }
    const TDBXValue &Value() const { return FValue; }

private:
    QString FName;
    TDBXParameterDirection FDirection;
    TDBXValue FValue;
};
