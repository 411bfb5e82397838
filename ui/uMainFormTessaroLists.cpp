// The module list and the code list: which members are keypad modules, how
// a module's code slots map onto its keypad-action rows, and the selected
// code in the edit boxes.
#include "uMainFormTessaro.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Field.h"
#include "KVC_CStuff.h"
#include "TCodeSlotStates.h"
#include "TKeypadCodes.h"
#include "TKeypadRoad.h"
#include "TListItemsModel.h"
#include "TessAppIniSettings.h"

#include "ui_uMainFormTessaro.h"

#include <QGuiApplication>
#include <QScopeGuard>

namespace {

// Member type of the PYX keypad.
constexpr int PyxMemberType = 6;

// Reads the named field of the dataset's current record as text, so the value depends on where the
// cursor stands when it is called.
QString field(TClientDataSet *ds, const char *name) {
    return ds->FieldByName(QLatin1String(name))->AsString();
}

} // namespace

int TMainFormTessaro::FirmwareOf(const QString &Version) {
    return TKeypadLayout::FirmwareOf(Version);
}

int TMainFormTessaro::SlotStep(int Firmware) {
    return TKeypadLayout(Firmware).SlotStep();
}

int TMainFormTessaro::SlotCount(int Firmware) {
    return TKeypadLayout(Firmware).SlotCount();
}

// A module counts as current only while the members dataset is open and holds at least one record.
bool TMainFormTessaro::HasCurrentModule() const {
    TClientDataSet *members = DataModuleKVS->cdsMembers;
    return members->Active() && !members->IsEmpty();
}

// With no current module the version is empty, and CurrentFirmware passes that empty string on to
// FirmwareOf.
QString TMainFormTessaro::CurrentVersion() const {
    if (!HasCurrentModule())
        return {};
    return field(DataModuleKVS->cdsMembers, "Version");
}

int TMainFormTessaro::CurrentFirmware() const {
    return FirmwareOf(CurrentVersion());
}

// Returns -1 when the code list has no selection; callers that compute rows from this index get a
// row below the first slot in that case.
int TMainFormTessaro::SelectedCodeIndex() const {
    const QModelIndex current = ui->lbCodes->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// FBuildingLists stays true while the selection moves, and the scope guard clears it again even if
// setting the index throws. An index outside the list clears the selection instead of failing.
void TMainFormTessaro::SelectCodeIndex(int Index) {
    FBuildingLists = true;
    const auto done = qScopeGuard([this] { FBuildingLists = false; });
    if (Index >= 0 && Index < FCodeItems->Count())
        ui->lbCodes->setCurrentIndex(FCodeItems->index(Index));
    else
        ui->lbCodes->setCurrentIndex(QModelIndex());
}

void TMainFormTessaro::SelectModuleIndex(int Index) {
    FBuildingLists = true;
    const auto done = qScopeGuard([this] { FBuildingLists = false; });
    if (Index >= 0 && Index < FModuleItems->Count())
        ui->lbSelect->setCurrentIndex(FModuleItems->index(Index));
    else
        ui->lbSelect->setCurrentIndex(QModelIndex());
}

// Moves the members cursor to the record of the selected list item, so that later reads of the
// current module (version, member ID) follow the list.
void TMainFormTessaro::LocateSelectedModule() {
    const QModelIndex current = ui->lbSelect->currentIndex();
    if (!current.isValid())
        return;
    DataModuleKVS->cdsMembers->Locate(QStringLiteral("MemberID"), FModuleItems->At(current.row()).MemberID,
                                      loPartialKey);
}

// The one-module setting takes precedence: the list is hidden and the members dataset is filtered
// to that single ID. That branch returns before the finish guard exists, so the module items are
// left as they were.
void TMainFormTessaro::SetTheTiles() {
    TClientDataSet *members = DataModuleKVS->cdsMembers;
    try {
        const QString only = TTessAppIniSettings::O1MMemberID();
        if (!only.isEmpty()) {
            ui->lbSelect->hide();
            members->SetFilterOptions(foCaseInsensitive);
            // Single quotes in the ID are doubled so the filter literal stays closed, for example
            // O'Neil becomes 'O''Neil'.
            members->SetFilter(QStringLiteral("MemberID = '") +
                               QString(only).replace(u'\'', QStringLiteral("''")) + u'\'');
            members->SetFiltered(true);
            members->First();
            return;
        }
        members->SetFilterOptions(foCaseInsensitive);
        // Keeps only members whose version starts with PYX or WOJ, ignoring case.
        members->SetFilter(QStringLiteral("(Version = 'PYX*') or(Version = 'WOJ*')"));
        members->SetFiltered(true);
        members->First();
        FModuleItems->Clear();

        const QPixmap pyx = ui->imgPyx->pixmap();
        const QPixmap woj = ui->imgWOJ->pixmap();
        std::vector<TListItemsModel::Item> items;
        items.reserve(size_t(members->RecordCount()));
        // The guard runs during stack unwinding too, before the catch block, so a failure partway
        // through still installs the items built so far, selects the first one and shows the list.
        const auto finish = qScopeGuard([&] {
            // Also when an item could not be added: what was built is shown.
            FBuildingLists = true;
            FModuleItems->SetItems(std::move(items));
            FBuildingLists = false;
            members->First();
            SelectModuleIndex(0);
            ui->lbSelect->show();
        });
        TField *name = members->FieldByName(QStringLiteral("Name"));
        TField *group = members->FieldByName(QStringLiteral("Group"));
        TField *address = members->FieldByName(QStringLiteral("Address"));
        TField *version = members->FieldByName(QStringLiteral("Version"));
        TField *memberId = members->FieldByName(QStringLiteral("MemberID"));
        TField *memberType = members->FieldByName(QStringLiteral("MemberType"));
        for (members->First(); !members->Eof(); members->Next()) {
            TListItemsModel::Item item;
            item.Text = name->AsString();
            // For group 2, address 15 and version PYX 3.1 this gives "2.15 (PYX 3.1)".
            item.Detail = group->AsString() + u'.' + address->AsString() + QStringLiteral(" (") +
                          version->AsString() + u')';
            item.MemberID = memberId->AsString();
            // Member type 6 gets the PYX picture; every other type gets the WOJ picture.
            item.Picture = memberType->AsInteger() == PyxMemberType ? pyx : woj;
            items.push_back(std::move(item));
        }
    } catch (const std::exception &) {
        Dialogs::ShowMessage(QStringLiteral("Bestand niet gevonden"));
        Dialogs::ShowMessage(QStringLiteral("ModuleData not found") + u'\r' +
                             QStringLiteral(" Tess-Error 004"));
        dmCStuff->AddLogList(QStringLiteral("Tess-Error 004"));
    }
}

// Rebuilds the code list for the current module from its keypad-action rows. Slot k (from 1) has
// its code row at ActionNr 23 + (k-1)·step and its name row one higher, the same layout
// SelectCodeRows and ShowSelectedCode use.
void TMainFormTessaro::SetCodeNames() {
    const int firmware = CurrentFirmware();
    const int step = SlotStep(firmware);
    const int slots = SlotCount(firmware);

    const int remembered = SelectedCodeIndex();
    TClientDataSet *pyx = DataModuleKVS->cdsPYX;
    std::vector<TListItemsModel::Item> items;
    if (pyx->Active() && DataModuleKVS->cdsMembers->Active() && !DataModuleKVS->cdsMembers->IsEmpty()) {
        pyx->SetFiltered(false);
        // The module's name rows by ActionNr, read in one pass.
        QHash<int, QString> names;
        TField *actionNr = pyx->FieldByName(QStringLiteral("ActionNr"));
        TField *dataName = pyx->FieldByName(QStringLiteral("DataName"));
        pyx->DisableControls();
        const auto enable = qScopeGuard([pyx] { pyx->EnableControls(); });
        // Only the first row seen for each ActionNr is kept; later duplicates are ignored.
        for (pyx->First(); !pyx->Eof(); pyx->Next())
            if (!names.contains(actionNr->AsInteger()))
                names.insert(actionNr->AsInteger(), dataName->AsString());
        pyx->First();

        const QPixmap key = ui->imgKey->pixmap();
        const QString memberId = CurrentMemberID();
        int offset = 1;
        for (int k = 1; k <= slots; ++k) {
            // With step 2, slot 1 reads name row 24 and code row 23, and slot 2 reads name row 26
            // and code row 25.
            const auto found = names.constFind(23 + offset);
            if (found == names.constEnd()) {
                // The list ends at the first slot whose name row is missing,
                // so list positions keep matching slot numbers.
                CodeLog().Send(QStringLiteral("Locate niet gevonden: SetCodeNames "));
                continue;
            }
            TListItemsModel::Item item;
            // A slot that holds a code is never shown as free, named or not.
            const QString code = names.value(23 + offset - 1);
            // A slot with an empty name but a stored code is labelled with
            // TKeypadCodes::Unnamed(); otherwise the name row's text is used as it is, even when
            // empty.
            item.Text = found.value().isEmpty() && !code.isEmpty() ? TKeypadCodes::Unnamed() : found.value();
            item.Detail = QString::number(k) + u')';
            // For slot 3 named Anna, Detail is "3)" and Printable is "3)Anna".
            item.Printable = item.Detail + item.Text;
            item.Picture = key;
            // A free slot shows no state, unless its erase still waits for the bus.
            const int codeRow = 23 + offset - 1;
            const TCodeSlotStates &states = FRoad->States();
            const TCodeSlotStates::TState state = states.State(memberId, codeRow);
            // The state and its tooltip are set only when a state exists and the slot either has a
            // code or is Waiting.
            if (state != TCodeSlotStates::None &&
                (!names.value(codeRow).isEmpty() || state == TCodeSlotStates::Waiting)) {
                item.State = state;
                item.StateTip = TCodeSlotStates::ToolTip(state, states.Date(memberId, codeRow));
            }
            items.push_back(std::move(item));
            // The offset advances only after an item is added. After a miss it stays put, so every
            // later slot looks up the same missing row and logs again.
            offset += step;
        }
    }
    FBuildingLists = true;
    FCodeItems->SetItems(std::move(items));
    FBuildingLists = false;
    // The previous row is restored if it still exists; if the new list is shorter, SelectCodeIndex
    // clears the selection.
    SelectCodeIndex(remembered >= 0 ? remembered : 0);
    UpdateCodeControls();
}

void TMainFormTessaro::SelectCodeRows() {
    const int step = SlotStep(CurrentFirmware());
    // With step 2 and the fourth code selected (index 3), a is 29 and the filter keeps rows 29 and
    // 30.
    const int a = 23 + SelectedCodeIndex() * step;
    CodeActionNr = a;
    SelectedCode = SelectedCodeIndex();
    TClientDataSet *pyx = DataModuleKVS->cdsPYX;
    pyx->SetFilter(QStringLiteral("ActionNr>='%1'and ActionNr<='%2'").arg(a).arg(a + 1));
    pyx->SetFiltered(true);
    pyx->First();
}

// Filters the PYX rows to the selected slot and fills the code and name boxes. FSettingCode is
// true while the boxes change and is reset by the guard. If the dataset is closed, the boxes keep
// their old text.
void TMainFormTessaro::ShowSelectedCode() {
    TClientDataSet *pyx = DataModuleKVS->cdsPYX;
    if (!pyx->Active())
        return;
    const int step = SlotStep(CurrentFirmware());
    const int a = 23 + SelectedCodeIndex() * step;
    pyx->SetFilter(QStringLiteral("ActionNr>='%1'and ActionNr<='%2'").arg(a).arg(a + 1));
    pyx->SetFiltered(true);
    pyx->First();
    FSettingCode = true;
    const auto done = qScopeGuard([this] { FSettingCode = false; });
    // A slot without rows (no slot selected) shows empty boxes.
    const bool codeRow = !pyx->Eof() && pyx->FieldByName(QStringLiteral("ActionNr"))->AsInteger() == a;
    ui->edCode->setText(codeRow ? field(pyx, "DataName") : QString());
    if (codeRow)
        pyx->Next();
    const bool nameRow = !pyx->Eof() && pyx->FieldByName(QStringLiteral("ActionNr"))->AsInteger() == a + 1;
    ui->edCodeName->setText(nameRow ? field(pyx, "DataName") : QString());
}

// The module record must be located first, because SetCodeNames reads the firmware and member ID
// from the members cursor.
void TMainFormTessaro::lbSelectChange() {
    const QModelIndex current = ui->lbSelect->currentIndex();
    if (!current.isValid())
        return;
    LocateSelectedModule();
    SetCodeNames();
    SelectCodeIndex(0);
    ShowSelectedCode();
    StopCollecting();
    ShowModuleDetails();
}

void TMainFormTessaro::lbCodesChange() {
    ShowSelectedCode();
    UpdateCodeControls();
    // A pick with the mouse (or by the program) goes on in the name box; the
    // arrow keys stay in the list, so the next one moves it again.
    if (QGuiApplication::mouseButtons() != Qt::NoButton || !ui->lbCodes->hasFocus())
        ui->edCodeName->setFocus();
}

// Saves the selected module's ID as the one-module setting; SetTheTiles then filters to it and
// hides the list.
void TMainFormTessaro::mOnly1ModuleClick() {
    const QModelIndex current = ui->lbSelect->currentIndex();
    if (!current.isValid())
        return;
    TTessAppIniSettings::SetO1MMemberID(FModuleItems->At(current.row()).MemberID);
    SetTheTiles();
    ShowModuleDetails();
}

// Clearing the setting lets SetTheTiles rebuild the full list and select its first module. The
// steps after it then bring the members cursor and the code list in line with that selection.
void TMainFormTessaro::MenuItem3Click() {
    TTessAppIniSettings::SetO1MMemberID(QString());
    SetTheTiles();
    LocateSelectedModule();
    SetCodeNames();
    SelectCodeIndex(0);
    ShowSelectedCode();
    ShowModuleDetails();
}
