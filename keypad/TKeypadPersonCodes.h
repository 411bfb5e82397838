#pragma once

#include "TKeypadModule.h"
#include "TKeypadRoad.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// One person's code on several keypads, or the person's slots erased on
// every keypad: a change of one slot at a time along the keypad road, the
// next started when the last is done. Each keypad is handled on its own: a
// keypad that refuses (the code is another slot's, no slot is free, the
// server says no) or whose change waits for the bus never holds back the
// others.
class TKeypadPersonCodes : public QObject {
public:
    explicit TKeypadPersonCodes(TKeypadRoad &Road, QObject *parent = nullptr);
    ~TKeypadPersonCodes() override;
    TKeypadPersonCodes(const TKeypadPersonCodes &) = delete;
    TKeypadPersonCodes &operator=(const TKeypadPersonCodes &) = delete;

    enum class TKind {
        Programmed, // stored on the server and sent to the keypad
        Waiting,    // stored on the server, waits for the bus
        Refused,    // not changed: Reason says why
    };
    struct TKeypadResult {
        TKeypadModule Module;
        TKind Kind = TKind::Refused;
        // An erase, not a code given.
        bool Erase = false;
        // The slots changed or tried, counted from 0.
        QList<int> Slots;
        QString Reason;
        // The line the result list shows: keypad, what happened, code numbers.
        QString Text() const;
    };
    using TDone = std::function<void(const QList<TKeypadResult> &)>;

    // Why Name and Code cannot be given at all; empty when they can.
    static QString Problem(const QString &Name, const QString &Code);

    // Gives Name the code Code on each of Keypads: in the slot that carries
    // the name, else in the first free one.
    void Place(const QString &Name, const QString &Code, const QList<TKeypadModule> &Keypads, TDone Done);
    // Erases every slot of Name on each of Keypads; keypads where no slot
    // carries the name have no result. What: the history's word (empty:
    // "code gewist").
    void Erase(const QString &Name, const QList<TKeypadModule> &Keypads, const QString &What, TDone Done);
    bool Running() const { return FRunning; }

    // Each change the server stored (the window keeps the server's counter).
    std::function<void(const TKeypadRoad::TChangeResult &)> Stored;
    // How long a change waits at most while the road is busy with another.
    static int BusyWaitMs;

private:
    void Start(const QString &Name, const QString &Code, const QList<TKeypadModule> &Keypads, bool Erase,
               const QString &What, TDone Done);
    void NextKeypad();
    // The next slot of the current keypad, or its result when none is left.
    void Step();
    void Taken(const TKeypadRoad::TChangeResult &Result);
    void Refuse(const QString &Reason);

    TKeypadRoad &FRoad;
    bool FRunning = false;
    bool FErase = false;
    QString FName;
    QString FCode;
    QString FWhat;
    QList<TKeypadModule> FKeypads;
    int FIndex = -1;
    TKeypadResult FCurrent;
    bool FAnyWaiting = false;
    QStringList FReasons;
    // The slot under way on the current keypad, and the slots done there.
    int FSlot = -1;
    QList<int> FDone;
    bool FRetried = false;
    int FBusyWaited = 0;
    QList<TKeypadResult> FResults;
    TDone FFinished;
};
