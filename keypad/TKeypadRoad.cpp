/*
 * Carries code changes and module read-outs between the window's rows, the server and the bus, and
 * keeps the state of each code slot. ChangeSlot and StoreReadOut first check what they can without
 * the server. They then hand TKeypadServer::Run a work lambda that fills a shared TWork, and a
 * second lambda that takes the error text. The second lambda applies the rows: a full packet
 * through Replace, else the changes through TakeOver. It then sends telegrams when the bus is up,
 * sets and saves states, logs, writes history and calls Done. FChanging allows one slot change at
 * a time, and FWorking counts server jobs under way. The bus side marks slots changed by others,
 * puts slots back to waiting after a dropped link, and sends waiting slots again.
 */
#include "TKeypadRoad.h"

#include "DataPacket.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "TCodeHistory.h"
#include "TCodeSlotStates.h"
#include "TKeypadCodes.h"
#include "TKeypadProjectRows.h"
#include "TLogListBatch.h"

#include <QPointer>
#include <QSet>

#include <optional>

namespace {

// The ActionID a code change writes to both its rows, also when an erase leaves their values
// empty.
const QString DataW = QStringLiteral("DATAW");

QString named(const QString &Name) {
    // Gives " (Ann)" for a name and nothing for an empty one, so a log line reads "Code 3 (Ann)"
    // or just "Code 3".
    return Name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Name);
}

} // namespace

TKeypadRoad::TKeypadRoad(QObject *parent)
    : QObject(parent)
    , FStates(std::make_unique<TCodeSlotStates>())
    , FServer(new TKeypadServer(this)) {}

TKeypadRoad::~TKeypadRoad() = default;

void TKeypadRoad::SetServerParams(const QStringList &Params) {
    FServer->SetParams(Params);
}

void TKeypadRoad::WatchKeypads() {
    FWatch.SetKeypads(TKeypadModule::ProjectKeypads());
}

void TKeypadRoad::Close() {
    FClosed = true;
    FReadOut.Stop();
}

QDate TKeypadRoad::Today() const {
    // The Clock hook, when set, decides the date every state and history entry gets.
    return (Clock ? Clock() : QDateTime::currentDateTime()).date();
}

bool TKeypadRoad::BusUp() {
    // The bus counts as up only when the bus data module exists and its TCP client is connected.
    return dmBusConnection && dmBusConnection->TCPClient.Connected();
}

void TKeypadRoad::Log(const QString &Line) {
    if (dmCStuff)
        dmCStuff->AddLogList(Line);
}

void TKeypadRoad::AddHistory(const TKeypadModule &Module, int Slot, const QString &SlotName,
                             const QString &What) {
    // The history entry is written as a log line, with the current user and the module's name,
    // group and address.
    Log(TCodeHistory::Line(TCodeHistory::Entry(What, TCodeHistory::CurrentUser(), Module.Name, Module.Group,
                                               Module.Address, Slot, SlotName)));
}

void TKeypadRoad::NotifyStates() {
    if (StatesChanged)
        StatesChanged();
}

// --- slot states ----------------------------------------------------------------

void TKeypadRoad::LoadStates(const QString &FileName) {
    // The states in memory are those of the file unless it could not be read;
    // then they are all the session has.
    if (FileName == FStates->FileName())
        return;
    QString error;
    // A successful load clears the remembered error, so a later failure is reported again.
    if (FStates->Load(FileName, &error)) {
        FStatesError.clear();
        return;
    }
    // The same error is logged once, not on every failed load.
    if (error != FStatesError)
        Log(QStringLiteral("De toestand van de codes kan niet gelezen worden en wordt niet bewaard: ") +
            error);
    FStatesError = error;
}

void TKeypadRoad::SaveStates() {
    // An unreadable file was reported when it was read.
    if (!FStates->Readable())
        return;
    QString error;
    // Unlike a load error, a failed save is logged every time.
    if (!FStates->Save(&error))
        Log(QStringLiteral("De toestand van de codes is niet bewaard: ") + error);
}

// --- a code change ------------------------------------------------------------------

QPair<QString, QString> TKeypadRoad::SlotTexts(const TKeypadModule &Module, int Slot) {
    const TKeypadLayout layout = Module.Layout();
    // Returns the slot's code and name from the window's rows, or an empty pair for an invalid
    // module or a slot outside the layout.
    if (!Module.IsValid() || Slot < 0 || Slot >= layout.SlotCount())
        return {};
    const TKeypadRows rows = TKeypadProjectRows::Of(Module.MemberID);
    return {rows.value(layout.CodeRow(Slot)).DataName, rows.value(layout.NameRow(Slot)).DataName};
}

void TKeypadRoad::ChangeSlot(const TChange &Change, TChangeDone Done, const QString &What) {
    TChangeResult result;
    const TKeypadLayout layout = Change.Module.Layout();
    // Each early answer calls Done before ChangeSlot returns, inside the caller's call: NoSlot
    // first, then Busy, then Invalid.
    if (FClosed || !Change.Module.IsValid() || Change.Slot < 0 || Change.Slot >= layout.SlotCount()) {
        result.Outcome = TOutcome::NoSlot;
        return Done(result);
    }
    if (FChanging) {
        result.Outcome = TOutcome::Busy;
        return Done(result);
    }
    const bool erase = Change.Erase;
    // An erase always clears both rows, whatever code and name Change carries.
    const QString code = erase ? QString() : Change.Code;
    const QString name = erase ? QString() : Change.Name;
    const auto invalid = [&](const QString &Message) {
        result.Outcome = TOutcome::Invalid;
        result.Message = Message;
        Done(result);
    };
    if (!erase) {
        // These are the same digit and length checks as TKeypadPersonCodes::Problem, repeated for
        // every caller.
        if (!TKeypadCodes::IsAllDigits(code))
            return invalid(QStringLiteral("Code is ongeldig"));
        if (code.size() != 4)
            return invalid(QStringLiteral("De code is niet volledig"));
        if (const QString problem = TKeypadCodes::NameProblem(name); !problem.isEmpty())
            return invalid(problem);
    }
    const TKeypadModule module = Change.Module;
    const int slot = Change.Slot;
    const int codeRow = layout.CodeRow(slot);
    const int nameRow = layout.NameRow(slot);
    // What the window shows of the slot is what the server must still hold.
    const TKeypadRows shown = TKeypadProjectRows::Of(module.MemberID);
    if (!shown.contains(codeRow) || !shown.contains(nameRow)) {
        result.Outcome = TOutcome::Failed;
        // The message names the missing row: the name row when the code row is there, else the
        // code row.
        result.Message = QStringLiteral("Rij %1 ontbreekt").arg(shown.contains(codeRow) ? nameRow : codeRow);
        return Done(result);
    }
    const QString shownCode = shown.value(codeRow).DataName;
    const QString shownName = shown.value(nameRow).DataName;
    // Code and name are stored together in one Store call, both with ActionID DATAW.
    const TKeypadRows changes{{codeRow, {DataW, code}}, {nameRow, {DataW, name}}};

    // Filled by the server lambda and read by the finishing lambda; the shared pointer keeps it
    // alive for both.
    struct TWork {
        TOutcome Outcome = TOutcome::Stored;
        QString Message;
        bool Fresh = false;
        std::optional<TDataPacket> Packet;
        int Counter = -1;
    };
    auto work = std::make_shared<TWork>();
    // The link's counter is compared with this value to see whether the window's rows lag behind
    // the server's.
    const int known = RowsCounter;
    // FChanging stays set until the finishing lambda runs, so any other change meanwhile gets
    // Busy.
    FChanging = true;
    ++FWorking;
    FServer->Run(
        [work, known, module, layout, slot, codeRow, nameRow, code, name, shownCode, shownName, erase,
         changes](TKeypadServerLink &Link) {
            const auto withPacket = [&] {
                work->Packet = Link.Packet();
                work->Counter = Link.RowsCounter();
            };
            work->Fresh = Link.Counter() != known;
            const TKeypadRows rows = Link.ModuleRows(module.MemberID);
            // The server lacks a row: the refusal comes with a packet, so the window gets the
            // server's rows.
            if (!rows.contains(codeRow) || !rows.contains(nameRow)) {
                work->Outcome = TOutcome::Refused;
                work->Message = QStringLiteral("Rij %1 ontbreekt op de server.")
                                    .arg(rows.contains(codeRow) ? nameRow : codeRow);
                return withPacket();
            }
            if (!erase) {
                // The server's rows, not the window's, decide whether another slot already holds
                // the code; the own slot is skipped.
                for (int j = 0; j < layout.SlotCount(); ++j) {
                    const QString other = rows.value(layout.CodeRow(j)).DataName;
                    if (j != slot && !other.isEmpty() && other == code) {
                        work->Outcome = TOutcome::Invalid;
                        work->Message = QStringLiteral("Code is ongeldig / bestaat reeds");
                        // A packet comes only when the window's rows were behind; otherwise they
                        // already match the server.
                        if (work->Fresh)
                            withPacket();
                        return;
                    }
                }
            }
            // The server's values differ from what the window showed: nothing is stored, and the
            // packet lets TKeypadPersonCodes choose the slot again once.
            if (rows.value(codeRow).DataName != shownCode || rows.value(nameRow).DataName != shownName) {
                work->Outcome = TOutcome::ChangedElsewhere;
                return withPacket();
            }
            QString refused;
            try {
                // Store returns the server's refusal text, or an empty string when it stored the
                // rows.
                refused = Link.Store(module.MemberID, changes);
            } catch (const std::exception &) {
                // No answer came: what the server holds now decides whether
                // it was stored, on a fresh link.
                Link.Reconnect();
                const TKeypadRows now = Link.ModuleRows(module.MemberID);
                // After reconnecting, only if the server holds exactly the new code and name is
                // the store taken as done. In any other case the exception is rethrown. A
                // reconnect also makes the rows fetched fresh.
                if (now.value(codeRow).DataName != code || now.value(nameRow).DataName != name)
                    throw;
                work->Fresh = true;
            }
            if (!refused.isEmpty()) {
                work->Outcome = TOutcome::Refused;
                work->Message = refused;
                if (work->Fresh)
                    withPacket();
                return;
            }
            work->Counter = Link.RowsCounter();
            // A full packet is fetched only when the window's rows were behind or the rows counter
            // is unknown; otherwise the finishing lambda applies just the two changed rows.
            if (work->Fresh || work->Counter < 0)
                withPacket();
        },
        [self = QPointer<TKeypadRoad>(this), work, module, slot, codeRow, changes, code, name, shownName,
         erase, what = What, Done = std::move(Done)](const QString &Error) {
            if (!self)
                return;
            // Both flags are released before the FClosed check, so a closed road never stays busy.
            self->FChanging = false;
            --self->FWorking;
            if (self->FClosed)
                return;
            TChangeResult result;
            const QString number = QString::number(slot + 1);
            if (!Error.isEmpty()) {
                // Whether the server stored it is not known: the next change
                // reads the server's rows afresh.
                self->RowsCounter = -1;
                result.Outcome = TOutcome::Failed;
                result.Message = Error;
                return Done(result);
            }
            // A packet can come with any outcome; the window's rows are replaced either way, and
            // FreshData tells the caller.
            if (work->Packet) {
                TKeypadProjectRows::Replace(*work->Packet);
                self->RowsCounter = work->Counter;
                result.FreshData = work->Fresh;
            }
            result.Outcome = work->Outcome;
            result.Message = work->Message;
            if (work->Outcome == TOutcome::Refused)
                self->Log(
                    erase ? QStringLiteral("Code %1: de server heeft het wissen niet opgeslagen").arg(number)
                          : QStringLiteral("Code %1: de server heeft de wijziging niet opgeslagen")
                                .arg(number));
            // Outcomes other than Stored send no telegram and set no state or history.
            if (work->Outcome != TOutcome::Stored)
                return Done(result);

            if (!work->Packet) {
                // Without a packet the two stored rows are written into the window's data, and the
                // counter read after the store is kept.
                TKeypadProjectRows::TakeOver(module.MemberID, changes);
                self->RowsCounter = work->Counter;
            }
            const bool busUp = BusUp();
            if (busUp)
                self->SendSlot(module, codeRow, code);
            // A link that dropped under the telegrams leaves the slot waiting.
            const bool sent = busUp && BusUp();
            // A sent erase gives None and a sent code gives Sent; anything unsent stays Waiting,
            // so SendWaitingSlots can send it later.
            TCodeSlotStates::TState state = TCodeSlotStates::Waiting;
            if (sent)
                state = erase ? TCodeSlotStates::None : TCodeSlotStates::Sent;
            self->FStates->Set(module.MemberID, codeRow, state, self->Today());
            self->SaveStates();
            // What, when given, replaces the standard history word; an unsent change adds ", wacht
            // op de bus".
            QString history = !what.isEmpty() ? what
                              : erase         ? TCodeHistory::CodeErased()
                                              : TCodeHistory::CodeSaved();
            if (!sent) {
                history += QStringLiteral(", wacht op de bus");
                self->Log(
                    erase
                        ? QStringLiteral("Code %1 gewist op de server, de module is niet bereikt").arg(number)
                        : QStringLiteral("Code %1 opgeslagen op de server, de module is niet bereikt")
                              .arg(number));
            }
            // An erase's history names the name the slot had, because the new name is empty.
            self->AddHistory(module, slot + 1, erase ? shownName : name, history);
            result.Sent = sent;
            result.Waiting = !sent;
            Done(result);
        });
}

// Callers check BusUp first, because dmBusConnection is used here without a null check.
void TKeypadRoad::SendSlot(const TKeypadModule &Module, int CodeRow, const QString &Code) {
    int byte1 = 0;
    int byte2 = 0;
    // An empty code sends both bytes as 0; otherwise CodeWord fills them from the code.
    if (!Code.isEmpty())
        TKeypadCodes::CodeWord(Code, byte1, byte2);
    dmBusConnection->SendDataSetDetailACTAG(Module.Address, Module.Group, byte1, byte2, CodeRow);
    // The sent slot is recorded with the watch; LinkDown later puts the slots FWatch.Dead returns
    // back to Waiting.
    FWatch.Sent(Module.MemberID, CodeRow);
}

// --- read-out -----------------------------------------------------------------------

void TKeypadRoad::StoreReadOut(const TKeypadModule &Module, const QByteArray &Image, TReadOutDone Done) {
    const TKeypadLayout layout = Module.Layout();
    // A short image, a closed road or an invalid module is answered at once with an error, before
    // any server work.
    if (FClosed || !Module.IsValid() || Image.size() < TKeypadLayout::ImageSize) {
        TReadOutResult result;
        result.Error = QStringLiteral("Geen volledig geheugenbeeld van de module");
        return Done(result);
    }
    // The slots whose change still waits for the bus keep the project's value,
    // also those waiting in another copy of the program that shares the file.
    FStates->Refresh();
    // The code rows of this module that still wait for the bus.
    QSet<int> waiting;
    for (const TCodeSlotStates::TEntry &e : FStates->WaitingSlots())
        if (e.MemberID == Module.MemberID)
            waiting.insert(e.ActionNr);

    // Filled by the server lambda and read by the finishing lambda, like ChangeSlot's TWork.
    struct TWork {
        QString Refused;
        int Checked = 0;
        int Differing = 0;
        int Waiting = 0;
        QStringList Lines;
        QList<QPair<int, TCodeSlotStates::TState>> Found;
        TKeypadRows Changes;
        std::optional<TDataPacket> Packet;
        int Counter = -1;
        int ServerCounter = -1;
    };
    auto work = std::make_shared<TWork>();
    // A read-out does not check or set FChanging, so it can run beside a slot change.
    const int known = RowsCounter;
    ++FWorking;
    FServer->Run(
        [work, known, Module, layout, Image, waiting](TKeypadServerLink &Link) {
            const bool fresh = Link.Counter() != known;
            const TKeypadRows rows = Link.ModuleRows(Module.MemberID);
            // Only rows whose ActionID or DataName differ from the server's go into Changes, so a
            // matching slot writes nothing.
            const auto set = [&](int ActionNr, const QString &Id, const QString &Name) {
                const TKeypadRow now = rows.value(ActionNr);
                if (now.ActionID != Id || now.DataName != Name)
                    work->Changes.insert(ActionNr, {Id, Name});
            };
            for (int j = 0; j < layout.SlotCount(); ++j) {
                const int k = j + 1;
                // Each slot's two code bytes start at CodeByte(j) and are read unsigned; here the
                // name row is taken as codeRow + 1.
                const int byte1 = quint8(Image.at(layout.CodeByte(j)));
                const int byte2 = quint8(Image.at(layout.CodeByte(j) + 1));
                const int codeRow = layout.CodeRow(j);
                // A slot with a missing row is logged and skipped, and does not count as checked.
                if (!rows.contains(codeRow) || !rows.contains(codeRow + 1)) {
                    work->Lines << QStringLiteral("Uitlezen: code %1 overgeslagen, rij %2 ontbreekt")
                                       .arg(k)
                                       .arg(rows.contains(codeRow) ? codeRow + 1 : codeRow);
                    continue;
                }
                const bool free = TKeypadCodes::IsFree(byte1, byte2);
                const QString moduleCode = free ? QString() : TKeypadCodes::Decode(byte1, byte2);
                const QString projectCode = rows.value(codeRow).DataName;
                const QString projectName = rows.value(codeRow + 1).DataName;
                ++work->Checked;
                // A waiting slot keeps the project's value. A difference counts as both differing
                // and waiting, and no state or row changes.
                if (waiting.contains(codeRow)) {
                    // The project's value is newer: it goes out after the read-out.
                    if (moduleCode != projectCode) {
                        ++work->Differing;
                        ++work->Waiting;
                        work->Lines << QStringLiteral(
                                           "Uitlezen: code %1%2 anders in de module, wacht op de bus")
                                           .arg(k)
                                           .arg(named(projectName));
                    }
                    continue;
                }
                // A free module slot gives None either way. For example, a free slot where the
                // project holds 1234 gives None, counts as differing, and both rows are cleared.
                if (moduleCode == projectCode) {
                    work->Found.append({codeRow, free ? TCodeSlotStates::None : TCodeSlotStates::InModule});
                } else {
                    work->Found.append({codeRow, free ? TCodeSlotStates::None : TCodeSlotStates::Different});
                    ++work->Differing;
                    work->Lines << QStringLiteral("Uitlezen: code %1%2 anders in de module")
                                       .arg(k)
                                       .arg(named(projectName));
                }
                // The module's content wins: a free slot clears both rows, and a code is written
                // as read. An empty project name becomes "Code" plus the number, for example
                // "Code3" for slot 3.
                if (free) {
                    set(codeRow, QString(), QString());
                    set(codeRow + 1, QString(), QString());
                } else {
                    set(codeRow, DataW, moduleCode);
                    if (projectName.isEmpty())
                        set(codeRow + 1, DataW, QStringLiteral("Code") + QString::number(k));
                }
            }
            work->Refused = Link.Store(Module.MemberID, work->Changes);
            // A refusal stops the work before any counter or packet is read, and the finishing
            // lambda reports it as the error.
            if (!work->Refused.isEmpty())
                return;
            work->Counter = Link.RowsCounter();
            // As in ChangeSlot, a full packet only when the window's rows were behind or the
            // counter is unknown.
            if (fresh || work->Counter < 0) {
                work->Packet = Link.Packet();
                work->Counter = Link.RowsCounter();
            }
            work->ServerCounter = Link.Counter();
        },
        [self = QPointer<TKeypadRoad>(this), work, Module, Done = std::move(Done)](const QString &Error) {
            if (!self)
                return;
            --self->FWorking;
            if (self->FClosed)
                return;
            TReadOutResult result;
            // An error or refusal is logged and passed on; no states or history are written.
            if (!Error.isEmpty() || !work->Refused.isEmpty()) {
                result.Error = Error.isEmpty() ? work->Refused : Error;
                self->Log(QStringLiteral("Uitlezen van %1 niet bewaard op de server: %2")
                              .arg(Module.Name, result.Error));
                return Done(result);
            }
            if (work->Packet)
                TKeypadProjectRows::Replace(*work->Packet);
            else
                TKeypadProjectRows::TakeOver(Module.MemberID, work->Changes);
            // RowsCounter takes the counter read after the store, both after a packet and after
            // TakeOver.
            self->RowsCounter = work->Counter;
            // The read-out's lines reach the disk in one write.
            const TLogListBatch batch;
            const QDate today = self->Today();
            for (const auto &[row, state] : work->Found)
                self->FStates->Set(Module.MemberID, row, state, today);
            // Row 0 holds the read-out's own state and date; ReadOutDate reads them back.
            self->FStates->Set(Module.MemberID, 0, TCodeSlotStates::ModuleReadOut, today);
            self->SaveStates();
            for (const QString &line : work->Lines)
                self->Log(line);
            self->AddHistory(Module, 0, QString(), TCodeHistory::ModuleReadOut());
            result.Stored = true;
            result.Checked = work->Checked;
            result.Differing = work->Differing;
            result.Waiting = work->Waiting;
            result.ServerCounter = work->ServerCounter;
            Done(result);
        });
}

QDate TKeypadRoad::ReadOutDate(const QString &MemberID) const {
    // A null date unless row 0's state is ModuleReadOut.
    return FStates->State(MemberID, 0) == TCodeSlotStates::ModuleReadOut ? FStates->Date(MemberID, 0)
                                                                         : QDate();
}

// --- the bus ----------------------------------------------------------------------------

void TKeypadRoad::TelegramHeard(quint8 LSB, quint8 MSB) {
    // Overhear sees every telegram, also after Close, before the watch looks at it.
    if (Overhear)
        Overhear(LSB, MSB);
    const std::optional<TBusWatch::TProgrammed> programmed = FWatch.Heard(LSB, MSB);
    // Only a telegram that FWatch.Heard reports as programming a slot leads further, and only
    // while the road is open.
    if (!programmed || FClosed)
        return;
    const TKeypadModule &module = programmed->Module;
    // The slot's name comes from the window's rows and may be empty.
    const QString name =
        TKeypadProjectRows::Of(module.MemberID).value(module.Layout().NameRow(programmed->Slot)).DataName;
    // The slot becomes ChangedOnBus with today's date, and the state file is saved at once.
    FStates->Set(module.MemberID, programmed->ActionNr, TCodeSlotStates::ChangedOnBus, Today());
    SaveStates();
    Log(QStringLiteral("Code %1%2 van %3 werd op de bus gewijzigd door een ander")
            .arg(programmed->Slot + 1)
            .arg(named(name), module.Name));
    AddHistory(module, programmed->Slot + 1, name, QStringLiteral("op de bus gewijzigd door een ander"));
    NotifyStates();
}

void TKeypadRoad::LinkUp() {
    FWatch.Alive();
}

void TKeypadRoad::LinkDown() {
    // Each slot FWatch.Dead returns goes back to Waiting; nothing happens when it returns none.
    const QList<TBusWatch::TSlot> unproven = FWatch.Dead();
    if (unproven.isEmpty() || FClosed)
        return;
    const QDate today = Today();
    for (const TBusWatch::TSlot &s : unproven) {
        FStates->Set(s.MemberID, s.ActionNr, TCodeSlotStates::Waiting, today);
        const TKeypadModule module = TKeypadModule::OfProject(s.MemberID);
        Log(QStringLiteral("Code %1 van %2 wacht weer op de bus: de verbinding viel weg na het versturen")
                .arg(module.Layout().SlotOfCodeRow(s.ActionNr) + 1)
                .arg(module.Name));
    }
    SaveStates();
    NotifyStates();
}

void TKeypadRoad::SendWaitingSlots() {
    // A read-out takes the bus first; it sends what waits when it is done.
    if (FSendingWaiting || FClosed || FReadOut.Active() || !BusUp())
        return;
    // With nothing waiting, no server job starts.
    if (FStates->WaitingSlots().isEmpty())
        return;
    // FSendingWaiting keeps a second call from starting another pass until this one finishes.
    FSendingWaiting = true;
    ++FWorking;
    auto rows = std::make_shared<QHash<QString, TKeypadRows>>();
    FServer->Run(
        [rows](TKeypadServerLink &Link) {
            // What the server holds now: nothing of a code is kept here meanwhile.
            *rows = Link.AllRows();
        },
        [self = QPointer<TKeypadRoad>(this), rows](const QString &Error) {
            if (!self)
                return;
            self->FSendingWaiting = false;
            --self->FWorking;
            if (self->FClosed)
                return;
            if (!Error.isEmpty()) {
                self->Log(QStringLiteral("Wachtende codes niet verstuurd: ") + Error);
                return;
            }
            const QDate today = self->Today();
            for (const TCodeSlotStates::TEntry &slot : self->FStates->WaitingSlots()) {
                // The pass stops when the bus drops or a read-out starts; the slots left stay
                // Waiting for a later call.
                if (!BusUp() || self->FReadOut.Active())
                    break;
                const TKeypadRows of = rows->value(slot.MemberID);
                const TKeypadModule module = TKeypadModule::OfProject(slot.MemberID);
                // The module or its row left the project, so the slot is set to None.
                if (!module.IsValid() || !of.contains(slot.ActionNr)) {
                    // The module or its row left the project: there is nothing to send.
                    self->FStates->Set(slot.MemberID, slot.ActionNr, TCodeSlotStates::None, today);
                    continue;
                }
                const QString code = of.value(slot.ActionNr).DataName;
                // The name row is taken as the code row plus 1.
                const QString name = of.value(slot.ActionNr + 1).DataName;
                self->SendSlot(module, slot.ActionNr, code);
                // A link that dropped during the telegram leaves this slot Waiting and ends the
                // pass.
                if (!BusUp())
                    break;
                // An empty code, meaning an erase, ends as None; any other code ends as Sent.
                self->FStates->Set(slot.MemberID, slot.ActionNr,
                                   code.isEmpty() ? TCodeSlotStates::None : TCodeSlotStates::Sent, today);
                const int number = module.Layout().SlotOfCodeRow(slot.ActionNr) + 1;
                self->Log(QStringLiteral("Code %1%2 van %3 verstuurd na herstel van de busverbinding")
                              .arg(number)
                              .arg(named(name), module.Name));
                self->AddHistory(module, number, name, QStringLiteral("code verstuurd"));
            }
            // States are saved and listeners told also after an early stop, so slots already sent
            // are kept.
            self->SaveStates();
            self->NotifyStates();
        });
}
