/*
 * Builds one SQL provider per project table the database lists, all on the database's connection,
 * and indexes them by lower-cased provider name. Lookups lower-case the name they are given too,
 * so "DSPPYX" and "dspPYX" reach the same provider.
 */
#include "HomeProviders.h"

#include "SQLProvider.h"

THomeProviders::THomeProviders(const THomeDatabase &database) {
    for (const THomeDatabase::TProviderTable &table : database.tables()) {
        auto provider = std::make_shared<TSQLProvider>(table.ProviderName);
        provider->setConnectionName(database.connectionName());
        provider->setTableName(table.TableName);
        if (table.TableName == QLatin1String("DBVERSIE")) {
            provider->setSQL(QStringLiteral("SELECT VERSIE FROM DBVERSIE"));
            provider->setUpdateMode(upWhereAll);
        } else {
            QString sql = QStringLiteral("SELECT * FROM \"%1\"").arg(table.TableName);
            // Member lines come ordered by member, then action number within it.
            if (table.MemberLines)
                sql += QStringLiteral("\nORDER BY MEMBERID, ACTIONNR");
            provider->setSQL(sql);
            provider->setUpdateMode(upWhereKeyOnly);
        }
        // Every keypad-action row a client sends counts once, changed or not:
        // a code save of two rows raises the counter by two.
        if (table.TableName == QLatin1String("PYX"))
            provider->setTouchUnchangedRows(true);
        // Two provider names that differ only in case share one key, so the later table replaces
        // the earlier provider.
        FProviders.insert(table.ProviderName.toLower(), provider);
    }
}

THomeProviders::~THomeProviders() = default;

TCustomProvider *THomeProviders::find(const QString &name) const {
    return FProviders.value(name.toLower()).get();
}

QString THomeProviders::tableOf(const QString &name) const {
    const auto provider = FProviders.value(name.toLower());
    return provider ? provider->TableName() : QString();
}

QStringList THomeProviders::names() const {
    QStringList list;
    for (const auto &provider : FProviders)
        list << provider->Name();
    // Hash order is arbitrary; the sort gives callers a fixed order, while each name keeps its
    // original case.
    list.sort(Qt::CaseInsensitive);
    return list;
}
