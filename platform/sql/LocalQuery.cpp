/*
 * Opens a query by reading all its rows through a temporary TSQLProvider on the connection's
 * QSqlDatabase connection name, and keeps the resulting packet until Close. The Before/After
 * callbacks run around each transition, and only when the state changes.
 */
#include "LocalQuery.h"

#include "DatabaseError.h"
#include "LocalConnection.h"
#include "SQLProvider.h"

TLocalQuery::TLocalQuery(QObject *parent)
    : QObject(parent) {}

TLocalQuery::~TLocalQuery() = default;

void TLocalQuery::Open() {
    if (FActive)
        return;
    // BeforeOpen runs before the connection checks, so it may still set or open the connection.
    if (BeforeOpen)
        BeforeOpen(this);
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("%1: no connection").arg(objectName()));
    if (!FConnection->Connected())
        throw EDatabaseError(QStringLiteral("%1: connection is not open").arg(objectName()));
    // The SQL provider knows how to read Firebird columns into engine fields.
    TSQLProvider reader(objectName());
    reader.setConnectionName(FConnection->ConnectionName());
    reader.setSQL(SQLText());
    reader.setTableName(FUpdateTableName);
    QVariant ownerData;
    // When the read raises, FActive stays false and AfterOpen is not called.
    FPacket = reader.GetData(ownerData);
    if (FGeneratedKey && FPacket.FieldDefs.Count() > 0) {
        TFieldDef &key = FPacket.FieldDefs[0];
        key.Required = false;
        // Only pfInUpdate is cleared; the key keeps any flags used to locate rows.
        key.ProviderFlags &= ~TProviderFlags(pfInUpdate);
    }
    FActive = true;
    if (AfterOpen)
        AfterOpen(this);
}

void TLocalQuery::Close() {
    if (!FActive)
        return;
    if (BeforeClose)
        BeforeClose(this);
    // Drops the field definitions and rows, so FieldDefs is empty while closed.
    FPacket = TDataPacket();
    FActive = false;
    if (AfterClose)
        AfterClose(this);
}

void TLocalQuery::SetActive(bool on) {
    if (on)
        Open();
    else
        Close();
}
