#pragma once

#include "DataPacket.h"
#include "FieldDefs.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class TLocalConnection;

// A SELECT on a local project database. Opening runs the statement and keeps
// its field definitions and rows until it is closed; the field definitions
// may be adjusted in AfterOpen (a provider over the query delivers them as
// they are then). UpdateTableName names the table that changes go to.
class TLocalQuery : public QObject {
    Q_OBJECT
public:
    using TQueryNotifyEvent = std::function<void(TLocalQuery *Query)>;

    explicit TLocalQuery(QObject *parent = nullptr);
    ~TLocalQuery() override;

    TLocalConnection *Connection() const { return FConnection; }
    void SetConnection(TLocalConnection *connection) { FConnection = connection; }

    // The statement, one line per entry.
    QStringList &SQL() { return FSQL; }
    const QStringList &SQL() const { return FSQL; }
    QString SQLText() const { return FSQL.join(u'\n'); }

    const QString &UpdateTableName() const { return FUpdateTableName; }
    void SetUpdateTableName(const QString &name) { FUpdateTableName = name; }

    // Raises an Exception (EDatabaseError, EFirebirdError) when the statement
    // cannot run; the query then stays closed. Opening an open query does nothing.
    void Open();
    void Close();
    bool Active() const { return FActive; }
    void SetActive(bool on);

    // Field definitions of the open query (empty while closed).
    TFieldDefs &FieldDefs() { return FPacket.FieldDefs; }
    const TFieldDefs &FieldDefs() const { return FPacket.FieldDefs; }
    // Fields and rows of the open query.
    const TDataPacket &Packet() const { return FPacket; }

    // When set, the first field (a key the database generates) is made
    // optional and left out of inserts and updates as soon as the query opens.
    bool GeneratedKey() const { return FGeneratedKey; }
    void SetGeneratedKey(bool on) { FGeneratedKey = on; }

    TQueryNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;

private:
    QPointer<TLocalConnection> FConnection;
    QStringList FSQL;
    QString FUpdateTableName;
    bool FActive = false;
    bool FGeneratedKey = false;
    TDataPacket FPacket;
};
