#pragma once

#include "DatabaseError.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A failure reported by the Firebird engine or its client library.
class EFirebirdError : public EDatabaseError {
public:
    explicit EFirebirdError(const QString &message);
};

// A local Firebird database file opened through the embedded engine (no
// server process): Qt's QIBASE driver on a plain file path with no host part.
// The driver cannot create databases, so creation goes through the client
// library's own CREATE DATABASE.
class FirebirdDatabase {
public:
    // connectionName names the QSqlDatabase connection; empty picks a unique one.
    explicit FirebirdDatabase(const QString &fileName, const QString &connectionName = QString());
    ~FirebirdDatabase();

    FirebirdDatabase(const FirebirdDatabase &) = delete;
    FirebirdDatabase &operator=(const FirebirdDatabase &) = delete;

    QString fileName() const { return FFileName; }
    QString connectionName() const { return FConnectionName; }

    // Creates the database file; fails when the file exists already.
    void create(const QString &userName = QStringLiteral("SYSDBA"), const QString &password = QString(),
                const QString &characterSet = QStringLiteral("ISO8859_1"), int pageSize = 8192);
    // Opens the named connection on the file; does nothing when already open.
    void open(const QString &userName = QStringLiteral("SYSDBA"), const QString &password = QString());
    void close();
    bool connected() const;

    // The open connection; raises EFirebirdError when closed.
    QSqlDatabase database() const;

    // Runs a script of several statements separated by ';' (no SET TERM):
    // PSQL bodies (triggers, procedures, EXECUTE BLOCK) keep their inner
    // semicolons. Every statement is committed on its own; the first failing
    // one stops the script and raises EFirebirdError naming it.
    void executeScript(const QString &script);
    static QStringList splitScript(const QString &script);

    // Points the embedded engine's lock and temporary folders at folders of
    // the current user unless FIREBIRD_LOCK / FIREBIRD_TMP are set already.
    // The default lock folder belongs to whichever user touched the engine
    // first, which locks every other user out. Runs once, before any attach.
    static void prepareEmbeddedEngine();

private:
    QString FFileName;
    QString FConnectionName;
};
