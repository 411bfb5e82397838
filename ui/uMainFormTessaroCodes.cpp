// Editing a code: the window's checks and messages, and the confirmation
// panel. The road of the change itself (server, module, slot state, history)
// is the keypad road's.
#include "uMainFormTessaro.h"

#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "KVC_BusConnection.h"
#include "TKeypadCodes.h"
#include "TKeypadProjectRows.h"
#include "TKeypadRoad.h"
#include "TListItemsModel.h"

#include "ui_uMainFormTessaro.h"

#include <QApplication>
#include <QTimer>

// Checks a typed code and hands a save or erase of the selected slot to the keypad road, then
// shows the outcome in the confirmation panel. SaveCode and EraseCode stop when there is no slot
// or work is under way; ChangeSelectedSlot then shows a pending text, raises the busy state and
// passes a TChange to FRoad->ChangeSlot. Its callback clears the busy state and, by outcome, picks
// the panel text, a message box or a question to try again. SetBusy, UpdateCodeControls and
// UpdateReadOutControls keep the boxes, lists and read-out button in step with FBusy and the bus
// link, while FSettingCode marks text the program sets so Edit2Typing does not save it.
bool TMainFormTessaro::IsAllDigits(const QString &Text) {
    return TKeypadCodes::IsAllDigits(Text);
}

// Compares Code with the code stored in every slot row except the selected one. Empty stored codes
// never clash, and with no valid module any code counts as unique. Example: if slot 2 holds "1234"
// and slot 0 is selected, typing "1234" returns false.
bool TMainFormTessaro::CodeIsUnique(const QString &Code) {
    const TKeypadModule module = CurrentModule();
    if (!module.IsValid())
        return true;
    const TKeypadLayout layout = module.Layout();
    const TKeypadRows rows = TKeypadProjectRows::Of(module.MemberID);
    const int selected = SelectedCodeIndex();
    for (int j = 0; j < layout.SlotCount(); ++j) {
        const QString stored = rows.value(layout.CodeRow(j)).DataName;
        if (j != selected && !stored.isEmpty() && stored == Code)
            return false;
    }
    return true;
}

// FSettingCode is raised around the clears because Edit2Typing returns at once while it is set, so
// the emptied box is not taken as typing and saved.
void TMainFormTessaro::ClearCodeFields() {
    FSettingCode = true;
    ui->edCode->clear();
    ui->edCodeName->clear();
    FSettingCode = false;
}

void TMainFormTessaro::Edit2Typing() {
    if (FSettingCode)
        return;
    const int length = int(ui->edCode->text().size());
    // Saves as soon as the code reaches four characters or is emptied. An empty box still runs
    // SaveCode, which ends in one of its messages because a length of zero fails the
    // four-character check at the latest.
    if (length == 4 || length == 0)
        SaveCode();
}

void TMainFormTessaro::btnSaveCodeClick() {
    SaveCode();
}

void TMainFormTessaro::btnEraseCodeClick() {
    EraseCode();
}

// An empty Warning hides the warning line, and Failed turns the main text red at the same size.
void TMainFormTessaro::ShowProgrammed(const QString &Text, const QString &Warning, bool Failed) {
    ui->lblpanProgrammed->setText(Text);
    ui->lblProgWarning->setText(Warning);
    ui->lblProgWarning->setVisible(!Warning.isEmpty());
    ui->lblpanProgrammed->setStyleSheet(Failed ? QStringLiteral("font-size: 29px; color: #b00000;")
                                               : QStringLiteral("font-size: 29px;"));
    PlaceOverlays();
    ui->panProgrammed->show();
    ui->panProgrammed->raise();
    // Switching the running timer on again does not restart it.
    if (!timerProgrammed->isActive())
        timerProgrammed->start();
}

// SaveCode and EraseCode refuse while either the window's own flag or the road reports work under
// way, but the controls follow FBusy alone.
bool TMainFormTessaro::Busy() const {
    return FBusy || FRoad->Busy();
}

void TMainFormTessaro::SetBusy(bool Busy) {
    // Returning on no change keeps setOverrideCursor and restoreOverrideCursor in pairs, since Qt
    // stacks override cursors.
    if (Busy == FBusy)
        return;
    FBusy = Busy;
    if (Busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
    UpdateCodeControls();
}

void TMainFormTessaro::UpdateCodeControls() {
    const int index = SelectedCodeIndex();
    // A slot counts only when the index lies inside the code list and the module is valid; with no
    // selection the index is negative.
    const bool slot = index >= 0 && index < FCodeItems->Count() && CurrentModule().IsValid();
    for (QWidget *w : {static_cast<QWidget *>(ui->edCode), static_cast<QWidget *>(ui->edCodeName),
                       static_cast<QWidget *>(ui->btnSaveCode)})
        w->setEnabled(slot);
    // A free slot has nothing to erase.
    const auto [code, name] =
        slot ? TKeypadRoad::SlotTexts(CurrentModule(), index) : QPair<QString, QString>();
    ui->btnEraseCode->setEnabled(slot && !FBusy && !(code.isEmpty() && name.isEmpty()));
    // While a change is under way the boxes keep their text and focus but
    // take no typing, and nothing else is started.
    ui->edCode->setReadOnly(FBusy);
    ui->edCodeName->setReadOnly(FBusy);
    // While busy, all six widgets are disabled. Otherwise the lists and refresh button come back,
    // save and erase keep the state set above, and the download button is left to
    // UpdateReadOutControls, called next.
    for (QWidget *w : {static_cast<QWidget *>(ui->btnSaveCode), static_cast<QWidget *>(ui->btnEraseCode),
                       static_cast<QWidget *>(ui->lbSelect), static_cast<QWidget *>(ui->lbCodes),
                       static_cast<QWidget *>(ui->btnRefresh), static_cast<QWidget *>(ui->btnDownloadModule)})
        if (FBusy)
            w->setEnabled(false);
        else if (w != ui->btnSaveCode && w != ui->btnEraseCode && w != ui->btnDownloadModule)
            w->setEnabled(true);
    UpdateReadOutControls();
}

void TMainFormTessaro::UpdateReadOutControls() {
    const bool busUp = dmBusConnection && dmBusConnection->TCPClient.Connected();
    // A disabled main layout, as during a read-out, also keeps the read-out off, even with the bus
    // up.
    const bool usable = busUp && !FBusy && ui->loMain->isEnabled();
    ui->btnDownloadModule->setEnabled(usable);
    ui->mReadOutModule->setEnabled(usable);
    // The tooltip gives a reason only for a missing bus link; when the bus is up but the window is
    // busy, the normal tooltip stays.
    const QString why =
        busUp ? QString() : QStringLiteral("Geen busverbinding: de module kan niet uitgelezen worden");
    ui->btnDownloadModule->setToolTip(
        why.isEmpty() ? QStringLiteral("Lees de gegevens uit de module (Ctrl+U)") : why);
    ui->mReadOutModule->setToolTip(why.isEmpty() ? ui->mReadOutModule->text() : why);
}

void TMainFormTessaro::SaveCode() {
    // Runs before the guard, so even a save that is then refused ends the taking of read-out
    // telegrams.
    StopCollecting();
    // No slot, no save: nothing is checked, stored or sent.
    if (Busy() || SelectedCodeIndex() < 0 || SelectedCodeIndex() >= FCodeItems->Count() ||
        !CurrentModule().IsValid())
        return;
    const QString code = ui->edCode->text();
    const QString name = ui->edCodeName->text();
    // Uniqueness is checked first, then digits, then length: "12a4" gives "Code is ongeldig" and
    // "123" gives "De code is niet volledig".
    if (!CodeIsUnique(code)) {
        Dialogs::ShowMessage(QStringLiteral("Code is ongeldig / bestaat reeds"));
        return;
    }
    if (!IsAllDigits(code)) {
        Dialogs::ShowMessage(QStringLiteral("Code is ongeldig"));
        return;
    }
    if (code.size() != 4) {
        Dialogs::ShowMessage(QStringLiteral("De code is niet volledig"));
        return;
    }
    ChangeSelectedSlot(code, name, false);
}

void TMainFormTessaro::EraseCode() {
    if (Busy() || SelectedCodeIndex() < 0 || SelectedCodeIndex() >= FCodeItems->Count() ||
        !CurrentModule().IsValid())
        return;
    // A free slot has nothing to erase; the question names the slot, and
    // Enter keeps it.
    const int index = SelectedCodeIndex();
    const auto [code, name] = TKeypadRoad::SlotTexts(CurrentModule(), index);
    if (code.isEmpty() && name.isEmpty())
        return;
    // Example: index 2 with the name "Kelder" gives "Code 3 (Kelder)"; with no name, just "Code
    // 3".
    const QString slot = QStringLiteral("Code %1").arg(index + 1) +
                         (name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name));
    if (Dialogs::MessageDlg(slot + u'\r' + QStringLiteral("Deze code wordt verwijderd") + u'\r' +
                                QStringLiteral("Ben je zeker?"),
                            Dialogs::mtWarning, Dialogs::mbYes | Dialogs::mbNo, this,
                            Dialogs::mbNo) != Dialogs::mrYes)
        return;
    // The boxes are emptied before the change and under FSettingCode, so no typing save runs.
    ClearCodeFields();
    ChangeSelectedSlot(QString(), QString(), true);
}

void TMainFormTessaro::ChangeSelectedSlot(const QString &Code, const QString &Name, bool Erase) {
    const int index = SelectedCodeIndex();
    // The one-based number, Code, Name and Erase are captured by value, so the callback reports
    // the change it was asked for.
    const QString number = QString::number(index + 1);
    const TKeypadModule module = CurrentModule();
    // Shown while the server stores it; success is said only once it has.
    ShowProgrammed(QStringLiteral("Code %1 wordt %2")
                       .arg(number, Erase ? QStringLiteral("gewist...") : QStringLiteral("opgeslagen...")),
                   QString(), false);
    ui->lblProgCode->clear();
    ClearBusMonitor();
    // Raising busy after the panel is shown disables the lists, so the selection cannot move until
    // the road answers.
    SetBusy(true);

    TKeypadRoad::TChange change;
    change.Module = module;
    change.Slot = index;
    change.Code = Code;
    change.Name = Name;
    change.Erase = Erase;
    FRoad->ChangeSlot(change, [this, Code, Name, Erase, number](const TKeypadRoad::TChangeResult &Result) {
        using TOutcome = TKeypadRoad::TOutcome;
        // Cleared first, so every outcome frees the controls; a retry below raises it again.
        SetBusy(false);
        const QString done = QStringLiteral("Code ") + number +
                             (Erase ? QStringLiteral(" gewist") : QStringLiteral(" aangepast"));
        const QString notDone = QStringLiteral("Code ") + number +
                                (Erase ? QStringLiteral(" niet gewist") : QStringLiteral(" niet aangepast"));
        const QString freshData = QStringLiteral("Nieuwe gegevens van de server geladen");
        switch (Result.Outcome) {
        case TOutcome::NoSlot:
        case TOutcome::Busy:
            ui->panProgrammed->hide();
            return;
        case TOutcome::Invalid:
            ui->panProgrammed->hide();
            if (Result.FreshData)
                SetCodeNames();
            Dialogs::ShowMessage(Result.Message);
            return;
        // If the user answers yes to a save, the boxes are refilled with the user's own text,
        // because SetCodeNames and ShowSelectedCode just replaced it with the server's. The same
        // change is then sent again, and that try may lead to this question once more.
        case TOutcome::ChangedElsewhere: {
            ui->panProgrammed->hide();
            // The slot as the server holds it now, then the question.
            SetCodeNames();
            ShowSelectedCode();
            const QString question =
                QStringLiteral("Code %1 is intussen gewijzigd door een andere gebruiker.").arg(number) +
                u'\r' + QStringLiteral("De lijst toont nu wat de server bewaart.") + u'\r' +
                (Erase ? QStringLiteral("Wil je deze code toch wissen?")
                       : QStringLiteral("Wil je je wijziging toch opslaan?"));
            if (Dialogs::MessageDlg(question, Dialogs::mtConfirmation, Dialogs::mbYes | Dialogs::mbNo,
                                    this) == Dialogs::mrYes) {
                if (!Erase) {
                    FSettingCode = true;
                    ui->edCode->setText(Code);
                    ui->edCodeName->setText(Name);
                    FSettingCode = false;
                }
                ChangeSelectedSlot(Code, Name, Erase);
            }
            return;
        }
        // Refused keeps the panel with a red text and a warning line and shows the server's
        // message; Failed shows the connection message only for a save.
        case TOutcome::Refused:
            if (Result.FreshData)
                SetCodeNames();
            ShowProgrammed(notDone, QStringLiteral("De server heeft de wijziging niet opgeslagen."), true);
            ui->lblProgCode->clear();
            Dialogs::ShowMessage(Result.Message);
            return;
        case TOutcome::Failed:
            ShowProgrammed(notDone, QString(), true);
            ui->lblProgCode->clear();
            // An erase that fails ends without a message box.
            if (!Erase)
                Dialogs::ShowMessage(QStringLiteral(
                    "De verbinding is niet in orde. De gegevens kunnen niet verstuurd worden"));
            return;
        case TOutcome::Stored:
            break;
        }
        // The window raises its copy of the change counter itself and bumps FPollGeneration, so a
        // poll answer requested before this store is dropped instead of overwriting the new value.
        PYXUpdateNr += 2;
        ++FPollGeneration;
        CodeLog().Send(QStringLiteral("PYXUpdateNr: ") + QString::number(PYXUpdateNr));
        SetCodeNames();
        // An erase shows the now empty slot; after a save, the boxes already hold what was typed.
        if (Erase)
            ShowSelectedCode();
        QString warning;
        if (Result.Waiting)
            warning = Erase ? QStringLiteral("Gewist op de server, maar de module is niet bereikt: "
                                             "er is geen busverbinding.")
                            : QStringLiteral("Opgeslagen op de server, maar de module is niet bereikt: "
                                             "er is geen busverbinding.");
        // When the module was not reached and fresh data were loaded, both texts show, joined by a
        // line break.
        if (Result.FreshData)
            warning = warning.isEmpty() ? freshData : warning + u'\n' + freshData;
        ShowProgrammed(done, warning, false);
        // Example: the name "Voordeur" and the code "1234" show "Voordeur: 1234".
        if (!Erase)
            ui->lblProgCode->setText(Name + QStringLiteral(": ") + Code);
    });
}
