#pragma once

#include "DatabaseError.h"
#include "UpdateError.h"

// A row the provider rejected, as handed to OnReconcileError.
class EReconcileError : public EDatabaseError {
public:
    explicit EReconcileError(const TUpdateError &error);

    int ErrorCode() const { return FError.ErrorCode; }
    // Class name of the provider's underlying error.
    const QString &ErrorClass() const { return FError.ErrorClass; }

private:
    TUpdateError FError;
};
