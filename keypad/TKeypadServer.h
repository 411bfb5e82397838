#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class TDataPacket;
class TClientDataSet;
class TDataSnapConnection;
class TDSProviderConnection;

// The keypad-action rows of one module as the server holds them, by ActionNr.
struct TKeypadRow {
    QString ActionID;
    QString DataName;
    bool operator==(const TKeypadRow &) const = default;
};
using TKeypadRows = QMap<int, TKeypadRow>;

// The keypad road's own link to the home server. It lives on the server
// thread and keeps every module's keypad-action rows as the server last gave
// them, read again only when the server's change counter moved.
class TKeypadServerLink {
public:
    explicit TKeypadServerLink(const QStringList &Params);
    ~TKeypadServerLink();
    TKeypadServerLink(const TKeypadServerLink &) = delete;
    TKeypadServerLink &operator=(const TKeypadServerLink &) = delete;

    // The server's keypad change counter now.
    int Counter();
    // The rows of MemberID as the server holds them now.
    TKeypadRows ModuleRows(const QString &MemberID);
    // Every keypad's rows as the server holds them now, by MemberID.
    const QHash<QString, TKeypadRows> &AllRows();
    // Stores Changes (ActionNr -> new values) of MemberID in one request:
    // all of them or none. Empty when stored, else why not (the server's
    // reason, or the row that is missing).
    QString Store(const QString &MemberID, const TKeypadRows &Changes);
    // Drops the connection and the rows: the next request opens both afresh.
    void Reconnect();
    // Every keypad's rows as last read or stored, as a data packet.
    TDataPacket Packet() const;
    // The counter as of the last read or store; -1 when others may have
    // changed rows since.
    int RowsCounter() const { return FRowsCounter; }

private:
    void open();
    void readRows();
    void freshRows();

    QStringList FParams;
    std::unique_ptr<TDataSnapConnection> FConnection;
    std::unique_ptr<TDSProviderConnection> FRemote;
    std::unique_ptr<TClientDataSet> FRows;
    QHash<QString, TKeypadRows> FByModule;
    int FRowsCounter = -1;
};

// Runs the keypad road's server work on a thread of its own, so that a slow
// server never holds the window; each result comes back on the owner's thread.
class TKeypadServer : public QObject {
public:
    explicit TKeypadServer(QObject *parent = nullptr);
    ~TKeypadServer() override;
    TKeypadServer(const TKeypadServer &) = delete;
    TKeypadServer &operator=(const TKeypadServer &) = delete;

    // The link parameters (those of the window's own connection, with its
    // time limits); the link is made anew with the next work.
    void SetParams(const QStringList &Params);
    // Runs Work on the server thread, then Done on this object's thread with
    // the message of an error Work raised (empty when none). Work after work,
    // in the order given.
    void Run(std::function<void(TKeypadServerLink &)> Work, std::function<void(const QString &Error)> Done);
    // Work given and not yet done.
    int Pending() const { return FPending; }
    // How long the last work ran on the server thread, in milliseconds.
    double LastWorkMs() const { return FLastWorkUs / 1000.0; }

private:
    class Worker;
    std::unique_ptr<QThread> FThread;
    Worker *FWorker;
    std::atomic<int> FPending{0};
    std::atomic<qint64> FLastWorkUs{0};
};
