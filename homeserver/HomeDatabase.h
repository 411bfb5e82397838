#pragma once

#include "DemoProject.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

class FirebirdDatabase;

// The home server's project database: a Firebird file (embedded engine)
// made from the project schema script when it does not exist, plus the
// server's own tables: its settings, the button action names and the change
// counters. The counters are kept by triggers, so they change in the same
// transaction as the rows they count: a keypad-action (PYX) row inserted,
// updated (even to the same values) or deleted raises PYXUPDATENR by one; a
// row of any project table raises SERVERUPDATENR by one.
class THomeDatabase {
public:
    // A project table served by a provider: "-- cdsX" above "CREATE TABLE "T""
    // in the schema script gives provider dspX over table T.
    struct TProviderTable {
        QString ProviderName;
        QString TableName;
        bool MemberLines = false; // has MEMBERID and ACTIONNR
    };

    explicit THomeDatabase(const QString &fileName);
    ~THomeDatabase();

    THomeDatabase(const THomeDatabase &) = delete;
    THomeDatabase &operator=(const THomeDatabase &) = delete;

    // Opens the file, creating it from the schema script first when it does
    // not exist; demo fills a database created now with the demo project of
    // that size. Returns true when created.
    bool open(bool demo, TDemoProject::TSize demoSize = TDemoProject::Small);
    void close();

    QString fileName() const;
    // The folder of the database file: daily files and uploads live below it.
    QString dataFolder() const;
    QString connectionName() const;
    QSqlDatabase database() const;

    static QString schemaScript();
    static QList<TProviderTable> providerTables(const QString &script);
    const QList<TProviderTable> &tables() const { return FTables; }

    int pyxUpdateNr() const;
    int serverUpdateNr() const;

    QString setting(const QString &name, const QString &defaultValue = QString()) const;
    void setSetting(const QString &name, const QString &value);

    QString buttonActionName(const QString &memberId) const;
    // False when no member has that MemberID.
    bool setButtonActionName(const QString &memberId, const QString &name);

    // Test aid: each keypad-action row written waits this long inside its
    // transaction (0: no wait).
    void setApplyDelay(int ms);

private:
    void ensureServerObjects();
    void runInOneTransaction(const QStringList &statements);
    bool exists(const QString &systemTable, const QString &nameColumn, const QString &name) const;
    int counter(const char *column) const;

    std::unique_ptr<FirebirdDatabase> FDatabase;
    QList<TProviderTable> FTables;
};
