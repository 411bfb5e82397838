/*
 * Builds a parameter whose value starts null with the described type.
 */
#include "DBXParameter.h"

TDBXParameter::TDBXParameter(const QString &name, TDBXDataType dataType, TDBXParameterDirection direction)
    : FName(name)
    , FDirection(direction)
    , FValue(dataType) {}
