/*
 * Builds throwaway project databases for the data-module tests. templateFile runs the project
 * schema script once into a template file in the folder and reuses that file afterwards. reset
 * copies the template to a new numbered file, replaces the current TDataModuleKVS, points the
 * global DataModuleKVS at it and opens fdcLocal on the copy. exec, scalar, keyColumn and insert
 * all run through that connection, so reset must come first or exec throws.
 */
#include "DataTestFixture.h"

#include "DataMod.h"
#include "FirebirdDatabase.h"
#include "KVC_CStuff.h"

#include <QFile>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>

DataTestFixture::DataTestFixture(const QString &folder)
    : FFolder(folder) {
    FirebirdDatabase::prepareEmbeddedEngine();
    // An existing global utilities module is kept, and the fixture owns one only when it had to
    // create it. The destructor therefore clears dmCStuff only while it still points at that owned
    // instance.
    if (!dmCStuff) {
        FCStuff = std::make_unique<TdmCStuff>();
        dmCStuff = FCStuff.get();
    }
}

DataTestFixture::~DataTestFixture() {
    FModule.reset();
    if (FCStuff && dmCStuff == FCStuff.get())
        dmCStuff = nullptr;
}

QString DataTestFixture::templateFile() {
    const QString file = FFolder + QStringLiteral("/project-template.fdb");
    // Reusing an existing file means the schema script runs at most once per folder; every later
    // reset only copies it.
    if (QFile::exists(file))
        return file;
    FirebirdDatabase db(file);
    db.create();
    db.open();
    {
        // One transaction for the whole script: committing each statement on
        // its own makes the engine flush the file dozens of times.
        QSqlDatabase connection = db.database();
        connection.transaction();
        for (const QString &statement :
             FirebirdDatabase::splitScript(TDataModuleKVS::ProjectSchemaScript())) {
            QSqlQuery query(connection);
            // The first failing statement rolls the whole script back and throws with the engine's
            // text followed by that statement.
            if (!query.exec(statement)) {
                const QString text = query.lastError().text();
                connection.rollback();
                throw EFirebirdError(text + QStringLiteral("\n") + statement);
            }
        }
        connection.commit();
    }
    // Closes the template's connection before reset copies the file.
    db.close();
    return file;
}

TDataModuleKVS *DataTestFixture::reset() {
    // The old module and its connection go before the old file is removed.
    FModule.reset();
    if (!FDatabaseFile.isEmpty())
        QFile::remove(FDatabaseFile);
    const QString source = templateFile();
    // Each call takes the next number, so the first reset gives project1.fdb and the second
    // project2.fdb.
    FDatabaseFile = FFolder + QStringLiteral("/project%1.fdb").arg(++FCount);
    QFile::remove(FDatabaseFile);
    if (!QFile::copy(source, FDatabaseFile))
        throw EFirebirdError(QStringLiteral("Cannot copy %1 to %2").arg(source, FDatabaseFile));
    // QFile::copy carries the template's permissions over, so the owner is given read and write on
    // the copy.
    QFile::setPermissions(FDatabaseFile, QFile::ReadOwner | QFile::WriteOwner);
    FModule = std::make_unique<TDataModuleKVS>();
    DataModuleKVS = FModule.get();
    FModule->fdcLocal->SetDatabaseName(FDatabaseFile);
    FModule->fdcLocal->Open();
    return FModule.get();
}

QSqlQuery DataTestFixture::exec(const QString &sql, const QVariantList &values) {
    if (!FModule || !FModule->fdcLocal->Connected())
        throw EFirebirdError(QStringLiteral("No project database: call reset() first"));
    // Passing false looks the named connection up without opening it; the check above already
    // requires it to be connected.
    QSqlQuery query(QSqlDatabase::database(FModule->fdcLocal->ConnectionName(), false));
    if (!query.prepare(sql))
        throw EFirebirdError(query.lastError().text() + QStringLiteral("\n") + sql);
    // Values bind by position, one per question mark, in list order.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EFirebirdError(query.lastError().text() + QStringLiteral("\n") + sql);
    return query;
}

QVariant DataTestFixture::scalar(const QString &sql, const QVariantList &values) {
    QSqlQuery query = exec(sql, values);
    return query.next() ? query.value(0) : QVariant();
}

QString DataTestFixture::keyColumn(const QString &table) {
    // TRIM strips the padding of catalog names. Ordering by position and keeping only the first
    // row gives the first column. An unknown table yields an empty string.
    return scalar(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                 "WHERE RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION"),
                  {table.toUpper()})
        .toString();
}

int DataTestFixture::insert(const QString &table, const QVariantMap &values) {
    QStringList names, marks;
    QVariantList bound;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Names are quoted and upper-cased so the keys match catalog names in any case. Names,
        // marks and bound values are built in one loop so their orders agree. For example,
        // {MemberID: "100"} gives INSERT INTO "MEMBERS" ("MEMBERID") VALUES (?) RETURNING the
        // first column.
        names << u'"' + it.key().toUpper() + u'"';
        marks << QStringLiteral("?");
        bound << it.value();
    }
    const QString key = keyColumn(table);
    QSqlQuery query = exec(
        QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) RETURNING \"%4\"")
            .arg(table.toUpper(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), key),
        bound);
    // Returns 0 when the statement returns no row.
    return query.next() ? query.value(0).toInt() : 0;
}
