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
#include "TListItemsModel.h"
#include "TMonitorModel.h"
#include "TessAppIniSettings.h"
#include "TessApplication.h"
#include "uOpenDataSets.h"

#include "ui_uMainFormTessaro.h"

#include <QTimer>

namespace {

constexpr int ReadoutFunction = 9;
constexpr int ReadoutRequest = 17;
// First byte of the code blocks in a module's memory image.
constexpr int FirstCodeByte = 46;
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

// While the rows of a read-out are written, each post is not applied on its
// own: the save that follows applies them together in one request.
class TMainFormTessaro::BulkWrite {
public:
    explicit BulkWrite(TClientDataSet *DataSet)
        : FDataSet(DataSet)
        , FAfterPost(DataSet->AfterPost) {
        FDataSet->AfterPost = nullptr;
    }
    ~BulkWrite() { FDataSet->AfterPost = FAfterPost; }
    BulkWrite(const BulkWrite &) = delete;
    BulkWrite &operator=(const BulkWrite &) = delete;

private:
    TClientDataSet *FDataSet;
    TClientDataSet::TDataSetNotifyEvent FAfterPost;
};

QString TMainFormTessaro::DecodeCodeBytes(int CodeByte1, int CodeByte2) {
    const auto digit = [](int nibble) {
        return nibble == 11 ? QStringLiteral("0") : QString::number(nibble);
    };
    return digit(CodeByte1 & 15) + digit((CodeByte1 >> 4) & 15) + digit(CodeByte2 & 15) +
           digit((CodeByte2 >> 4) & 15);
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
    if (!HasCurrentModule())
        return;
    // Telegrams handled while the overlay is painted belong to no read-out,
    // not even to an earlier one that never finished.
    ReadItOut = false;
    ui->Busy->setMaximum(600);
    ui->Busy->setValue(0);
    FBusyCount = 0;
    FBusyShown.start();
    DetectCounter = 0;
    TimerRO->start();

    ClearBusMonitor();
    ClearCodeFields();
    FCodeItems->Clear();

    EnableMain(false);
    ui->panTryToConnect->show();
    ui->panTryToConnect->raise();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    TOpenDataSets::ReadOutOpen();
    ReadCount = 0;
    DownloadByte = 0;
    DownloadMax = 244;
    FReadOutBytes.clear();
    ReadItOut = true;
    dmBusConnection->SendDS(ReadoutRequest, true, 0);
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

    if (function != ReadoutFunction || !ReadItOut)
        return;
    // The bar repaints itself (and the overlay under it) at every new value;
    // a burst of telegrams moves it a few times a second instead.
    ++FBusyCount;
    if (FBusyShown.elapsed() >= BusyRepaintMs) {
        ShowBusy();
        FBusyShown.restart();
    }
    ++ReadCount;
    if (ReadCount % 2 == 0)
        return;
    ++DownloadByte;
    TClientDataSet *readOut = DataModuleKVS->cdsReadOut;
    readOut->Append();
    readOut->FieldByName(QStringLiteral("LSB"))->SetAsInteger(LSB);
    readOut->Post();
    FReadOutBytes.append(char(LSB));
    if (DownloadByte == DownloadMax + 1) {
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
    }
}

bool TMainFormTessaro::KeypadActionsCurrent() {
    TClientDataSet *pyx = DataModuleKVS->cdsPYX;
    if (!pyx->Active() || pyx->ChangeCount() > 0)
        return false;
    try {
        TServerMethodsQMSClient proxy(DataModuleKVS->sqlQMS->DBXConnection());
        return proxy.GetPYXUpdateNr() == PYXUpdateNr;
    } catch (const std::exception &E) {
        CodeLog().Send(QStringLiteral("Fout bij ophalen PYXUpdateNr: ") + exceptionMessage(E));
        return false;
    }
}

void TMainFormTessaro::ProcessReadOut() {
    try {
        const int firmware = CurrentFirmware();
        const int slots = SlotCount(firmware);
        const int step = SlotStep(firmware);
        const int block = firmware >= 42 ? 4 : 6;

        // The rows are read afresh unless the server's change counter shows
        // that the ones loaded are still the server's.
        if (!KeypadActionsCurrent())
            TOpenDataSets::PYXOpen();
        TClientDataSet *pyx = DataModuleKVS->cdsPYX;
        DataModuleKVS->SelDataSet = pyx;
        pyx->SetFiltered(false);
        TField *actionNr = pyx->FieldByName(QStringLiteral("ActionNr"));
        TField *actionId = pyx->FieldByName(QStringLiteral("ActionID"));
        TField *dataName = pyx->FieldByName(QStringLiteral("DataName"));

        // Each slot's rows are found by their ActionNr, so a module whose rows
        // are not numbered one after the other still gets every code in its
        // own slot.
        QHash<int, QVariant> rows;
        for (pyx->First(); !pyx->Eof(); pyx->Next())
            if (!rows.contains(actionNr->AsInteger()))
                rows.insert(actionNr->AsInteger(), pyx->Bookmark());
        // What the read-out found per slot, by its code row; taken up once
        // the rows are stored.
        QList<QPair<int, TCodeSlotStates::TState>> found;
        int checked = 0;
        QStringList differing;
        const auto setRow = [&](const QString &id, const QString &name) {
            if (actionId->AsString() == id && dataName->AsString() == name)
                return;
            pyx->Edit();
            actionId->SetAsString(id);
            dataName->SetAsString(name);
            pyx->Post();
        };
        {
            const BulkWrite bulk(pyx);
            for (int k = 1; k <= slots; ++k) {
                const int j = k - 1;
                const int at = FirstCodeByte + j * block;
                const int codeByte1 = quint8(FReadOutBytes.at(at));
                const int codeByte2 = quint8(FReadOutBytes.at(at + 1));
                const int codeRow = 23 + j * step;
                const auto code = rows.constFind(codeRow);
                const auto name = rows.constFind(codeRow + 1);
                if (code == rows.constEnd() || name == rows.constEnd()) {
                    dmCStuff->AddLogList(QStringLiteral("Uitlezen: code %1 overgeslagen, rij %2 ontbreekt")
                                             .arg(k)
                                             .arg(code == rows.constEnd() ? codeRow : codeRow + 1));
                    continue;
                }
                const bool free = codeByte1 == 0 || codeByte2 == 221;
                const QString moduleCode = free ? QString() : DecodeCodeBytes(codeByte1, codeByte2);
                pyx->GotoBookmark(name.value());
                const QString projectName = dataName->AsString();
                pyx->GotoBookmark(code.value());
                const QString projectCode = dataName->AsString();
                ++checked;
                if (moduleCode == projectCode) {
                    found.append({codeRow, free ? TCodeSlotStates::None : TCodeSlotStates::InModule});
                } else {
                    found.append({codeRow, free ? TCodeSlotStates::None : TCodeSlotStates::Different});
                    differing << (projectName.isEmpty()
                                      ? QStringLiteral("Uitlezen: code %1 anders in de module").arg(k)
                                      : QStringLiteral("Uitlezen: code %1 (%2) anders in de module")
                                            .arg(k)
                                            .arg(projectName));
                }
                if (free)
                    setRow(QString(), QString());
                else
                    setRow(QStringLiteral("DATAW"), DecodeCodeBytes(codeByte1, codeByte2));
                pyx->GotoBookmark(name.value());
                if (free)
                    setRow(QString(), QString());
                else if (dataName->AsString().isEmpty())
                    setRow(QStringLiteral("DATAW"), QStringLiteral("Code") + QString::number(k));
            }
        }

        EnableMain(true);
        TTessAppIniSettings::SetUpdateTime(Now());
        RecolourCodeDetails(true);
        // The rows were read afresh above. When the module holds what they
        // hold there is nothing to apply, and the save's re-read would fetch
        // every keypad's rows once more for nothing.
        if (pyx->ChangeCount() > 0)
            TOpenDataSets::PYXSave(DataModuleKVS->fdqPYX);
        if (!pyx->Active())
            TOpenDataSets::PYXOpen();
        // The read-out's own rows raised the server's counter: that is no
        // change by another client.
        try {
            TServerMethodsQMSClient proxy(DataModuleKVS->sqlQMS->DBXConnection());
            PYXUpdateNr = proxy.GetPYXUpdateNr();
            FRowsUpdateNr = PYXUpdateNr;
            ++FPollGeneration;
        } catch (const std::exception &E) {
            CodeLog().Send(QStringLiteral("Fout bij ophalen PYXUpdateNr: ") + exceptionMessage(E));
        }

        const QString member = CurrentMemberID();
        const QDate today = Now().date();
        for (const auto &[row, state] : found)
            FSlotStates->Set(member, row, state, today);
        SaveSlotStates();
        for (const QString &line : differing)
            dmCStuff->AddLogList(line);
        AddHistory(0, QString(), TCodeHistory::ModuleReadOut());

        HideOverlay();
        TimerRO->stop();
        SetCodeNames();
        SelectCodeIndex(0);
        ui->lbCodes->setEnabled(true);
        ShowSelectedCode();
        ShowProgrammed(QStringLiteral("%1 codes gecontroleerd, %2 anders in de module")
                           .arg(checked)
                           .arg(differing.size()),
                       QString(), false);
        ui->lblProgCode->clear();
        // Changes of other modules that waited for the bus.
        QTimer::singleShot(0, this, &TMainFormTessaro::SendWaitingSlots);
    } catch (const std::exception &E) {
        // Shown once; the overlay stays until the user clicks its picture.
        TessApplication::HandleException(E);
    }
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
