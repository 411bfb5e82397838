/*
 * Keeps one FirebirdDatabase while connected: it is created in Open and destroyed in Close, always
 * under the connection name fixed for this object. AfterConnect and AfterDisconnect are emitted
 * only on actual transitions.
 */
#include "LocalConnection.h"

#include "FirebirdDatabase.h"

#include <QAtomicInt>

namespace {
QString nextConnectionName() {
    static QAtomicInt counter;
    // Names start at TLocalConnection_1; the atomic counter keeps them distinct across threads.
    return QStringLiteral("TLocalConnection_%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}
} // namespace

TLocalConnection::TLocalConnection(QObject *parent)
    : QObject(parent)
    , FConnectionName(nextConnectionName()) {}

TLocalConnection::~TLocalConnection() {
    Close();
}

QString TLocalConnection::Param(const QString &name) const {
    for (const QString &line : FParams) {
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines with no '=' or with an empty name; the first matching line wins, and
        // its value is returned untrimmed.
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void TLocalConnection::SetDatabaseName(const QString &fileName) {
    if (fileName == FDatabaseName)
        return;
    Close();
    FDatabaseName = fileName;
}

void TLocalConnection::Open() {
    if (Connected())
        return;
    // Drops a database left from a connection that closed on its own, before a new one is made.
    FDatabase.reset();
    auto database = std::make_unique<FirebirdDatabase>(FDatabaseName, FConnectionName);
    QString user = Param(QStringLiteral("User_Name"));
    if (user.isEmpty())
        user = QStringLiteral("SYSDBA");
    // A missing User_Name means SYSDBA; the name is always sent in upper case.
    database->open(user.toUpper(), Param(QStringLiteral("Password")));
    // The database is kept only after open succeeded, so a failed Open leaves the connection
    // closed and emits nothing.
    FDatabase = std::move(database);
    Q_EMIT AfterConnect();
}

void TLocalConnection::Close() {
    if (!FDatabase)
        return;
    // AfterDisconnect only follows a connection that was actually open.
    const bool was = FDatabase->connected();
    FDatabase->close();
    FDatabase.reset();
    if (was)
        Q_EMIT AfterDisconnect();
}

bool TLocalConnection::Connected() const {
    return FDatabase && FDatabase->connected();
}

void TLocalConnection::SetConnected(bool on) {
    if (on)
        Open();
    else
        Close();
}
