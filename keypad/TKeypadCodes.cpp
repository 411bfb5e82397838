/*
 * Static helpers for a slot's texts: a digit check, encoding the code word (done by the bus
 * connection), decoding it back and checking a name.
 */
#include "TKeypadCodes.h"

#include "KVC_BusConnection.h"

bool TKeypadCodes::IsAllDigits(const QString &Text) {
    for (const QChar c : Text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

void TKeypadCodes::CodeWord(const QString &Code, int &Byte1, int &Byte2) {
    TdmBusConnection::KeypadCodeWord(Code, Byte1, Byte2);
}

// For example, Byte1 0x21 and Byte2 0x4B read the nibbles 1, 2, 11 and 4, which gives "1204".
QString TKeypadCodes::Decode(int Byte1, int Byte2) {
    const auto digit = [](int nibble) {
        return nibble == 11 ? QStringLiteral("0") : QString::number(nibble);
    };
    return digit(Byte1 & 15) + digit((Byte1 >> 4) & 15) + digit(Byte2 & 15) + digit((Byte2 >> 4) & 15);
}

// The length is checked first; characters above Latin-1, control characters and the range from
// 0x7F to 0x9F are refused.
QString TKeypadCodes::NameProblem(const QString &Name) {
    if (Name.size() > MaxNameLength)
        return QStringLiteral("De naam is te lang: ten hoogste %1 tekens.").arg(MaxNameLength);
    // The project keeps names in Latin-1, without control characters.
    for (const QChar c : Name)
        if (c.unicode() > 0xFF || c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            return QStringLiteral("Het teken \u201C%1\u201D kan niet bewaard worden in de naam.").arg(c);
    return {};
}
