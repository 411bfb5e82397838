#pragma once

#include "TBusWatch.h"
#include "TKeypadModule.h"
#include "TKeypadReadOut.h"
#include "TKeypadServer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCodeSlotStates;

// The road of every code change and read-out, for any keypad module of the
// project: the checks, storing on the server (on the road's own server
// thread), the telegrams to the module, the slot states, the history and
// the log lines. The window asks and shows; what the user is to be told comes
// back in the results.
class TKeypadRoad : public QObject {
public:
    explicit TKeypadRoad(QObject *parent = nullptr);
    ~TKeypadRoad() override;
    TKeypadRoad(const TKeypadRoad &) = delete;
    TKeypadRoad &operator=(const TKeypadRoad &) = delete;

    // --- setting up ---------------------------------------------------------
    // The moment "now"; empty: the system clock.
    std::function<QDateTime()> Clock;
    // Called whenever slot states changed by themselves (the bus, the
    // waiting slots), so the window can show them.
    std::function<void()> StatesChanged;
    void SetServerParams(const QStringList &Params);
    // Takes the project's keypads (after the members were opened): their
    // programming by others is watched on the bus.
    void WatchKeypads();
    // The server's keypad change counter at which the window's rows are the
    // server's; -1 when they may not be.
    int RowsCounter = -1;
    // Reads the project's state file (a failure is logged once).
    void LoadStates(const QString &FileName);
    void SaveStates();
    TCodeSlotStates &States() { return *FStates; }
    const TCodeSlotStates &States() const { return *FStates; }
    // Server work under way (a change, a read-out's storing, waiting slots).
    bool Busy() const { return FWorking > 0; }
    // How long the last server work ran off the caller's thread.
    double LastServerWorkMs() const { return FServer->LastWorkMs(); }
    // The window is closing: no more work starts, results are dropped.
    void Close();

    // --- a code change of one slot ---------------------------------------------
    struct TChange {
        TKeypadModule Module;
        int Slot = -1;
        QString Code;
        QString Name;
        bool Erase = false;
    };
    enum class TOutcome {
        NoSlot,           // no module or no such slot: nothing is done
        Busy,             // another change is under way
        Invalid,          // a check failed: Message is the user's text
        Refused,          // the server did not store it: Message is why
        ChangedElsewhere, // another client changed the slot since it was shown
        Failed,           // the server link failed: Message is the error
        Stored,           // stored on the server; Sent or Waiting for the module
    };
    struct TChangeResult {
        TOutcome Outcome = TOutcome::NoSlot;
        QString Message;
        bool Sent = false;
        bool Waiting = false;
        // Another client's changes were loaded on the way.
        bool FreshData = false;
    };
    using TChangeDone = std::function<void(const TChangeResult &)>;
    // Checks, stores both rows on the server (both or none, before any
    // telegram), sends the code word when the bus is up, sets the slot state
    // and writes the history line; Done afterwards with what happened.
    // What: the history line's word for it (empty: "code opgeslagen" or
    // "code gewist").
    void ChangeSlot(const TChange &Change, TChangeDone Done, const QString &What = QString());
    // The rows of a slot as the window holds them: code and name.
    static QPair<QString, QString> SlotTexts(const TKeypadModule &Module, int Slot);

    // --- read-out -------------------------------------------------------------
    struct TReadOutResult {
        bool Stored = false;
        QString Error;
        int Checked = 0;
        int Differing = 0;
        // Differing slots whose change still waits for the bus.
        int Waiting = 0;
        int ServerCounter = -1;
    };
    using TReadOutDone = std::function<void(const TReadOutResult &)>;
    TKeypadReadOut &ReadOut() { return FReadOut; }
    // The day the module was last read out and stored; invalid when never.
    QDate ReadOutDate(const QString &MemberID) const;
    void StartReadOut(const TKeypadModule &Module) { FReadOut.Start(Module); }
    // Compares the image with the project (a slot that waits for the bus
    // keeps the project's newer value), stores what the module holds by
    // ActionNr on the server in one request, and only then sets the states,
    // the log lines and the history line.
    void StoreReadOut(const TKeypadModule &Module, const QByteArray &Image, TReadOutDone Done);

    // --- the bus ------------------------------------------------------------------
    // Every telegram the window hears.
    void TelegramHeard(quint8 LSB, quint8 MSB);
    // Handed every telegram heard as well (the check of every keypad collects
    // its read-outs here); empty: nobody.
    std::function<void(quint8 LSB, quint8 MSB)> Overhear;
    void LinkUp();
    void LinkDown();
    // Sends every waiting slot, oldest first, with what the server holds now.
    void SendWaitingSlots();
    static bool BusUp();

private:
    QDate Today() const;
    void SendSlot(const TKeypadModule &Module, int CodeRow, const QString &Code);
    void AddHistory(const TKeypadModule &Module, int Slot, const QString &SlotName, const QString &What);
    void Log(const QString &Line);
    void NotifyStates();

    std::unique_ptr<TCodeSlotStates> FStates;
    QString FStatesError;
    TKeypadServer *FServer;
    TKeypadReadOut FReadOut;
    TBusWatch FWatch;
    int FWorking = 0;
    bool FChanging = false;
    bool FSendingWaiting = false;
    bool FClosed = false;
};
