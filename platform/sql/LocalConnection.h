#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class FirebirdDatabase;

// A connection to a local project database file (Firebird, embedded engine).
// Params holds "Name=Value" lines; User_Name and Password are used to attach.
// Each connection has its own QSqlDatabase connection name, so several may be
// open at once. Every statement through it commits on its own.
class TLocalConnection : public QObject {
    Q_OBJECT
public:
    explicit TLocalConnection(QObject *parent = nullptr);
    ~TLocalConnection() override;

    QStringList &Params() { return FParams; }
    const QStringList &Params() const { return FParams; }
    // The value of a "Name=Value" line of Params (name without regard to case).
    QString Param(const QString &name) const;

    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool on) { FLoginPrompt = on; }
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool on) { FAutoCommit = on; }

    // The database file; changing it closes an open connection.
    const QString &DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString &fileName);

    // Raises EFirebirdError when the file cannot be attached.
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool on);

    // The QSqlDatabase connection name used while connected.
    const QString &ConnectionName() const { return FConnectionName; }

Q_SIGNALS:
    void AfterConnect();
    void AfterDisconnect();

private:
    QStringList FParams;
    bool FLoginPrompt = false;
    bool FAutoCommit = true;
    QString FDatabaseName;
    QString FConnectionName;
    std::unique_ptr<FirebirdDatabase> FDatabase;
};
