#pragma once

#include "HomeDatabase.h"

#include <QHash>
#include <QStringList>
#include <memory>

class TCustomProvider;
class TSQLProvider;

// One SQL provider per project table of the server's database, by name
// (dspMembers, dspPYX, ...; names match without regard to case). Every
// provider updates by key only, except the database-version provider
// (dspVersie), which reads VERSIE alone and locates its row by all columns.
// The keypad-action provider (dspPYX) also writes a sent row without a
// changed field, so the change counter counts it.
class THomeProviders {
public:
    explicit THomeProviders(const THomeDatabase &database);
    ~THomeProviders();

    THomeProviders(const THomeProviders &) = delete;
    THomeProviders &operator=(const THomeProviders &) = delete;

    // nullptr when there is no provider of that name.
    TCustomProvider *find(const QString &name) const;
    // The table a provider writes to.
    QString tableOf(const QString &name) const;
    QStringList names() const;

private:
    QHash<QString, std::shared_ptr<TSQLProvider>> FProviders;
};
