#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class TDataModuleKVS;
class TdmCStuff;

// A project data module on a fresh local project database made from the
// schema script, for the tests of the data module. The first database of a
// test program is built from the script; later ones are copies of it.
// Creates the common utilities module when none exists (the rules read its
// catalog) and points DataModuleKVS at the current module.
class DataTestFixture {
public:
    // folder: where the database files go (a temporary folder of the test).
    explicit DataTestFixture(const QString &folder);
    ~DataTestFixture();

    DataTestFixture(const DataTestFixture &) = delete;
    DataTestFixture &operator=(const DataTestFixture &) = delete;

    // Drops the current module and database and makes new ones: an empty
    // database, fdcLocal connected to it, every dataset closed.
    TDataModuleKVS *reset();
    TDataModuleKVS *module() const { return FModule.get(); }
    QString databaseFile() const { return FDatabaseFile; }

    // Runs one statement on the module's connection; committed at once.
    // Raises EFirebirdError when it fails.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});
    // The first column of the first row of a SELECT, null when there is none.
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    // Inserts a row (column names as the keys, without regard to case) and
    // returns the key the database generated for it.
    int insert(const QString &table, const QVariantMap &values);
    // The name of a table's first column (its generated key).
    QString keyColumn(const QString &table);

private:
    QString templateFile();

    QString FFolder;
    QString FDatabaseFile;
    int FCount = 0;
    std::unique_ptr<TDataModuleKVS> FModule;
    std::unique_ptr<TdmCStuff> FCStuff;
};
