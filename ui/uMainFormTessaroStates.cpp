// What the window knows about each code slot (in the module, sent, waiting
// for the bus, different in the module), the changes that wait for the bus
// link, connecting the bus again by itself, and the change history lines.
#include "uMainFormTessaro.h"

#include "ClientDataSet.h"
#include "DSClientClassesQMS.h"
#include "DataMod.h"
#include "DiagnosticLogger.h"
#include "Exception.h"
#include "Field.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "TCodeHistory.h"
#include "TCodeSlotStates.h"
#include "TessAppIniSettings.h"
#include "uOpenDataSets.h"

#include "ui_uMainFormTessaro.h"

#include <QScopeGuard>
#include <QTimer>
#include <algorithm>

int TMainFormTessaro::ReconnectBaseMs = 1000;

namespace {

// The longest pause between two connects, in base pauses.
constexpr int MaxReconnectSteps = 30;

bool busConnected() {
    return dmBusConnection && dmBusConnection->TCPClient.Connected();
}

// The keypads' rows as the server holds them now, DataName by ActionNr by
// MemberID; read apart from the window's rows, which keep what the user is
// working on.
QHash<QString, QHash<int, QString>> serverRows() {
    TClientDataSet rows;
    rows.SetRemoteServer(DataModuleKVS->dspcQMS);
    rows.SetProviderName(QStringLiteral("dspPYX"));
    rows.Open();
    QHash<QString, QHash<int, QString>> out;
    TField *member = rows.FieldByName(QStringLiteral("MemberID"));
    TField *actionNr = rows.FieldByName(QStringLiteral("ActionNr"));
    TField *dataName = rows.FieldByName(QStringLiteral("DataName"));
    for (rows.First(); !rows.Eof(); rows.Next()) {
        QHash<int, QString> &of = out[member->AsString()];
        if (!of.contains(actionNr->AsInteger()))
            of.insert(actionNr->AsInteger(), dataName->AsString());
    }
    return out;
}

} // namespace

QString TMainFormTessaro::CurrentMemberID() const {
    if (!HasCurrentModule())
        return {};
    return DataModuleKVS->cdsMembers->FieldByName(QStringLiteral("MemberID"))->AsString();
}

// --- state file -----------------------------------------------------------------

void TMainFormTessaro::LoadSlotStates() {
    const QString file = TCodeSlotStates::FileNameFor(
        dmTheLocations->ProjDir, TTessAppIniSettings::ServerIP(), TTessAppIniSettings::ServerTCP());
    // The states in memory are those of the file unless it could not be read;
    // then they are all the session has.
    if (file == FSlotStates->FileName())
        return;
    QString error;
    if (FSlotStates->Load(file, &error)) {
        FSlotStatesError.clear();
        return;
    }
    if (error != FSlotStatesError)
        dmCStuff->AddLogList(QStringLiteral("De toestand van de codes kan niet gelezen worden en wordt niet "
                                            "bewaard: ") +
                             error);
    FSlotStatesError = error;
}

void TMainFormTessaro::SaveSlotStates() {
    // An unreadable file was reported when it was read.
    if (!FSlotStates->Readable())
        return;
    QString error;
    if (!FSlotStates->Save(&error))
        dmCStuff->AddLogList(QStringLiteral("De toestand van de codes is niet bewaard: ") + error);
}

void TMainFormTessaro::SlotWritten(int Index, const QString &Name, bool Erased, bool BusUp) {
    TCodeSlotStates::TState state = TCodeSlotStates::Waiting;
    if (BusUp)
        state = Erased ? TCodeSlotStates::None : TCodeSlotStates::Sent;
    FSlotStates->Set(CurrentMemberID(), CodeActionNr, state, Now().date());
    SaveSlotStates();
    QString what = Erased ? TCodeHistory::CodeErased() : TCodeHistory::CodeSaved();
    if (!BusUp)
        what += QStringLiteral(", wacht op de bus");
    AddHistory(Index + 1, Name, what);
}

void TMainFormTessaro::AddHistory(int Slot, const QString &SlotName, const QString &What) {
    if (!HasCurrentModule())
        return;
    TClientDataSet *members = DataModuleKVS->cdsMembers;
    AddHistoryOf(members->FieldByName(QStringLiteral("Name"))->AsString(),
                 members->FieldByName(QStringLiteral("Group"))->AsInteger(),
                 members->FieldByName(QStringLiteral("Address"))->AsInteger(), Slot, SlotName, What);
}

void TMainFormTessaro::AddHistoryOf(const QString &ModuleName, int Group, int Address, int Slot,
                                    const QString &SlotName, const QString &What) {
    dmCStuff->AddLogList(TCodeHistory::Line(
        TCodeHistory::Entry(What, TCodeHistory::CurrentUser(), ModuleName, Group, Address, Slot, SlotName)));
}

// --- changes that wait for the bus ----------------------------------------------

void TMainFormTessaro::SendWaitingSlots() {
    // A read-out takes the bus first; it sends what waits when it is done.
    if (FSendingWaiting || FClosing || ReadItOut || !busConnected() || !DataModuleKVS->sqlQMS->Connected())
        return;
    const QList<TCodeSlotStates::TEntry> waiting = FSlotStates->WaitingSlots();
    if (waiting.isEmpty())
        return;
    FSendingWaiting = true;
    const auto done = qScopeGuard([this] { FSendingWaiting = false; });
    try {
        // What the server holds now: nothing of a code is kept here meanwhile.
        const QHash<QString, QHash<int, QString>> rows = serverRows();
        const auto rowText = [&rows](const QString &MemberID, int ActionNr, bool *Found) {
            const QHash<int, QString> member = rows.value(MemberID);
            *Found = member.contains(ActionNr);
            return member.value(ActionNr);
        };
        // Every member of the project, whatever the module list shows.
        TClientDataSet *members = DataModuleKVS->cdsGetMemberData;
        const QDate today = Now().date();
        for (const TCodeSlotStates::TEntry &slot : waiting) {
            if (!busConnected())
                break;
            bool codeFound = false;
            bool nameFound = false;
            const QString code = rowText(slot.MemberID, slot.ActionNr, &codeFound);
            const QString name = rowText(slot.MemberID, slot.ActionNr + 1, &nameFound);
            if (!members->Active() || !members->Locate(QStringLiteral("MemberID"), slot.MemberID) ||
                !codeFound) {
                // The module or its row left the project: there is nothing to send.
                FSlotStates->Set(slot.MemberID, slot.ActionNr, TCodeSlotStates::None, today);
                continue;
            }
            const QString moduleName = members->FieldByName(QStringLiteral("Name"))->AsString();
            const int group = members->FieldByName(QStringLiteral("Group"))->AsInteger();
            const int address = members->FieldByName(QStringLiteral("Address"))->AsInteger();
            const int step =
                SlotStep(FirmwareOf(members->FieldByName(QStringLiteral("Version"))->AsString()));
            const int number = (slot.ActionNr - 23) / step + 1;

            int codeByte1 = 0;
            int codeByte2 = 0;
            if (!code.isEmpty())
                TdmBusConnection::KeypadCodeWord(code, codeByte1, codeByte2);
            dmBusConnection->SendDataSetDetailACTAG(address, group, codeByte1, codeByte2, slot.ActionNr);
            // A link that dropped under the telegrams leaves the slot waiting.
            if (!busConnected())
                break;
            FSlotStates->Set(slot.MemberID, slot.ActionNr,
                             code.isEmpty() ? TCodeSlotStates::None : TCodeSlotStates::Sent, today);
            const QString named = name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name);
            dmCStuff->AddLogList(QStringLiteral("Code %1%2 van %3 verstuurd na herstel van de busverbinding")
                                     .arg(number)
                                     .arg(named, moduleName));
            AddHistoryOf(moduleName, group, address, number, name, QStringLiteral("code verstuurd"));
        }
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("Wachtende codes niet verstuurd"), E);
        dmCStuff->AddLogList(QStringLiteral("Wachtende codes niet verstuurd: ") + exceptionMessage(E));
    }
    SaveSlotStates();
    SetCodeNames();
}

// --- connecting again -------------------------------------------------------------

void TMainFormTessaro::ScheduleReconnect() {
    if (FClosing || !dmBusConnection || ServerBusPort <= 0 || TTessAppIniSettings::ServerIP().isEmpty())
        return;
    if (timerReconnect->isActive())
        return;
    if (FReconnectDelayMs <= 0)
        FReconnectDelayMs = std::max(1, ReconnectBaseMs);
    timerReconnect->start(FReconnectDelayMs);
    ui->lblConnection->setToolTip(
        QStringLiteral("Opnieuw verbinden over %1 s").arg((FReconnectDelayMs + 999) / 1000));
}

void TMainFormTessaro::ReconnectNow() {
    if (FClosing || !dmBusConnection || busConnected())
        return;
    // The pause doubles with every try, up to its ceiling.
    FReconnectDelayMs = std::min(FReconnectDelayMs * 2, MaxReconnectSteps * std::max(1, ReconnectBaseMs));
    if (!dmBusConnection->ConnectPending())
        dmBusConnection->SetConnection(TTessAppIniSettings::ServerIP(), ServerBusPort);
    // A connect that succeeds stops the next try.
    if (!FClosing && !busConnected())
        timerReconnect->start(FReconnectDelayMs);
    ui->lblConnection->setToolTip(
        QStringLiteral("Opnieuw verbinden over %1 s").arg((FReconnectDelayMs + 999) / 1000));
}

// --- stale data -------------------------------------------------------------------

int TMainFormTessaro::ServerPYXUpdateNr() {
    try {
        TServerMethodsQMSClient proxy(DataModuleKVS->sqlQMS->DBXConnection());
        return proxy.GetPYXUpdateNr();
    } catch (const std::exception &E) {
        CodeLog().Send(QStringLiteral("Fout bij ophalen PYXUpdateNr: ") + exceptionMessage(E));
        return -1;
    }
}

bool TMainFormTessaro::CodeIsUniqueOnServer(const QString &Code) {
    const QHash<int, QString> rows = serverRows().value(CurrentMemberID());
    return NoOtherSlotHolds(Code, [&rows](int ActionNr) { return rows.value(ActionNr); });
}
