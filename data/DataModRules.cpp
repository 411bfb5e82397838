// TDataModuleKVS: the rules that run on insert, post, delete and apply, the
// binding of every handler to its datasets, and the module's operations on
// members and action lines. The calculated-field handlers live in
// DataModRulesCalc.cpp.

#include "DataMod.h"

#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "KVC_CStuff.h"

#include <QRandomGenerator>
#include <QSet>
#include <array>
#include <functional>

// Shared by every dataset of the module because it is static: each insert takes the current value
// and lowers it by one, so temporary keys run -1, -2, -3 and never repeat within one run,
// whichever table they land in.
int TDataModuleKVS::NextTempKey = -1;

namespace {

// This text is 26 characters long, exactly the right(26) that cdsAfterInsert takes from the
// exception message; the two must stay equal, or every insert into a table without MemberID gets
// logged as an error.
const QString kMemberIDNotFound = QStringLiteral("Field 'MemberID' not found");

// A pseudo-random integer r with 0 <= r < 2147483647.
int randomBelowMaxInt() {
    // The result has at most ten digits, so two draws joined in GenerateMemberID give at most
    // twenty.
    return QRandomGenerator::global()->bounded(2147483647);
}

// One slot of the copy buffer, pointing at the module's fields.
struct CopySlot {
    // Each pointer aliases one of the module's var fields, so reading or writing through a slot
    // reads or changes the module's copy buffer itself.
    QString *ActionID;
    int *Function;
    int *Flank;
    int *DataAd;
    int *DataGr;
    QString *DataName;
    bool *On_Off;
};

// Slot 0 points at the fields ending in 1 and slot 6 at those ending in 7; the array holds only
// pointers, so building it anew on each copy or paste costs little.
std::array<CopySlot, 7> copySlots(TDataModuleKVS &m) {
    return {{
        {&m.varActionID1, &m.varFunction1, &m.varFlank1, &m.varDataAd1, &m.varDataGr1, &m.varDataName1,
         &m.varOn_Off1},
        {&m.varActionID2, &m.varFunction2, &m.varFlank2, &m.varDataAd2, &m.varDataGr2, &m.varDataName2,
         &m.varOn_Off2},
        {&m.varActionID3, &m.varFunction3, &m.varFlank3, &m.varDataAd3, &m.varDataGr3, &m.varDataName3,
         &m.varOn_Off3},
        {&m.varActionID4, &m.varFunction4, &m.varFlank4, &m.varDataAd4, &m.varDataGr4, &m.varDataName4,
         &m.varOn_Off4},
        {&m.varActionID5, &m.varFunction5, &m.varFlank5, &m.varDataAd5, &m.varDataGr5, &m.varDataName5,
         &m.varOn_Off5},
        {&m.varActionID6, &m.varFunction6, &m.varFlank6, &m.varDataAd6, &m.varDataGr6, &m.varDataName6,
         &m.varOn_Off6},
        {&m.varActionID7, &m.varFunction7, &m.varFlank7, &m.varDataAd7, &m.varDataGr7, &m.varDataName7,
         &m.varOn_Off7},
    }};
}

// Number of lines the copy buffer moves: the first four always, up to seven.
int copyLineCount(int NOfLines) {
    // For example, 2 gives 4, 5 stays 5 and 10 gives 7; a value outside 4..7 is clamped, never
    // rejected.
    return qBound(4, NOfLines, 7);
}

// The integer after the first occurrence of marker in text; 0 when the marker
// is missing or what follows is no integer.
int numberAfter(const QString &text, const QString &marker) {
    // Only the first occurrence counts, and everything after it must parse: with marker "_",
    // "A_12" gives 12, "A_12b" gives 0 and "A_B_3" gives 0, because "B_3" is no integer.
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return 0;
    bool ok = false;
    const int value = text.mid(at + marker.size()).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Binding

void TDataModuleKVS::BindRules() {
    const auto afterInsert = std::bind_front(&TDataModuleKVS::cdsAfterInsert, this);
    const auto afterPostOrDelete = std::bind_front(&TDataModuleKVS::cdsAfterPostOrDelete, this);
    const auto reconcile = std::bind_front(&TDataModuleKVS::cdsReconcileError, this);

    for (TClientDataSet *ds : ProjectDataSets()) {
        // cdsVersie gets none of the generic rules; below it only receives its own reconcile
        // handler, which logs instead of showing a dialog.
        if (ds == cdsVersie)
            continue;
        ds->AfterInsert = afterInsert;
        ds->AfterPost = afterPostOrDelete;
        ds->AfterDelete = afterPostOrDelete;
        // cdsMTExport does get the insert, post and delete rules but keeps whatever reconcile
        // handler it already had.
        if (ds != cdsMTExport)
            ds->OnReconcileError = reconcile;
    }
    cdsVersie->OnReconcileError = std::bind_front(&TDataModuleKVS::cdsVersieReconcileError, this);
    cdsMembers->BeforeApplyUpdates = std::bind_front(&TDataModuleKVS::cdsMembersBeforeApplyUpdates, this);

    // Inserts that also take the key of their master.
    cdsFloor->AfterInsert = std::bind_front(&TDataModuleKVS::cdsFloorAfterInsert, this);
    // These assignments come after the loop and so replace its generic after-insert rule; each
    // family handler calls cdsAfterInsert itself first, so the temp key and MemberID are still set
    // before the master key.
    cdsRoom->AfterInsert = std::bind_front(&TDataModuleKVS::cdsRoomAfterInsert, this);
    cdsFuseBox->AfterInsert = std::bind_front(&TDataModuleKVS::cdsFuseBoxAfterInsert, this);
    cdsMTNav->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTNavAfterInsert, this);
    cdsMTBut->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTButAfterInsert, this);
    cdsMTReact->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTReactAfterInsert, this);
    cdsMTAddMembers->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTAddMembersAfterInsert, this);
    cdsMTSpeedBut->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTSpeedButAfterInsert, this);
    cdsMTCommBut->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTCommButAfterInsert, this);
    cdsMTAct->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTActAfterInsert, this);
    cdsMTSpeedAct->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTSpeedActAfterInsert, this);
    cdsMTCommAct->AfterInsert = std::bind_front(&TDataModuleKVS::cdsMTCommActAfterInsert, this);
    // Only cdsMTAct fills LSB and MSB before posting; its speed and comm counterparts get no such
    // rule here.
    cdsMTAct->BeforePost = std::bind_front(&TDataModuleKVS::cdsMTActBeforePost, this);

    // Calculated fields.
    const auto calcFields = std::bind_front(&TDataModuleKVS::cdsCalcFields, this);
    // Every dataset in this list shares the plain action-line handler; the ones assigned after the
    // loop each get their own.
    for (TClientDataSet *ds :
         {cdsPYX, cdsHEQ, cdsYIF, cdsXAE, cdsOYC, cdsMCX, cdsGlw3h, cdsOldRC5, cdsCRN, cdsCRW, cdsCUI,
          cdsOldDim, cdsEWQ, cdsEXTMSG, cdsQTW, cdsUZ727, cdsHGB, cdsReact, cdsHEQDiff})
        ds->OnCalcFields = calcFields;
    cdsMembers->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsMembersCalcFields, this);
    cdsZO3->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsZO3CalcFields, this);
    cdsReadOut->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsReadOutCalcFields, this);
    cdsJMB->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsJMBCalcFields, this);
    cdsHFO->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsHFOCalcFields, this);
    cdsUZK->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsUZKCalcFields, this);
    cdsInOld->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsInOldCalcFields, this);
    cdsQTV->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsQTVCalcFields, this);
    cdsOldLogic->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsOldLogicCalcFields, this);
    cdsMTReact->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsMTReactCalcFields, this);
    cdsMTSpeedAct->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsMTSpeedActCalcFields, this);
    cdsMTCommAct->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsMTCommActCalcFields, this);
    cdsMTAct->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsMTActCalcFields, this);
    cdsMTBut->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsMTButCalcFields, this);
    cdsMTSpeedBut->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsMTSpeedButCalcFields, this);
    cdsMTCommBut->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsMTCommButCalcFields, this);
    cdsNuvoPlayers->OnCalcFields = std::bind_front(&TDataModuleKVS::cdsNuvoPlayersCalcFields, this);

    // Local queries: the database generates the key. The version query
    // selects no key: its first field is the version itself, which must stay
    // writable.
    const auto queryOpened = std::bind_front(&TDataModuleKVS::fdqOpen, this);
    for (TClientDataSet *ds : ProjectDataSets()) {
        TLocalQuery *query = QueryOf(ds);
        // QueryOf gives null for a dataset without a local query, and that dataset is skipped;
        // fdqMembers keeps its first field's flags and requirement as loaded.
        if (query && query != fdqMembers && query != fdqVersie)
            query->AfterOpen = queryOpened;
    }
}

// ---------------------------------------------------------------------------
// Insert, post, delete, apply

void TDataModuleKVS::cdsAfterInsert(TClientDataSet *DataSet) {
    // The first field takes the temporary key, e.g. -1 for the first insert of the run and -2 for
    // the next; a dataset with no fields gets no key, yet the counter below still drops.
    if (DataSet->FieldCount() > 0)
        DataSet->Fields(0)->SetAsInteger(NextTempKey);
    --NextTempKey;
    // The value comes from cdsMembers' current row, so a new detail row belongs to whichever
    // member is selected at insert time; when the dataset lacks the field, the lookup throws
    // before anything is written.
    try {
        // For a detail table this is the member whose lines are shown.
        DataSet->FieldByName(QStringLiteral("MemberID"))
            ->SetValue(cdsMembers->FieldByName(QStringLiteral("MemberID"))->Value());
    } catch (const std::exception &E) {
        // Tables without a MemberID field are expected; anything else is not.
        if (exceptionMessage(E).right(26) != kMemberIDNotFound)
            CodeLog().SendException(QStringLiteral("Fout bij cdsAFterInsert: ") + exceptionClassName(E), E);
    }
}

void TDataModuleKVS::cdsAfterPostOrDelete(TClientDataSet *DataSet) {
    try {
        // Each post or delete goes to the provider at once, so no change waits for a later batch.
        DataSet->ApplyUpdates(0);
    } catch (const std::exception &) {
        // A local database has no second chance: the error is the caller's.
        if (fdcLocal->Connected())
            throw;
        RetryApplyOnHomeServer(DataSet);
    }
    // Reached only after a successful apply, first try or retry; a rethrown error or a failed
    // retry leaves before this line and nothing is logged.
    CodeLog().Send(QStringLiteral("TDataModuleKVS.cdsAfterPostOrDelete(") + DataSet->objectName() +
                   QStringLiteral(")"));
}

void TDataModuleKVS::RetryApplyOnHomeServer(TClientDataSet *DataSet) {
    // The home-server link may have dropped; closing it makes the provider
    // connection open it afresh on the next request. An error of this second
    // attempt goes to the caller of the post or delete.
    sqlQMS->Close();
    DataSet->ApplyUpdates(0);
}

void TDataModuleKVS::cdsReconcileError(TClientDataSet *, EReconcileError &E, TUpdateKind,
                                       TReconcileAction &) {
    // The engine's default action for the row applies.
    Dialogs::ShowMessage(E.message());
}

void TDataModuleKVS::cdsVersieReconcileError(TClientDataSet *, EReconcileError &E, TUpdateKind,
                                             TReconcileAction &) {
    // A version conflict is only logged; no dialog appears and the reconcile action stays as the
    // engine set it.
    CodeLog().Send(QStringLiteral("cdsVersie: ") + E.message());
}

void TDataModuleKVS::cdsMembersBeforeApplyUpdates(TClientDataSet *DataSet, QVariant &OwnerData) {
    // Any failure, a missing dmCStuff included, is logged and swallowed, so the apply goes on with
    // OwnerData as it was passed in.
    try {
        if (!dmCStuff)
            throw Exception(QStringLiteral("dmCStuff is not created"));
        const QString ip = dmCStuff->GetIP();
        CodeLog().Send(QStringLiteral("OnBeforeApplyupdates: ") + ip);
        // OwnerData becomes the address text, one space and the dataset's object name, e.g. "<ip>
        // cdsMembers" when cdsMembers is applied.
        OwnerData = QVariant(ip + QStringLiteral(" ") + DataSet->objectName());
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("OnBeforeApplyUpdates Client"), E);
    }
}

void TDataModuleKVS::fdqOpen(TLocalQuery *DataSet) {
    TFieldDefs &defs = DataSet->FieldDefs();
    // A query with no field definitions has no first field to change.
    if (defs.isEmpty())
        return;
    // The database generates the key: never written, still used to find rows.
    defs[0].Required = false;
    // Only pfInUpdate is cleared and the other flags stay as they were; the negative temporary key
    // that cdsAfterInsert puts in this field is therefore left out of what gets written, and the
    // database gives its own key.
    defs[0].ProviderFlags &= ~TProviderFlags(pfInUpdate);
}

// ---------------------------------------------------------------------------
// Family inserts: the insert rule, then the keys of the master rows

namespace {

// Copies the value at the source's current row, so the master dataset must already stand on the
// intended master; e.g. a new room takes FloorID from whichever floor cdsFloor currently shows.
void copyField(TClientDataSet *target, const QString &targetField, TClientDataSet *source,
               const QString &sourceField) {
    target->FieldByName(targetField)->SetValue(source->FieldByName(sourceField)->Value());
}

} // namespace

void TDataModuleKVS::cdsFloorAfterInsert(TClientDataSet *DataSet) {
    // The generic rule runs first, so the new row has its temporary key and MemberID before the
    // master key is set.
    cdsAfterInsert(DataSet);
    copyField(DataSet, QStringLiteral("BuildingID"), cdsBuilding, QStringLiteral("BuildingID"));
}

void TDataModuleKVS::cdsRoomAfterInsert(TClientDataSet *DataSet) {
    cdsAfterInsert(DataSet);
    copyField(DataSet, QStringLiteral("FloorID"), cdsFloor, QStringLiteral("FloorID"));
}

void TDataModuleKVS::cdsFuseBoxAfterInsert(TClientDataSet *DataSet) {
    cdsAfterInsert(DataSet);
    copyField(DataSet, QStringLiteral("RoomID"), cdsRoom, QStringLiteral("RoomID"));
}

// Shared by the six MT wrappers below; each new row takes the MTExportID of cdsMTExport's current
// row.
void TDataModuleKVS::MTExportAfterInsert(TClientDataSet *DataSet) {
    cdsAfterInsert(DataSet);
    copyField(DataSet, QStringLiteral("MTExportID"), cdsMTExport, QStringLiteral("MTExportID"));
}

void TDataModuleKVS::cdsMTNavAfterInsert(TClientDataSet *DataSet) {
    MTExportAfterInsert(DataSet);
}

void TDataModuleKVS::cdsMTButAfterInsert(TClientDataSet *DataSet) {
    MTExportAfterInsert(DataSet);
}

void TDataModuleKVS::cdsMTReactAfterInsert(TClientDataSet *DataSet) {
    MTExportAfterInsert(DataSet);
}

void TDataModuleKVS::cdsMTAddMembersAfterInsert(TClientDataSet *DataSet) {
    MTExportAfterInsert(DataSet);
}

void TDataModuleKVS::cdsMTSpeedButAfterInsert(TClientDataSet *DataSet) {
    MTExportAfterInsert(DataSet);
}

void TDataModuleKVS::cdsMTCommButAfterInsert(TClientDataSet *DataSet) {
    MTExportAfterInsert(DataSet);
}

// The action line refers to its button by the button's Name, not by key, taken from Buttons'
// current row; each of the three action datasets passes its own button dataset.
void TDataModuleKVS::ButtonActionAfterInsert(TClientDataSet *DataSet, TClientDataSet *Buttons) {
    cdsAfterInsert(DataSet);
    copyField(DataSet, QStringLiteral("Button"), Buttons, QStringLiteral("Name"));
    copyField(DataSet, QStringLiteral("MTExportID"), cdsMTExport, QStringLiteral("MTExportID"));
}

void TDataModuleKVS::cdsMTActAfterInsert(TClientDataSet *DataSet) {
    ButtonActionAfterInsert(DataSet, cdsMTBut);
}

void TDataModuleKVS::cdsMTSpeedActAfterInsert(TClientDataSet *DataSet) {
    ButtonActionAfterInsert(DataSet, cdsMTSpeedBut);
}

void TDataModuleKVS::cdsMTCommActAfterInsert(TClientDataSet *DataSet) {
    ButtonActionAfterInsert(DataSet, cdsMTCommBut);
}

void TDataModuleKVS::cdsMTActBeforePost(TClientDataSet *DataSet) {
    // A zero Aad leaves LSB and MSB as they were; otherwise, e.g., Aad 12, Agr 3 and Function 32
    // give LSB 12 and MSB 35.
    const int aad = DataSet->FieldByName(QStringLiteral("Aad"))->AsInteger();
    if (aad == 0)
        return;
    DataSet->FieldByName(QStringLiteral("LSB"))->SetAsInteger(aad);
    DataSet->FieldByName(QStringLiteral("MSB"))
        ->SetAsInteger(DataSet->FieldByName(QStringLiteral("Agr"))->AsInteger() +
                       DataSet->FieldByName(QStringLiteral("Function"))->AsInteger());
}

// ---------------------------------------------------------------------------
// Members

QString TDataModuleKVS::GenerateMemberID() {
    CodeLog().Send(QStringLiteral("StartGenerateMemberID"));
    TClientDataSet clone;
    // A cloned cursor lets the index and the Locate below work without moving cdsMembers' own
    // current row.
    clone.CloneCursor(cdsMembers, true);
    QString candidate = QString::number(randomBelowMaxInt());
    clone.IndexDefs().Add(QStringLiteral("MemberIDIndex"), QStringLiteral("MemberID"));
    clone.SetIndexName(QStringLiteral("MemberIDIndex"));
    // Two draws of 31 bits make a collision of the longer text unlikely
    // enough; it still fits MEMBERID (at most 20 digits).
    if (clone.Locate(QStringLiteral("MemberID"), candidate))
        candidate += QString::number(randomBelowMaxInt());
    clone.Close();
    CodeLog().Send(QStringLiteral("Stop GenerateMemberID"));
    return candidate;
}

int TDataModuleKVS::SearchNextAddress(int InGroup) {
    TClientDataSet clone;
    clone.CloneCursor(cdsMembers, true);
    // Only members of this group count; the filter lives on the clone, so cdsMembers keeps its own
    // filter and position.
    clone.SetFilter(QStringLiteral("Group = %1").arg(InGroup));
    clone.SetFiltered(true);
    QSet<int> used;
    for (clone.First(); !clone.Eof(); clone.Next()) {
        const TField *address = clone.FieldByName(QStringLiteral("Address"));
        // A null address occupies nothing; addresses outside 1..254 are collected but can never be
        // handed out anyway.
        if (!address->IsNull())
            used.insert(address->AsInteger());
    }
    // The lowest free address wins: with 1, 2 and 4 taken the result is 3; 0 is never returned.
    for (int a = 1; a <= 254; ++a) {
        if (!used.contains(a))
            return a;
    }
    // A full group has no address to give: a member made with a taken one
    // would clash on the bus.
    throw Exception(QStringLiteral("Group %1 has no free address").arg(InGroup));
}

QString TDataModuleKVS::CreateANewPhant(const QString &TheName, bool OpenClosen, int TheGroup) {
    // OpenClosen has no effect on the member made.
    Q_UNUSED(OpenClosen);
    // Address and MemberID first: a full group stops here, before any row exists.
    const int address = SearchNextAddress(TheGroup);
    const QString memberID = GenerateMemberID();
    TClientDataSet clone;
    clone.CloneCursor(cdsMembers, true);
    // The new member reaches the provider with the next apply of cdsMembers.
    clone.AfterInsert = std::bind_front(&TDataModuleKVS::cdsAfterInsert, this);
    clone.Append();
    clone.FieldByName(QStringLiteral("Name"))->SetAsString(TheName);
    clone.FieldByName(QStringLiteral("Address"))->SetAsInteger(address);
    clone.FieldByName(QStringLiteral("Group"))->SetAsInteger(TheGroup);
    clone.FieldByName(QStringLiteral("Version"))->SetAsString(QStringLiteral("Phant"));
    clone.FieldByName(QStringLiteral("MemberID"))->SetAsString(memberID);
    clone.FieldByName(QStringLiteral("MemberType"))->SetAsInteger(4);
    clone.Post();
    // Callers can read the new MemberID here as well as from the result.
    TheCreatedMemberID = memberID;
    return memberID;
}

int TDataModuleKVS::GetVersionNr() {
    const QString version = cdsMembers->FieldByName(QStringLiteral("Version"))->AsString();
    const int memberType = cdsMembers->FieldByName(QStringLiteral("MemberType"))->AsInteger();
    // Members below type 200 take the number after the first "_", the others the number after the
    // first "_1."; e.g. "X_7" with type 12 gives 7, "X_1.23" with type 250 gives 23, and text
    // without the marker gives 0.
    return numberAfter(version, memberType < 200 ? QStringLiteral("_") : QStringLiteral("_1."));
}

int TDataModuleKVS::GetActionVersionNr(const QString &SelVersion) {
    // Parses as GetVersionNr does for types below 200, but on the given text instead of the
    // current member.
    return numberAfter(SelVersion, QStringLiteral("_"));
}

void TDataModuleKVS::CalculateParameters(int ParamLn1, int ParamLn2) {
    // Works on cdsMembers' current row and posts it, so a post rule bound to cdsMembers runs once
    // for all sixteen fields.
    cdsMembers->Edit();
    // Bit n of ParamLn1 sets Param(n+1) and bit n of ParamLn2 sets Param(n+9), to -1 for a set bit
    // and 0 otherwise; e.g. ParamLn1 = 5 makes Param1 and Param3 -1 and Param2 and Param4 to
    // Param8 0. Bits above 7 are ignored.
    for (int bit = 0; bit < 8; ++bit) {
        cdsMembers->FieldByName(QStringLiteral("Param%1").arg(bit + 1))
            ->SetAsInteger((ParamLn1 >> bit) & 1 ? -1 : 0);
        cdsMembers->FieldByName(QStringLiteral("Param%1").arg(bit + 9))
            ->SetAsInteger((ParamLn2 >> bit) & 1 ? -1 : 0);
    }
    cdsMembers->Post();
}

// ---------------------------------------------------------------------------
// Copy buffer

void TDataModuleKVS::CopyASwitchLine(int NOfLines) {
    // Without a selected dataset the buffer keeps its previous contents.
    if (!SelDataSet)
        return;
    TClientDataSet *ds = SelDataSet;
    const auto slots = copySlots(*this);
    const int count = copyLineCount(NOfLines);
    // Keypad lines have no FLANK; their flank is taken as 0.
    const TField *flank = ds->FindField(QStringLiteral("Flank"));
    // Copying always starts at the table's first line, not at the current one.
    ds->First();
    for (int i = 0; i < count; ++i) {
        const CopySlot &slot = slots[size_t(i)];
        if (ds->Eof()) {
            // Fewer lines than asked: an empty slot, so a paste never repeats
            // the last line or an earlier copy.
            *slot.ActionID = QString();
            *slot.Function = *slot.Flank = *slot.DataAd = *slot.DataGr = 0;
            *slot.DataName = QString();
            *slot.On_Off = false;
            continue;
        }
        *slot.ActionID = ds->FieldByName(QStringLiteral("ActionID"))->AsString();
        *slot.Function = ds->FieldByName(QStringLiteral("Function"))->AsInteger();
        *slot.Flank = flank ? flank->AsInteger() : 0;
        *slot.DataAd = ds->FieldByName(QStringLiteral("DataAd"))->AsInteger();
        *slot.DataGr = ds->FieldByName(QStringLiteral("DataGr"))->AsInteger();
        *slot.DataName = ds->FieldByName(QStringLiteral("DataName"))->AsString();
        *slot.On_Off = ds->FieldByName(QStringLiteral("On_Off"))->AsInteger() != 0;
        ds->Next();
    }
    // The cursor ends on the first line, whatever line it stood on before.
    ds->First();
}

void TDataModuleKVS::PasteSwitchLines(int NOfLines) {
    if (!SelDataSet)
        return;
    TClientDataSet *ds = SelDataSet;
    const auto slots = copySlots(*this);
    const int count = copyLineCount(NOfLines);
    TField *flank = ds->FindField(QStringLiteral("Flank"));
    ds->First();
    // Only the lines the dataset has: a short table never gets one line
    // written over several times.
    for (int i = 0; i < count && !ds->Eof(); ++i) {
        const CopySlot &slot = slots[size_t(i)];
        // Each line is edited and posted on its own, so a post rule bound to this dataset runs
        // once per pasted line.
        ds->Edit();
        ds->FieldByName(QStringLiteral("ActionID"))->SetAsString(*slot.ActionID);
        ds->FieldByName(QStringLiteral("Function"))->SetAsInteger(*slot.Function);
        // A table without Flank drops the slot's flank; a slot copied from a keypad table carries
        // 0.
        if (flank)
            flank->SetAsInteger(*slot.Flank);
        ds->FieldByName(QStringLiteral("DataAd"))->SetAsInteger(*slot.DataAd);
        ds->FieldByName(QStringLiteral("DataGr"))->SetAsInteger(*slot.DataGr);
        ds->FieldByName(QStringLiteral("DataName"))->SetAsString(*slot.DataName);
        ds->FieldByName(QStringLiteral("On_Off"))->SetAsInteger(*slot.On_Off ? -1 : 0);
        ds->Post();
        ds->Next();
    }
    ds->First();
}

// ---------------------------------------------------------------------------
// Dimmer address members

void TDataModuleKVS::CreateGlw3hAddMembers(int Grp) {
    // Twelve addresses: 219 through 229, then 254.
    std::array<int, 12> addresses{};
    for (int i = 0; i < 11; ++i)
        addresses[size_t(i)] = 219 + i;
    addresses[11] = 254;
    TClientDataSet lookup;
    lookup.CloneCursor(cdsMembers, true);
    for (const int a : addresses) {
        // Addresses already taken in this group are skipped, so a second call adds only the
        // missing ones.
        if (lookup.Locate(QStringLiteral("Group;Address"), QVariantList{Grp, a}))
            continue;
        cdsMembers->Append();
        cdsMembers->FieldByName(QStringLiteral("MemberID"))
            ->SetAsString(QString::number(qint64(Grp) * 1000) + QString::number(a) + QStringLiteral("JFaq"));
        cdsMembers->FieldByName(QStringLiteral("Address"))->SetAsInteger(a);
        cdsMembers->FieldByName(QStringLiteral("Group"))->SetAsInteger(Grp);
        cdsMembers->FieldByName(QStringLiteral("MemberType"))->SetAsInteger(19);
        cdsMembers->FieldByName(QStringLiteral("Version"))->SetAsString(QStringLiteral("JFaq"));
        cdsMembers->FieldByName(QStringLiteral("Name"))
            ->SetAsString(dmCStuff ? dmCStuff->GetGlw3hName(a) : QString());
        cdsMembers->Post();
    }
}

void TDataModuleKVS::DeleteGlw3hAddMembers(int Grp) {
    TClientDataSet clone;
    clone.CloneCursor(cdsMembers, true);
    clone.SetFilter(QStringLiteral("Group = %1").arg(Grp));
    clone.SetFiltered(true);
    for (clone.First(); !clone.Eof(); clone.Next()) {
        // One member whose version starts with "GLW3H" is enough to stop the whole deletion;
        // nothing is removed.
        if (clone.FieldByName(QStringLiteral("Version"))->AsString().startsWith(QStringLiteral("GLW3H"))) {
            Dialogs::ShowMessage(QStringLiteral(
                "Er zijn nog dimmers in deze groep aanwezig. De toegevoegde adressen worden niet gewist."));
            return;
        }
    }
    // The clone has no after-delete rule: the deletions reach the provider
    // with the next apply of cdsMembers.
    clone.First();
    // After Delete the cursor already stands on the following row, so Next runs only when a row is
    // kept; the filter still limits the loop to this group.
    while (!clone.Eof()) {
        if (clone.FieldByName(QStringLiteral("MemberType"))->AsInteger() == 19)
            clone.Delete();
        else
            clone.Next();
    }
}

// ---------------------------------------------------------------------------
// Touch-screen buttons

void TDataModuleKVS::CreateButtonNActions(TClientDataSet *ActDataSet, TClientDataSet *ButDataSet, int Rows) {
    // Rows has no effect.
    Q_UNUSED(Rows);
    // With three buttons the new one gets indexer 4 and a name of "bt4_" plus a random number, so
    // the name still differs when a count repeats after a deletion.
    const int indexer = ButDataSet->RecordCount() + 1;
    const QString name = QStringLiteral("bt") + QString::number(indexer) + QStringLiteral("_") +
                         QString::number(randomBelowMaxInt());
    ButDataSet->Append();
    ButDataSet->FieldByName(QStringLiteral("Name"))->SetAsString(name);
    ButDataSet->FieldByName(QStringLiteral("Indexer"))->SetAsInteger(indexer);
    ButDataSet->FieldByName(QStringLiteral("ButCap"))->SetAsString(QString());
    ButDataSet->Post();
    // Read back so the button carries the key the database gave it.
    ButDataSet->Close();
    ButDataSet->Open();
    // When ActDataSet carries the button-action insert rule, each appended line takes the Name of
    // ButDataSet's current row, so this Locate must come before the appends.
    ButDataSet->Locate(QStringLiteral("Name"), name);
    // Four action lines, Register 1 to 4, each with Function and On_Off zero.
    for (int reg = 1; reg <= 4; ++reg) {
        ActDataSet->Append();
        ActDataSet->FieldByName(QStringLiteral("Register"))->SetAsInteger(reg);
        ActDataSet->FieldByName(QStringLiteral("Function"))->SetAsInteger(0);
        ActDataSet->FieldByName(QStringLiteral("On_Off"))->SetAsInteger(0);
        ActDataSet->Post();
    }
    ActDataSet->Close();
    ActDataSet->Open();
    // Callers read the new button's name from here.
    TheNewButton = name;
    // Makes the new button current again once the action table has been reopened.
    ButDataSet->Locate(QStringLiteral("Name"), name);
}
