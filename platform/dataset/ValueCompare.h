#pragma once

#include <QVariant>

// Ordering of field values as the engine's indexes, filters and locate use it:
// null first, numbers by value, text by character code (or without regard to case).
class ValueCompare {
public:
    static int compare(const QVariant &a, const QVariant &b, bool caseInsensitive);
    static bool equal(const QVariant &a, const QVariant &b, bool caseInsensitive) {
        return compare(a, b, caseInsensitive) == 0;
    }
};
