// Editing a code: the checks, the keypad-action rows on the home server, the
// three telegrams to the module and the confirmation panel.
#include "uMainFormTessaro.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "Field.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "TListItemsModel.h"
#include "uOpenDataSets.h"

#include "ui_uMainFormTessaro.h"

#include <QTimer>

namespace {

void writeRow(TClientDataSet *pyx, const QString &ActionID, const QString &DataName) {
    pyx->Edit();
    pyx->FieldByName(QStringLiteral("ActionID"))->SetAsString(ActionID);
    pyx->FieldByName(QStringLiteral("DataName"))->SetAsString(DataName);
    pyx->Post();
}

// A row that the server refused stays in the change log; it is taken back so
// that no later save sends it again.
bool takeBackRefused(TClientDataSet *pyx) {
    if (pyx->ChangeCount() == 0)
        return false;
    pyx->CancelUpdates();
    return true;
}

// The cursor must stand on the row of the slot that is to be written.
void checkRow(TClientDataSet *pyx, int ActionNr) {
    if (pyx->Eof() || pyx->FieldByName(QStringLiteral("ActionNr"))->AsInteger() != ActionNr)
        throw Exception(QStringLiteral("Rij %1 ontbreekt").arg(ActionNr));
}

bool busConnected() {
    return dmBusConnection && dmBusConnection->TCPClient.Connected();
}

} // namespace

bool TMainFormTessaro::IsAllDigits(const QString &Text) {
    for (const QChar c : Text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool TMainFormTessaro::CodeIsUnique(const QString &Code) {
    TClientDataSet *pyx = DataModuleKVS->cdsPYX;
    pyx->SetFiltered(false);
    return NoOtherSlotHolds(Code, [pyx](int ActionNr) {
        return pyx->Locate(QStringLiteral("ActionNr"), ActionNr)
                   ? pyx->FieldByName(QStringLiteral("DataName"))->AsString()
                   : QString();
    });
}

bool TMainFormTessaro::NoOtherSlotHolds(const QString &Code, const std::function<QString(int)> &StoredCode) {
    const int firmware = CurrentFirmware();
    const int step = SlotStep(firmware);
    const int selected = SelectedCodeIndex();
    for (int j = 0; j < SlotCount(firmware); ++j) {
        if (j == selected)
            continue;
        const QString stored = StoredCode(23 + j * step);
        if (!stored.isEmpty() && stored == Code)
            return false;
    }
    return true;
}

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
    if (length == 4 || length == 0)
        SaveCode();
}

void TMainFormTessaro::btnSaveCodeClick() {
    SaveCode();
}

void TMainFormTessaro::btnEraseCodeClick() {
    EraseCode();
}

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

bool TMainFormTessaro::WriteSelectedSlot(const QString &Code, const QString &Name, int CodeByte1,
                                         int CodeByte2) {
    TClientDataSet *pyx = DataModuleKVS->cdsPYX;
    // Each post is applied to the server at once.
    checkRow(pyx, CodeActionNr);
    writeRow(pyx, QStringLiteral("DATAW"), Code);
    bool refused = takeBackRefused(pyx);
    if (!refused) {
        if (dmBusConnection)
            dmBusConnection->SendDataSetDetailACT(CodeByte1, CodeByte2,
                                                  pyx->FieldByName(QStringLiteral("ActionNr"))->AsInteger());
        pyx->Next();
        checkRow(pyx, CodeActionNr + 1);
        writeRow(pyx, QStringLiteral("DATAW"), Name);
        pyx->Prior();
        refused = takeBackRefused(pyx);
    }

    TOpenDataSets::PYXSave(DataModuleKVS->fdqPYX);
    // The save has read the rows back: they are the server's as of now.
    if (refused) {
        const int serverNr = ServerPYXUpdateNr();
        if (serverNr >= 0)
            FRowsUpdateNr = serverNr;
    } else {
        FRowsUpdateNr += 2;
    }
    if (!refused) {
        PYXUpdateNr += 2;
        ++FPollGeneration;
        CodeLog().Send(QStringLiteral("PYXUpdateNr: ") + QString::number(PYXUpdateNr));
    }
    // The save has just read the rows back; only a failed read is repeated.
    if (!pyx->Active())
        TOpenDataSets::PYXOpen();
    return !refused;
}

void TMainFormTessaro::DropUnstoredChanges() {
    TClientDataSet *pyx = DataModuleKVS->cdsPYX;
    if (pyx->Active() && pyx->State() != dsBrowse)
        pyx->Cancel();
    if (pyx->Active() && pyx->ChangeCount() > 0)
        pyx->CancelUpdates();
}

void TMainFormTessaro::SaveCode() {
    ReadItOut = false;
    const QString code = ui->edCode->text();
    const QString name = ui->edCodeName->text();
    const int index = SelectedCodeIndex();
    const QString number = QString::number(index + 1);
    try {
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
        // Another client changed keypad data since the window read its rows:
        // the code must be unique among the server's rows too. The save reads
        // the rows afresh in any case.
        const int serverNr = ServerPYXUpdateNr();
        const bool fresh = serverNr >= 0 && serverNr != FRowsUpdateNr;
        if (fresh && !CodeIsUniqueOnServer(code)) {
            TOpenDataSets::PYXOpen();
            FRowsUpdateNr = serverNr;
            SetCodeNames();
            Dialogs::ShowMessage(QStringLiteral("Code is ongeldig / bestaat reeds"));
            return;
        }
        const QString freshData = QStringLiteral("Nieuwe gegevens van de server geladen");
        const QString done = QStringLiteral("Code ") + number + QStringLiteral(" aangepast");
        ShowProgrammed(done, QString(), false);
        ui->lblProgCode->setText(name + QStringLiteral(": ") + code);
        ClearBusMonitor();

        int codeByte1 = 0;
        int codeByte2 = 0;
        TdmBusConnection::KeypadCodeWord(code, codeByte1, codeByte2);
        SelectCodeRows();
        const bool busUp = busConnected();

        // The rows the save reads back are the server's as of the counter
        // just read.
        if (fresh)
            FRowsUpdateNr = serverNr;
        const bool refused = !WriteSelectedSlot(code, name, codeByte1, codeByte2);
        if (!refused)
            SlotWritten(index, name, false, busUp);
        SetCodeNames();

        if (refused) {
            ShowProgrammed(QStringLiteral("Code ") + number + QStringLiteral(" niet aangepast"),
                           QStringLiteral("De server heeft de wijziging niet opgeslagen."), true);
            ui->lblProgCode->clear();
            dmCStuff->AddLogList(QStringLiteral("Code ") + number +
                                 QStringLiteral(": de server heeft de wijziging niet opgeslagen"));
        } else if (!busUp) {
            const QString notReached =
                QStringLiteral("Opgeslagen op de server, maar de module is niet bereikt: "
                               "er is geen busverbinding.");
            ShowProgrammed(done, fresh ? notReached + u'\n' + freshData : notReached, false);
            dmCStuff->AddLogList(QStringLiteral("Code ") + number +
                                 QStringLiteral(" opgeslagen op de server, de module is niet bereikt"));
        } else if (fresh) {
            ShowProgrammed(done, freshData, false);
        }
    } catch (const std::exception &) {
        // What the server did not take is not kept as if it had been stored.
        DropUnstoredChanges();
        // The rows may not have been read back: the next save checks afresh.
        FRowsUpdateNr = -1;
        // The panel shown before the error must not stand as a success.
        ShowProgrammed(QStringLiteral("Code ") + number + QStringLiteral(" niet aangepast"), QString(), true);
        ui->lblProgCode->clear();
        Dialogs::ShowMessage(
            QStringLiteral("De verbinding is niet in orde. De gegevens kunnen niet verstuurd worden"));
    }
}

void TMainFormTessaro::EraseCode() {
    if (Dialogs::MessageDlg(QStringLiteral("Deze code wordt verwijderd") + u'\r' +
                                QStringLiteral("Ben je zeker?"),
                            Dialogs::mtWarning, Dialogs::mbYes | Dialogs::mbNo, this) != Dialogs::mrYes)
        return;
    const int index = SelectedCodeIndex();
    const QString number = QString::number(index + 1);
    // The slot's name as it was, for the history line.
    const QString name = index >= 0 && index < FCodeItems->Count() ? FCodeItems->At(index).Text : QString();
    try {
        const QString done = QStringLiteral("Code ") + number + QStringLiteral(" gewist");
        ShowProgrammed(done, QString(), false);
        ClearBusMonitor();
        SelectCodeRows();
        ClearCodeFields();
        const bool busUp = busConnected();

        const bool refused = !WriteSelectedSlot(QString(), QString(), 0, 0);
        if (!refused)
            SlotWritten(index, name, true, busUp);
        SetCodeNames();
        ShowSelectedCode();

        if (refused) {
            ShowProgrammed(QStringLiteral("Code ") + number + QStringLiteral(" niet gewist"),
                           QStringLiteral("De server heeft de wijziging niet opgeslagen."), true);
            dmCStuff->AddLogList(QStringLiteral("Code ") + number +
                                 QStringLiteral(": de server heeft het wissen niet opgeslagen"));
        } else if (!busUp) {
            ShowProgrammed(done,
                           QStringLiteral("Gewist op de server, maar de module is niet bereikt: "
                                          "er is geen busverbinding."),
                           false);
            dmCStuff->AddLogList(QStringLiteral("Code ") + number +
                                 QStringLiteral(" gewist op de server, de module is niet bereikt"));
        }
    } catch (const std::exception &) {
        // An erase that fails part-way ends without a message box; what the
        // server did not take is not kept, and the panel does not say "gewist".
        DropUnstoredChanges();
        ShowProgrammed(QStringLiteral("Code ") + number + QStringLiteral(" niet gewist"), QString(), true);
    }
}
