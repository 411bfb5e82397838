#pragma once

#include "ClientDataSet.h"
#include "DataPacket.h"

// A small members-like table: key, identifier, name, bus position, model and an
// action number, with one row of nulls.
inline TDataPacket membersPacket() {
    TDataPacket p;
    p.FieldDefs.Add(QStringLiteral("MEMBERKEY"), ftInteger, 0, true);
    p.FieldDefs.Add(QStringLiteral("MEMBERID"), ftString, 20);
    p.FieldDefs.Add(QStringLiteral("NAME"), ftString, 100);
    p.FieldDefs.Add(QStringLiteral("GROUP"), ftInteger);
    p.FieldDefs.Add(QStringLiteral("ADDRESS"), ftInteger);
    p.FieldDefs.Add(QStringLiteral("VERSION"), ftString, 20);
    p.FieldDefs.Add(QStringLiteral("ACTIONNR"), ftInteger);
    auto row = [&](int key, const QVariant &id, const QString &name, int group, int address,
                   const QVariant &version, int actionNr) {
        p.Rows.append({key, id, name, group, address, version, actionNr});
    };
    row(1, QStringLiteral("100"), QStringLiteral("Keypad hall"), 1, 10, QStringLiteral("PYX_42"), 23);
    row(2, QStringLiteral("200"), QStringLiteral("Keypad garage"), 1, 11, QStringLiteral("pyx_41"), 24);
    row(3, QStringLiteral("300"), QStringLiteral("Entrance"), 2, 12, QStringLiteral("WOJ_43"), 25);
    row(4, QStringLiteral("400"), QStringLiteral("Dimmer"), 2, 13, QStringLiteral("GLW3H_2"), 26);
    row(5, QStringLiteral("500"), QStringLiteral("Relay"), 3, 14, QStringLiteral("QTV_1"), 27);
    row(6, QVariant(), QString(), 0, 0, QVariant(), 28);
    return p;
}

// Keys of the visible rows in cursor order; leaves the cursor on the first row.
inline QList<int> visibleKeys(TClientDataSet &ds, const QString &keyField = QStringLiteral("MemberKey")) {
    QList<int> keys;
    ds.First();
    while (!ds.Eof()) {
        keys.append(ds.FieldByName(keyField)->AsInteger());
        ds.Next();
    }
    ds.First();
    return keys;
}
