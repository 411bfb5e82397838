/*
 * Runs one person's code placement or erasure over a list of keypads as a chain of single-slot
 * changes on a TKeypadRoad. Start records the run and schedules NextKeypad, which resets the
 * per-keypad state and calls Step. Step rereads the window's rows, picks the next slot and hands
 * the change to the road. The road's answer returns through Taken, which records it and calls Step
 * again. When Step finds no slot left, it files that keypad's result and moves on. After the last
 * keypad, the Done hook receives the results in keypad order. FRunning allows only one run at a
 * time.
 */
#include "TKeypadPersonCodes.h"

#include "KVC_CStuff.h"
#include "TKeypadCodes.h"
#include "TKeypadPeople.h"
#include "TKeypadProjectRows.h"

#include <QPointer>
#include <QTimer>

// Shared by every instance; with steps of BusyStepMs (100), the default allows up to 300 busy
// answers per keypad.
int TKeypadPersonCodes::BusyWaitMs = 30000;

namespace {

// How often a change asks again while the road is busy with another.
constexpr int BusyStepMs = 100;

// Numbers are shown counted from 1: slots {0, 2, 4} give "codes 1, 3 en 5" and {1} gives "code 2".
// Text calls this only with a non-empty list.
QString numbers(const QList<int> &Slots) {
    QStringList out;
    for (const int slot : Slots)
        out << QString::number(slot + 1);
    if (out.size() == 1)
        return QStringLiteral("code ") + out.first();
    const QString last = out.takeLast();
    return QStringLiteral("codes ") + out.join(QStringLiteral(", ")) + QStringLiteral(" en ") + last;
}

} // namespace

QString TKeypadPersonCodes::TKeypadResult::Text() const {
    // For example "Name (3.12)", with group, then address.
    const QString keypad = Module.Name + QStringLiteral(" (") + Module.BusAddress() + u')';
    QString what;
    switch (Kind) {
    case TKind::Programmed:
        what = Erase ? QStringLiteral("gewist") : QStringLiteral("geprogrammeerd");
        break;
    case TKind::Waiting:
        what = (Erase ? QStringLiteral("gewist") : QStringLiteral("opgeslagen")) +
               QStringLiteral(", wacht op de bus");
        break;
    case TKind::Refused:
        what = QStringLiteral("geweigerd: ") + Reason;
        break;
    }
    // A refused line shows only the reason, even though Refuse records the slot it tried.
    if (Kind != TKind::Refused && !Slots.isEmpty())
        what += QStringLiteral(" (") + numbers(Slots) + u')';
    return keypad + QStringLiteral(": ") + what;
}

TKeypadPersonCodes::TKeypadPersonCodes(TKeypadRoad &Road, QObject *parent)
    : QObject(parent)
    , FRoad(Road) {}

TKeypadPersonCodes::~TKeypadPersonCodes() = default;

// The checks run in order: a blank name, then the name's own problem, then non-digits, then
// length. So "12a" reports an invalid code, and "123" an incomplete one.
QString TKeypadPersonCodes::Problem(const QString &Name, const QString &Code) {
    if (Name.trimmed().isEmpty())
        return QStringLiteral("Geef de naam van de persoon.");
    if (const QString problem = TKeypadCodes::NameProblem(Name.trimmed()); !problem.isEmpty())
        return problem;
    if (!TKeypadCodes::IsAllDigits(Code))
        return QStringLiteral("Code is ongeldig");
    if (Code.size() != 4)
        return QStringLiteral("De code is niet volledig");
    return {};
}

void TKeypadPersonCodes::Place(const QString &Name, const QString &Code, const QList<TKeypadModule> &Keypads,
                               TDone Done) {
    Start(Name, Code, Keypads, false, QString(), std::move(Done));
}

void TKeypadPersonCodes::Erase(const QString &Name, const QList<TKeypadModule> &Keypads, const QString &What,
                               TDone Done) {
    // The code stays empty; the road clears both rows on an erase whatever code it is given.
    Start(Name, QString(), Keypads, true, What, std::move(Done));
}

void TKeypadPersonCodes::Start(const QString &Name, const QString &Code, const QList<TKeypadModule> &Keypads,
                               bool Erase, const QString &What, TDone Done) {
    // A second call during a run gets Done with an empty list at once, inside this call, and the
    // running one goes on untouched.
    if (FRunning) {
        Done({});
        return;
    }
    FRunning = true;
    FErase = Erase;
    FName = Name.trimmed();
    FCode = Code;
    FWhat = What;
    FKeypads = Keypads;
    FIndex = -1;
    FResults.clear();
    FFinished = std::move(Done);
    // Always later, from the event loop: the caller's state is settled first.
    QTimer::singleShot(0, this, &TKeypadPersonCodes::NextKeypad);
}

void TKeypadPersonCodes::NextKeypad() {
    // FIndex starts at -1, so the first call handles keypad 0; an empty keypad list finishes on
    // the first call with no results.
    if (++FIndex >= FKeypads.size()) {
        FRunning = false;
        // The hook is a copy: the caller may start the next run from it.
        const TDone done = std::move(FFinished);
        // A moved-from std::function is valid but unspecified, so it is cleared explicitly.
        FFinished = nullptr;
        if (done)
            done(FResults);
        return;
    }
    FCurrent = TKeypadResult();
    FCurrent.Module = FKeypads.at(FIndex);
    FCurrent.Erase = FErase;
    FAnyWaiting = false;
    FReasons.clear();
    FDone.clear();
    FSlot = -1;
    // The single ChangedElsewhere retry and the busy budget belong to the keypad and are shared by
    // all its slots.
    FRetried = false;
    FBusyWaited = 0;
    Step();
}

void TKeypadPersonCodes::Step() {
    const TKeypadModule &module = FCurrent.Module;
    // The window's rows now: an earlier change may have brought the server's.
    const TKeypadRows rows = TKeypadProjectRows::Of(module.MemberID);
    const TKeypadLayout layout = module.Layout();
    int slot = -1;
    QString name = FName;
    // Erase takes the first slot still carrying the name and not yet done. Rows are reread each
    // step, so erased slots drop out by themselves. FDone keeps a slot whose erase failed from
    // being picked again.
    if (FErase) {
        for (const int s : TKeypadPeople::SlotsOf(module, rows, FName))
            if (!FDone.contains(s)) {
                slot = s;
                break;
            }
    } else if (FDone.isEmpty()) {
        slot = TKeypadPeople::SlotFor(module, rows, FName);
        if (slot < 0) {
            // FSlot is still -1 here, so no slot number joins the result.
            Refuse(QStringLiteral("geen vrije code meer op dit klavier"));
        } else if (const int other = TKeypadPeople::SlotWithCode(module, rows, FCode, slot); other >= 0) {
            FSlot = slot;
            // For example, the chosen slot is 0 and 1234 already sits in slot 3: the refusal names
            // code 4. Slot 0 is recorded as tried, and the keypad ends in this same step.
            Refuse(QStringLiteral("de code is al in gebruik op dit klavier (code %1)").arg(other + 1));
            FDone << slot;
            slot = -1;
        } else if (const QString own = rows.value(layout.NameRow(slot)).DataName; !own.trimmed().isEmpty()) {
            // The person's slot keeps its name as it is spelt there.
            name = own;
        }
    }
    if (slot < 0) {
        // Nothing (more) to do on this keypad.
        if (!FErase || !FCurrent.Slots.isEmpty() || !FReasons.isEmpty()) {
            if (!FReasons.isEmpty()) {
                FCurrent.Kind = TKind::Refused;
                FCurrent.Reason = FReasons.join(QStringLiteral("; "));
            } else {
                // One stored change that waits for the bus makes the whole keypad Waiting.
                FCurrent.Kind = FAnyWaiting ? TKind::Waiting : TKind::Programmed;
            }
            FResults << FCurrent;
        }
        NextKeypad();
        return;
    }
    FSlot = slot;
    TKeypadRoad::TChange change;
    change.Module = module;
    change.Slot = slot;
    change.Code = FCode;
    change.Name = name;
    change.Erase = FErase;
    // The QPointer drops the answer when this object is gone before the road replies.
    FRoad.ChangeSlot(
        change,
        [self = QPointer<TKeypadPersonCodes>(this)](const TKeypadRoad::TChangeResult &R) {
            // The road may answer at once; the next step starts from the
            // event loop, so a long chain never deepens the stack.
            if (self)
                QTimer::singleShot(0, self, [self, R] {
                    if (self)
                        self->Taken(R);
                });
        },
        FWhat);
}

void TKeypadPersonCodes::Taken(const TKeypadRoad::TChangeResult &Result) {
    using TOutcome = TKeypadRoad::TOutcome;
    switch (Result.Outcome) {
    case TOutcome::Busy:
        // Step runs again after BusyStepMs and chooses the slot again from the rows as they are
        // then; after BusyWaitMs in total, the keypad is refused.
        if (FBusyWaited < BusyWaitMs) {
            FBusyWaited += BusyStepMs;
            QTimer::singleShot(BusyStepMs, this, &TKeypadPersonCodes::Step);
            return;
        }
        Refuse(QStringLiteral("er loopt al een andere wijziging"));
        break;
    case TOutcome::ChangedElsewhere:
        // The window's rows are the server's now: the slot is chosen again once.
        if (!FRetried) {
            FRetried = true;
            Step();
            return;
        }
        Refuse(QStringLiteral("de code werd intussen gewijzigd door een andere gebruiker"));
        break;
    case TOutcome::NoSlot:
        // The number shown is FSlot + 1, for the slot this keypad was given.
        Refuse(QStringLiteral("code %1 bestaat niet op dit klavier").arg(FSlot + 1));
        break;
    case TOutcome::Invalid:
    case TOutcome::Refused:
        Refuse(Result.Message);
        break;
    case TOutcome::Failed:
        Refuse(QStringLiteral("de server is niet bereikt (%1)").arg(Result.Message));
        break;
    case TOutcome::Stored:
        // The slot is listed once, even when a ChangedElsewhere retry stored it.
        if (!FCurrent.Slots.contains(FSlot))
            FCurrent.Slots << FSlot;
        FAnyWaiting = FAnyWaiting || Result.Waiting;
        // The hook runs for each stored change, before the next step starts.
        if (Stored)
            Stored(Result);
        break;
    }
    // Every outcome that reaches here marks the slot done, so an erase moves on to the name's next
    // slot, and a placement ends the keypad.
    FDone << FSlot;
    Step();
}

void TKeypadPersonCodes::Refuse(const QString &Reason) {
    // The tried slot joins the result so its line can name it; the reasons are joined with "; "
    // when Step files the keypad.
    if (FSlot >= 0 && !FCurrent.Slots.contains(FSlot))
        FCurrent.Slots << FSlot;
    FReasons << Reason;
    // The refusal is also written to the log list when dmCStuff exists.
    if (dmCStuff)
        dmCStuff->AddLogList(QStringLiteral("%1 van %2 niet %3 op %4: %5")
                                 .arg(FErase ? QStringLiteral("De codes") : QStringLiteral("De code"), FName,
                                      FErase ? QStringLiteral("gewist") : QStringLiteral("gezet"),
                                      FCurrent.Module.Name, Reason));
}
