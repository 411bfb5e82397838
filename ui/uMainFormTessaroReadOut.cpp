// Reading a keypad module's code memory back over the bus, and the bus
// monitor line of every incoming telegram.
#include "uMainFormTessaro.h"

#include "ClientDataSet.h"
#include "DSClientClassesQMS.h"
#include "DataMod.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "Field.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "TCodeHistory.h"
#include "TCodeSlotStates.h"
#include "TKeypadCodes.h"
#include "TKeypadRoad.h"
#include "TListItemsModel.h"
#include "TMonitorModel.h"
#include "TessAppIniSettings.h"
#include "TessApplication.h"
#include "uOpenDataSets.h"

#include "ui_uMainFormTessaro.h"

#include <QTimer>

namespace {

constexpr int ReadoutFunction = 9;
// Progress bar value below which a module counts as not answering.
constexpr int AnswerThreshold = 10;
// How often the progress bar follows the telegrams of a read-out.
constexpr int BusyRepaintMs = 50;

// Telegrams whose LSB is a data value, not a sender address.
bool carriesData(int Function) {
    switch (Function) {
    case 4:
    case 6:
    case 7:
    case 9:
    case 10:
    case 12:
    case 14:
        return true;
    default:
        return false;
    }
}

} // namespace

QString TMainFormTessaro::DecodeCodeBytes(int CodeByte1, int CodeByte2) {
    return TKeypadCodes::Decode(CodeByte1, CodeByte2);
}

void TMainFormTessaro::StopCollecting() {
    ReadItOut = false;
    FRoad->ReadOut().Stop();
}

void TMainFormTessaro::mReadOutModuleClick() {
    if (dmBusConnection && dmBusConnection->TCPClient.Connected())
        StartReadOut();
}

void TMainFormTessaro::btnDownloadModuleClick() {
    mReadOutModuleClick();
}

void TMainFormTessaro::StartReadOut() {
    // Without a current module the request would go to whatever module sits
    // at group 0, address 0.
    const TKeypadModule module = CurrentModule();
    if (!module.IsValid() || Busy())
        return;
    // Telegrams handled while the overlay is painted belong to no read-out,
    // not even to an earlier one that never finished.
    StopCollecting();
    ui->Busy->setMaximum(600);
    ui->Busy->setValue(0);
    FBusyCount = 0;
    FBusyShown.start();
    DetectCounter = 0;
    TimerRO->start();

    ClearBusMonitor();
    ClearCodeFields();
    FCodeItems->Clear();
    UpdateCodeControls();

    EnableMain(false);
    ui->panTryToConnect->show();
    ui->panTryToConnect->raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    TOpenDataSets::ReadOutOpen();
    ReadCount = 0;
    DownloadByte = 0;
    DownloadMax = 244;
    ReadItOut = true;
    FRoad->StartReadOut(module);
}

void TMainFormTessaro::TranslateData(quint8 LSB, quint8 MSB) {
    const QTime arrival = Now().time();
    const int function = MSB >> 4;
    const int group = MSB & 15;
    const QStringList &functions = dmCStuff->FunctionList;
    FunctionMon = function < functions.size() ? functions.at(function) : QString();
    AddressMon = LSB;
    GroupMon = group;

    if (carriesData(function)) {
        NameMon = QStringLiteral(" ");
        IDMon = QStringLiteral(" ");
    } else {
        TClientDataSet *incoming = DataModuleKVS->cdsIncoming;
        if (incoming->Active()) {
            incoming->SetFilter(QStringLiteral("Address=%1 and Group=%2").arg(LSB).arg(group));
            incoming->SetFiltered(true);
            if (incoming->RecordCount() > 0) {
                incoming->First();
                NameMon = incoming->FieldByName(QStringLiteral("NAME"))->AsString();
                IDMon = incoming->FieldByName(QStringLiteral("MemberID"))->AsString();
            }
        }
    }
    ui->memMonitor->model()->Append(function, group, LSB, NameMon, arrival.hour(), arrival.minute(),
                                    arrival.second());
    FRoad->TelegramHeard(LSB, MSB);

    if (function != ReadoutFunction || !ReadItOut)
        return;
    // The bar repaints itself (and the overlay under it) at every new value;
    // a burst of telegrams moves it a few times a second instead.
    ++FBusyCount;
    if (FBusyShown.elapsed() >= BusyRepaintMs) {
        ShowBusy();
        FBusyShown.restart();
    }
    const bool complete = FRoad->ReadOut().Take(LSB);
    ReadCount = FRoad->ReadOut().Telegrams();
    if (ReadCount % 2 == 0)
        return;
    DownloadByte = FRoad->ReadOut().Bytes();
    TClientDataSet *readOut = DataModuleKVS->cdsReadOut;
    readOut->Append();
    readOut->FieldByName(QStringLiteral("LSB"))->SetAsInteger(LSB);
    readOut->Post();
    if (complete) {
        ShowBusy();
        ReadItOut = false;
        ProcessReadOut();
    }
}

void TMainFormTessaro::ShowBusy() {
    ui->Busy->setValue(FBusyCount);
}

void TMainFormTessaro::TimerROTimer() {
    ++DetectCounter;
    if (DetectCounter < 3)
        return;
    TimerRO->stop();
    ShowBusy();
    if (ui->Busy->value() < AnswerThreshold) {
        Dialogs::ShowMessage(QStringLiteral("De geselecteerde module antwoordt niet. Kijk instellingen na."));
        HideOverlay();
        // The project's codes are still there: the list shows them again.
        SetCodeNames();
        ShowSelectedCode();
    }
}

void TMainFormTessaro::ProcessReadOut() {
    const TKeypadModule module = FRoad->ReadOut().Module();
    // The overlay stays up while the server stores what the module holds.
    SetBusy(true);
    FRoad->StoreReadOut(module, FRoad->ReadOut().Image(), [this](const TKeypadRoad::TReadOutResult &Result) {
        SetBusy(false);
        TimerRO->stop();
        if (!Result.Stored) {
            // Nothing of it counts: no green panel, no read-out time, and the
            // list shows the project as the server holds it.
            HideOverlay();
            SetCodeNames();
            SelectCodeIndex(0);
            ShowSelectedCode();
            UpdateCodeControls();
            Dialogs::ShowMessage(
                QStringLiteral("Wat de module bevat, kon niet op de server bewaard worden (%1). "
                               "De module wordt bij de volgende start opnieuw uitgelezen.")
                    .arg(Result.Error));
            return;
        }
        EnableMain(true);
        TTessAppIniSettings::SetUpdateTime(Now());
        // The read-out's own rows raised the server's counter: that is no
        // change by another client.
        if (Result.ServerCounter >= 0) {
            PYXUpdateNr = Result.ServerCounter;
            ++FPollGeneration;
        }
        HideOverlay();
        SetCodeNames();
        SelectCodeIndex(0);
        ui->lbCodes->setEnabled(true);
        ShowSelectedCode();
        UpdateCodeControls();
        ShowModuleDetails();
        QString report = QStringLiteral("%1 codes gecontroleerd, %2 anders in de module")
                             .arg(Result.Checked)
                             .arg(Result.Differing);
        ShowProgrammed(
            report,
            Result.Waiting > 0
                ? QStringLiteral("%1 daarvan wacht(en) op de bus en wordt dan verstuurd.").arg(Result.Waiting)
                : QString(),
            false);
        ui->lblProgCode->clear();
        // Changes that waited for the bus, of this module too.
        QTimer::singleShot(0, this, &TMainFormTessaro::SendWaitingSlots);
    });
}

// --- bus monitor view ---------------------------------------------------------

void TMainFormTessaro::ClearBusMonitor() {
    ui->memMonitor->model()->Clear();
}

void TMainFormTessaro::btnEraseBusMonClick() {
    ClearBusMonitor();
}

void TMainFormTessaro::mShowBusmonitorClick() {
    const bool shown = ui->mShowBusmonitor->isChecked();
    ui->splMonitor->setVisible(shown);
    ui->loMonitor->setVisible(shown);
}

void TMainFormTessaro::btnShowBusMonitorClick() {
    ui->mShowBusmonitor->setChecked(!ui->mShowBusmonitor->isChecked());
    mShowBusmonitorClick();
}

void TMainFormTessaro::loMonitorClick() {
    mShowBusmonitorClick();
}
