#pragma once

#include "TKeypadServer.h"

#include <QString>

class TDataPacket;

// The project's keypad-action rows that the window shows (the data module's
// cdsPYX), read and brought up to date by module, apart from the member the
// window's cursor stands on. Nothing here talks to the server.
class TKeypadProjectRows {
public:
    // The rows of MemberID as the window holds them.
    static TKeypadRows Of(const QString &MemberID);
    // Takes over rows the server has just stored, without applying them again.
    static void TakeOver(const QString &MemberID, const TKeypadRows &Rows);
    // Replaces every row by those the server gave (read on the road's own link).
    static void Replace(const TDataPacket &Packet);
};
