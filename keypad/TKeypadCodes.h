#pragma once

#include <QString>

// The texts of a code slot: the 4-digit code, its code word on the bus and in
// the module's memory, and the name the project keeps beside it.
class TKeypadCodes {
public:
    // The stored limit of a name (the name row's DataName).
    static constexpr int MaxNameLength = 20;

    // True when every character is a digit 0-9 (also for the empty text).
    static bool IsAllDigits(const QString &Text);
    // The code word: one nibble per digit (1-9 their value, 0 as 11),
    // digit 1 in the low nibble of Byte1, digit 4 in the high nibble of Byte2.
    static void CodeWord(const QString &Code, int &Byte1, int &Byte2);
    // The code text of a code word; a nibble of 11 reads 0.
    static QString Decode(int Byte1, int Byte2);
    // A module's slot without a code.
    static bool IsFree(int Byte1, int Byte2) { return Byte1 == 0 || Byte2 == 221; }
    // Why Name cannot be stored as it is, empty when it can: longer than
    // the stored limit, or a character the project's texts cannot hold.
    static QString NameProblem(const QString &Name);
    // The name a slot that holds a code but has no name shows.
    static QString Unnamed() { return QStringLiteral("(zonder naam)"); }
};
