#pragma once

#include "TKeypadLayout.h"

#include <QList>
#include <QString>

class TClientDataSet;

// One keypad module of the project, named along the whole road of a code
// change: never taken from wherever a dataset's cursor happens to stand.
struct TKeypadModule {
    QString MemberID;
    QString Name;
    QString Version;
    int Group = 0;
    int Address = 0;

    bool IsValid() const { return !MemberID.isEmpty(); }
    TKeypadLayout Layout() const { return TKeypadLayout::OfVersion(Version); }
    // "group.address", as the module list and the history show it.
    QString BusAddress() const { return QStringLiteral("%1.%2").arg(Group).arg(Address); }

    // The member on the current row of Members.
    static TKeypadModule AtCursor(const TClientDataSet *Members);
    // The member MemberID of the project (every member, whatever the module
    // list shows); invalid when it is not in the project.
    static TKeypadModule OfProject(const QString &MemberID);
    // Every keypad module (PYX and WOJ) of the project, in the members' order.
    static QList<TKeypadModule> ProjectKeypads();
    static bool IsKeypadVersion(const QString &Version);
};
