/*
 * Reads out the given keypads one by one. Start fills one result per keypad and routes the road's
 * overheard telegrams to Heard. AskNext starts each read-out and a tick timer. Heard feeds
 * telegrams into the road's read-out until it is complete. Collected hands the image to the road
 * to store in the background and moves on, while Tick gives up on a keypad that is silent or
 * stalls. FIndex, FCollecting, FStoring and FRunning are shared by all of these. Done fires only
 * when collecting is over and every store has answered.
 */
#include "TKeypadCheckAll.h"

#include "TKeypadReadOut.h"
#include "TKeypadRoad.h"

#include <QTimer>

// Not constant, so the tick can be changed; it is applied again on every AskNext.
int TKeypadCheckAll::TickMs = 1000;

// Stopped, and any value the switch does not list, falls through to the last text.
QString TKeypadCheckAll::TKeypadResult::StateText() const {
    switch (Outcome) {
    case TOutcome::Checked:
        return Waiting > 0 ? QStringLiteral("uitgelezen, %1 wacht(en) op de bus").arg(Waiting)
                           : QStringLiteral("uitgelezen");
    case TOutcome::NotAnswering:
        return QStringLiteral("antwoordt niet");
    case TOutcome::NotStored:
        return QStringLiteral("niet bewaard op de server: ") + Error;
    case TOutcome::NoBus:
        return QStringLiteral("niet uitgelezen: geen busverbinding");
    case TOutcome::Stopped:
        break;
    }
    return QStringLiteral("niet uitgelezen: gestopt");
}

TKeypadCheckAll::TKeypadCheckAll(TKeypadRoad &Road, QObject *parent)
    : QObject(parent)
    , FRoad(&Road)
    , FTimer(new QTimer(this)) {
    FTimer->setInterval(TickMs);
    connect(FTimer, &QTimer::timeout, this, &TKeypadCheckAll::Tick);
}

TKeypadCheckAll::~TKeypadCheckAll() {
    // Clears Overhear so the road no longer calls into this object once it is gone.
    if (FRoad && FCollecting)
        FRoad->Overhear = nullptr;
}

bool TKeypadCheckAll::Start(const QList<TKeypadModule> &Keypads) {
    if (FRunning || Keypads.isEmpty() || !FRoad)
        return false;
    FResults.clear();
    for (const TKeypadModule &m : Keypads) {
        TKeypadResult r;
        r.Module = m;
        FResults << r;
    }
    // Starts at -1 because AskNext increments before it reads, so the first keypad asked is index
    // 0; every result starts out as Stopped.
    FIndex = -1;
    FStoring = 0;
    FRunning = true;
    FCollecting = true;
    FRoad->Overhear = [this](quint8 LSB, quint8 MSB) { Heard(LSB, MSB); };
    AskNext();
    return true;
}

void TKeypadCheckAll::Stop() {
    // A keypad whose answer is complete is being stored: it keeps its result.
    if (FCollecting)
        EndRest(TOutcome::Stopped, FTimer->isActive() ? FIndex : FIndex + 1);
}

void TKeypadCheckAll::AskNext() {
    if (!FCollecting)
        return;
    // Past the last keypad: only the stores still running stand between here and Done.
    if (++FIndex >= FResults.size()) {
        FCollecting = false;
        FTimer->stop();
        if (FRoad)
            FRoad->Overhear = nullptr;
        FinishWhenStored();
        return;
    }
    // With the bus down, the current keypad and all later ones end as NoBus.
    if (!FRoad || !TKeypadRoad::BusUp())
        return EndRest(TOutcome::NoBus, FIndex);
    // The counters start again for each keypad, so Tick measures from this request.
    FTicks = 0;
    FLastCount = 0;
    FLastMoveTick = 0;
    FTimer->setInterval(TickMs);
    FTimer->start();
    const TKeypadModule module = FResults.at(FIndex).Module;
    if (Asking)
        Asking(FIndex + 1, int(FResults.size()), module);
    // Asking may have stopped the check.
    if (FCollecting)
        FRoad->StartReadOut(module);
}

void TKeypadCheckAll::Heard(quint8 LSB, quint8 MSB) {
    // Only telegrams with the read-out function in the high nibble count, and only while the
    // road's read-out is active.
    if (!FCollecting || !FRoad || (MSB >> 4) != TKeypadReadOut::ReadoutFunction)
        return;
    TKeypadReadOut &readOut = FRoad->ReadOut();
    if (!readOut.Active())
        return;
    const bool complete = readOut.Take(LSB);
    if (Progress)
        Progress(readOut.Telegrams());
    if (complete)
        Collected();
}

void TKeypadCheckAll::Collected() {
    FTimer->stop();
    // The index is captured because AskNext moves FIndex on before the store answers; FStoring
    // counts the stores still running.
    const int index = FIndex;
    const TKeypadModule module = FResults.at(index).Module;
    ++FStoring;
    // Stored on the road's server thread while the next keypad answers.
    FRoad->StoreReadOut(
        module, FRoad->ReadOut().Image(),
        [self = QPointer<TKeypadCheckAll>(this), index](const TKeypadRoad::TReadOutResult &R) {
            // The check may have been deleted before the store answered.
            if (!self)
                return;
            --self->FStoring;
            TKeypadResult &result = self->FResults[index];
            result.Outcome = R.Stored ? TOutcome::Checked : TOutcome::NotStored;
            result.Checked = R.Checked;
            result.Differing = R.Differing;
            result.Waiting = R.Waiting;
            result.Error = R.Error;
            self->Report(index, R.Stored ? R.ServerCounter : -1);
            self->FinishWhenStored();
        });
    // The next request goes out once this telegram's handling is over.
    QTimer::singleShot(0, this, &TKeypadCheckAll::AskNext);
}

// Silent: by tick 3 fewer than 10 telegrams came. Stalled: 3 ticks passed since the count last
// changed; for example, a change at tick 5 and none at ticks 6 to 8 gives 8 - 5 = 3. Before any
// telegram comes, FLastMoveTick is 0, so both tests trip at tick 3.
void TKeypadCheckAll::Tick() {
    if (!FCollecting || !FRoad)
        return;
    if (!TKeypadRoad::BusUp())
        return EndRest(TOutcome::NoBus, FIndex);
    ++FTicks;
    const int count = FRoad->ReadOut().Telegrams();
    if (count != FLastCount) {
        FLastCount = count;
        FLastMoveTick = FTicks;
    }
    const bool silent = FTicks >= AnswerTicks && count < AnswerThreshold;
    const bool stalled = FTicks - FLastMoveTick >= AnswerTicks;
    if (!silent && !stalled)
        return;
    FTimer->stop();
    FRoad->ReadOut().Stop();
    FResults[FIndex].Outcome = TOutcome::NotAnswering;
    Report(FIndex, -1);
    AskNext();
}

void TKeypadCheckAll::EndRest(TOutcome Outcome, int From) {
    // The read-out is stopped only while the timer runs, that is, while a keypad is still
    // answering.
    if (FTimer->isActive() && FRoad)
        FRoad->ReadOut().Stop();
    FTimer->stop();
    // The max covers From = -1, when no keypad was asked yet.
    for (int i = std::max(From, 0); i < FResults.size(); ++i) {
        FResults[i].Outcome = Outcome;
        Report(i, -1);
    }
    // Setting the index past the end, together with clearing FCollecting, makes any AskNext still
    // queued do nothing.
    FIndex = int(FResults.size());
    FCollecting = false;
    if (FRoad)
        FRoad->Overhear = nullptr;
    FinishWhenStored();
}

void TKeypadCheckAll::Report(int Index, int ServerCounter) {
    if (KeypadDone)
        KeypadDone(FResults.at(Index), ServerCounter);
}

// Reached both when collecting ends and when each store returns; whichever comes last sends Done,
// and clearing FRunning makes sure it goes out once.
void TKeypadCheckAll::FinishWhenStored() {
    if (FCollecting || FStoring > 0 || !FRunning)
        return;
    FRunning = false;
    if (Done)
        Done(FResults);
}
