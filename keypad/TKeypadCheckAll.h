#pragma once

#include "TKeypadModule.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;
class TKeypadRoad;

// Reading out every keypad of the project, one after the other, along the
// road's read-out: its request, its telegrams (heard through the road), its
// storing (a slot that waits for the bus keeps the project's value). A
// keypad's storing runs on the road's server thread while the next keypad
// already answers. A keypad that gives fewer than 10 "Readout" telegrams in
// its first 3 ticks, or none for 3 ticks after that, does not answer.
class TKeypadCheckAll : public QObject {
public:
    explicit TKeypadCheckAll(TKeypadRoad &Road, QObject *parent = nullptr);
    ~TKeypadCheckAll() override;
    TKeypadCheckAll(const TKeypadCheckAll &) = delete;
    TKeypadCheckAll &operator=(const TKeypadCheckAll &) = delete;

    enum class TOutcome {
        Checked,      // read out and stored
        NotAnswering, // no (whole) answer
        NotStored,    // read out, but the server did not store it: Error says why
        NoBus,        // not asked: the bus link was down
        Stopped,      // not asked: the check was stopped
    };
    struct TKeypadResult {
        TKeypadModule Module;
        TOutcome Outcome = TOutcome::Stopped;
        int Checked = 0;
        int Differing = 0;
        // Differing slots whose change waits for the bus.
        int Waiting = 0;
        QString Error;
        // What the report says of the keypad (never a code).
        QString StateText() const;
    };

    // A keypad's read-out is asked: Number counted from 1, of Count.
    std::function<void(int Number, int Count, const TKeypadModule &)> Asking;
    // "Readout" telegrams taken of the keypad under way.
    std::function<void(int Telegrams)> Progress;
    // A keypad's result; ServerCounter is the server's counter after a store, else -1.
    std::function<void(const TKeypadResult &, int ServerCounter)> KeypadDone;
    // Every keypad's result, in the order given, once every storing ended.
    std::function<void(const QList<TKeypadResult> &)> Done;

    // False when a check runs already, or Keypads is empty.
    bool Start(const QList<TKeypadModule> &Keypads);
    // Asks no further keypad; what was read out is still stored.
    void Stop();
    bool Running() const { return FRunning; }

    // The read-out's tick.
    static int TickMs;
    // Ticks before a keypad counts as not answering, and the telegrams it
    // must have given by then (as the window's own read-out decides).
    static constexpr int AnswerTicks = 3;
    static constexpr int AnswerThreshold = 10;

private:
    void Heard(quint8 LSB, quint8 MSB);
    void AskNext();
    void Tick();
    void Collected();
    // The keypads from From on end with Outcome.
    void EndRest(TOutcome Outcome, int From);
    void Report(int Index, int ServerCounter);
    void FinishWhenStored();

    QPointer<TKeypadRoad> FRoad;
    QTimer *FTimer;
    QList<TKeypadResult> FResults;
    int FIndex = -1;
    bool FRunning = false;
    bool FCollecting = false;
    int FStoring = 0;
    int FTicks = 0;
    int FLastCount = 0;
    int FLastMoveTick = 0;
};
