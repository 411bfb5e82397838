// People on every keypad (the person window), reading out every keypad of
// the project (the check and its report) and the codes that end: the menu
// items, the code panel's button and the end-day timer, made in code beside
// the window's own components. The runs themselves go along the keypad road.
#include "uMainFormTessaro.h"
#include "ui_uMainFormTessaro.h"

#include "DataMod.h"
#include "DataSnapConnection.h"
#include "Dialogs.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "TCodeEndDates.h"
#include "TKeypadCheckAll.h"
#include "TKeypadPersonCodes.h"
#include "TKeypadReadOut.h"
#include "TKeypadRoad.h"
#include "TListItemsModel.h"
#include "TessAppIniSettings.h"
#include "uCheckReportForm.h"
#include "uPersonsForm.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

// What the window keeps for the people, the check of every keypad and the
// end days; a child of the window.
class TPersonParts : public QObject {
public:
    TPersonParts(TKeypadRoad &Road, QObject *parent)
        : QObject(parent)
        , Codes(new TKeypadPersonCodes(Road, this))
        , Check(new TKeypadCheckAll(Road, this))
        , timerCodeEnds(new QTimer(this)) {}

    QAction *mPersons = nullptr;
    QAction *mCheckAllKeypads = nullptr;
    QPushButton *btnOtherKeypads = nullptr;
    TKeypadPersonCodes *Codes;
    TKeypadCheckAll *Check;
    TCodeEndDates Ends;
    QString EndsError;
    QTimer *timerCodeEnds;
    // The people whose end day has come and who are still to be erased.
    QStringList EndsDue;
    bool EndsRetry = false;
    // The overlay's own text, back after the check.
    QString OverlayText;
    QElapsedTimer BarShown;
};

namespace {

constexpr int CodeEndsCheckMs = 60000;
// An end day that has come waits this long for the window to be free.
constexpr int CodeEndsRetryMs = 1000;
// How often the progress bar follows a keypad's read-out.
constexpr int BarRepaintMs = 50;

bool busConnected() {
    return dmBusConnection && dmBusConnection->TCPClient.Connected();
}

bool projectOpen() {
    return DataModuleKVS && DataModuleKVS->sqlQMS->Connected() && DataModuleKVS->cdsPYX->Active();
}

// The end days of the project the window shows; an unreadable file is
// reported once and left alone.
void loadEndDates(TPersonParts &Parts) {
    const QString file = TCodeEndDates::FileNameFor(dmTheLocations->ProjDir, TTessAppIniSettings::ServerIP(),
                                                    TTessAppIniSettings::ServerTCP());
    if (file == Parts.Ends.FileName())
        return;
    QString error;
    if (Parts.Ends.Load(file, &error)) {
        Parts.EndsError.clear();
        return;
    }
    if (error != Parts.EndsError && dmCStuff)
        dmCStuff->AddLogList(QStringLiteral("De einddata van de codes kunnen niet gelezen worden: ") + error);
    Parts.EndsError = error;
}

} // namespace

void TMainFormTessaro::CreatePersonComponents() {
    FPersonParts = new TPersonParts(*FRoad, this);
    FPersonParts->setObjectName(QStringLiteral("PersonParts"));
    TPersonParts &p = *FPersonParts;

    p.mPersons = new QAction(QStringLiteral("Personen"), this);
    p.mPersons->setObjectName(QStringLiteral("mPersons"));
    p.mPersons->setToolTip(QStringLiteral("Wie op welke klavieren een code heeft"));
    ui->MenuItem6->addAction(p.mPersons);
    p.mCheckAllKeypads = new QAction(QStringLiteral("Alle klavieren uitlezen"), this);
    p.mCheckAllKeypads->setObjectName(QStringLiteral("mCheckAllKeypads"));
    p.mCheckAllKeypads->setToolTip(QStringLiteral("Lees elk klavier van het project uit via de bus"));
    // Right below "Module uitlezen via de bus".
    const QList<QAction *> fileItems = ui->mFile->actions();
    const qsizetype readOut = fileItems.indexOf(ui->mReadOutModule);
    ui->mFile->insertAction(readOut >= 0 ? fileItems.value(readOut + 1) : nullptr, p.mCheckAllKeypads);
    // Like the read-out of one module: only with a bus link and nothing under way.
    connect(ui->mFile, &QMenu::aboutToShow, this, [this] {
        FPersonParts->mCheckAllKeypads->setEnabled(busConnected() && !Busy() && ui->loMain->isEnabled());
    });

    p.btnOtherKeypads = new QPushButton(QStringLiteral("Ook op andere klavieren\u2026"), ui->rectCodeDetails);
    p.btnOtherKeypads->setObjectName(QStringLiteral("btnOtherKeypads"));
    p.btnOtherKeypads->setToolTip(QStringLiteral("Geef deze persoon dezelfde code op andere klavieren"));
    ui->rectCodeDetailsLayout->addWidget(p.btnOtherKeypads);
    // Only for a code with a name.
    const auto otherKeypadsUsable = [this] {
        FPersonParts->btnOtherKeypads->setEnabled(!ui->edCodeName->text().trimmed().isEmpty() &&
                                                  ui->edCode->text().size() == 4);
    };
    connect(ui->edCode, &QLineEdit::textChanged, this, otherKeypadsUsable);
    connect(ui->edCodeName, &QLineEdit::textChanged, this, otherKeypadsUsable);
    otherKeypadsUsable();

    connect(p.mPersons, &QAction::triggered, this, &TMainFormTessaro::mPersonsClick);
    connect(p.mCheckAllKeypads, &QAction::triggered, this, &TMainFormTessaro::mCheckAllKeypadsClick);
    connect(p.btnOtherKeypads, &QPushButton::clicked, this, &TMainFormTessaro::btnOtherKeypadsClick);

    // Every change the server stored moved its counter by two: the window's own.
    p.Codes->Stored = [this](const TKeypadRoad::TChangeResult &) {
        PYXUpdateNr += 2;
        ++FPollGeneration;
    };

    TKeypadCheckAll &check = *p.Check;
    check.Asking = [this](int Number, int Count, const TKeypadModule &Module) {
        ui->lblTryToConnect->setText(QStringLiteral("Klavier %1 van %2\n%3 (%4)")
                                         .arg(Number)
                                         .arg(Count)
                                         .arg(Module.Name, Module.BusAddress()));
        ui->Busy->setValue(0);
        FPersonParts->BarShown.start();
    };
    check.Progress = [this](int Telegrams) {
        if (FPersonParts->BarShown.elapsed() < BarRepaintMs)
            return;
        ui->Busy->setValue(Telegrams);
        FPersonParts->BarShown.restart();
    };
    check.KeypadDone = [this](const TKeypadCheckAll::TKeypadResult &, int ServerCounter) {
        // The read-out's own rows raised the server's counter.
        if (ServerCounter >= 0) {
            PYXUpdateNr = ServerCounter;
            ++FPollGeneration;
        }
    };
    check.Done = [this](const QList<TKeypadCheckAll::TKeypadResult> &Results) {
        TPersonParts &parts = *FPersonParts;
        ui->lblTryToConnect->setText(parts.OverlayText);
        ui->Busy->setMaximum(600);
        SetBusy(false);
        HideOverlay();
        if (FClosing)
            return;
        SetCodeNames();
        ShowSelectedCode();
        UpdateCodeControls();
        // The selected module was read out and stored: today's read-out is done.
        const QString current = CurrentModule().MemberID;
        for (const TKeypadCheckAll::TKeypadResult &r : Results)
            if (r.Module.MemberID == current && r.Outcome == TKeypadCheckAll::TOutcome::Checked) {
                TTessAppIniSettings::SetUpdateTime(Now());
                RecolourCodeDetails(true);
            }
        TCheckReportForm::Open(
            Results, Now(), [this] { return Now(); }, this);
        if (TPersonsForm *persons = TPersonsForm::Current())
            persons->Reload();
        // Changes that waited for the bus go out now.
        QTimer::singleShot(0, this, &TMainFormTessaro::SendWaitingSlots);
    };
    // A click on the overlay stops the check after the keypad under way.
    connect(ui->imgPanTryToConnect, &QPushButton::clicked, this, [this] {
        if (FPersonParts->Check->Running())
            FPersonParts->Check->Stop();
    });

    // The end days: at start and every minute.
    p.timerCodeEnds->setObjectName(QStringLiteral("timerCodeEnds"));
    p.timerCodeEnds->setInterval(CodeEndsCheckMs);
    connect(p.timerCodeEnds, &QTimer::timeout, this, &TMainFormTessaro::EraseEndedCodes);
    p.timerCodeEnds->start();
    QTimer::singleShot(0, this, &TMainFormTessaro::EraseEndedCodes);
}

void TMainFormTessaro::mPersonsClick() {
    TPersonParts &p = *FPersonParts;
    loadEndDates(p);
    TPersonsForm::TLinks links;
    links.Road = FRoad;
    links.Codes = p.Codes;
    links.Ends = &p.Ends;
    links.Clock = [this] { return Now(); };
    links.Blocked = [this]() -> QString {
        if (!projectOpen())
            return QStringLiteral(
                "Er is geen verbinding met de server: de codes kunnen niet gewijzigd worden.");
        if (ReadItOut || FPersonParts->Check->Running())
            return QStringLiteral("Er worden klavieren uitgelezen. Probeer het daarna opnieuw.");
        if (Busy())
            return QStringLiteral("Er loopt al een wijziging. Probeer het zo meteen opnieuw.");
        return {};
    };
    links.Working = [this](bool Working) {
        SetBusy(Working);
        if (Working || FClosing)
            return;
        SetCodeNames();
        ShowSelectedCode();
        UpdateCodeControls();
    };
    // Not modal: the window goes on working beside it.
    TPersonsForm::Open(links, this);
}

void TMainFormTessaro::btnOtherKeypadsClick() {
    const QString name = ui->edCodeName->text().trimmed();
    const QString code = ui->edCode->text();
    if (name.isEmpty() || code.size() != 4)
        return;
    mPersonsClick();
    if (TPersonsForm *form = TPersonsForm::Current())
        form->Prepare(name, code);
}

void TMainFormTessaro::mCheckAllKeypadsClick() {
    TPersonParts &p = *FPersonParts;
    if (p.Check->Running())
        return;
    if (!busConnected()) {
        Dialogs::ShowMessage(
            QStringLiteral("Er is geen busverbinding: de klavieren kunnen niet uitgelezen worden"));
        return;
    }
    if (Busy() || ReadItOut || p.Codes->Running()) {
        Dialogs::ShowMessage(
            QStringLiteral("Er loopt al een wijziging of uitlezing. Probeer het zo meteen opnieuw."));
        return;
    }
    const QList<TKeypadModule> keypads = TKeypadModule::ProjectKeypads();
    if (keypads.isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Het project heeft geen klavieren."));
        return;
    }
    StopCollecting();
    TimerRO->stop();
    p.OverlayText = ui->lblTryToConnect->text();
    ui->Busy->setMaximum(TKeypadLayout::ImageSize * 2 - 1);
    ui->Busy->setValue(0);
    ClearBusMonitor();
    ClearCodeFields();
    FCodeItems->Clear();
    EnableMain(false);
    SetBusy(true);
    ui->panTryToConnect->show();
    ui->panTryToConnect->raise();
    p.Check->Start(keypads);
}

void TMainFormTessaro::EraseEndedCodes() {
    TPersonParts &p = *FPersonParts;
    if (FClosing || !projectOpen())
        return;
    loadEndDates(p);
    if (p.EndsDue.isEmpty())
        for (const TCodeEndDates::TEntry &e : p.Ends.Due(Now().date()))
            p.EndsDue << e.Name;
    if (p.EndsDue.isEmpty())
        return;
    // A change, a read-out or a check under way goes first.
    if (Busy() || ReadItOut || FRoad->ReadOut().Active() || p.Codes->Running() || p.Check->Running()) {
        if (!p.EndsRetry) {
            p.EndsRetry = true;
            QTimer::singleShot(CodeEndsRetryMs, this, [this] {
                FPersonParts->EndsRetry = false;
                EraseEndedCodes();
            });
        }
        return;
    }
    const QString name = p.EndsDue.takeFirst();
    SetBusy(true);
    p.Codes->Erase(
        name, TKeypadModule::ProjectKeypads(), QStringLiteral("verlopen"),
        [this, name](const QList<TKeypadPersonCodes::TKeypadResult> &Results) {
            TPersonParts &parts = *FPersonParts;
            SetBusy(false);
            if (FClosing)
                return;
            SetCodeNames();
            ShowSelectedCode();
            UpdateCodeControls();
            const bool refused = std::any_of(Results.cbegin(), Results.cend(), [](const auto &r) {
                return r.Kind == TKeypadPersonCodes::TKind::Refused;
            });
            if (refused) {
                // Tried again at the next minute.
                dmCStuff->AddLogList(
                    QStringLiteral("De codes van %1 zijn verlopen maar niet overal gewist").arg(name));
            } else {
                dmCStuff->AddLogList(
                    QStringLiteral("De codes van %1 zijn verlopen en op %2 %3 gewist")
                        .arg(name)
                        .arg(Results.size())
                        .arg(Results.size() == 1 ? QStringLiteral("klavier") : QStringLiteral("klavieren")));
                parts.Ends.Set(name, QDate());
                QString error;
                if (!parts.Ends.Save(&error))
                    dmCStuff->AddLogList(QStringLiteral("De einddata zijn niet bewaard: ") + error);
            }
            if (TPersonsForm *persons = TPersonsForm::Current())
                persons->Reload();
            if (!parts.EndsDue.isEmpty())
                QTimer::singleShot(0, this, &TMainFormTessaro::EraseEndedCodes);
        });
}
