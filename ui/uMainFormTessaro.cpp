// Life cycle of the main window, the server session, the timers and the
// connection and update indicators.
#include "uMainFormTessaro.h"

#include "ClientDataSet.h"
#include "ConnectTimeout.h"
#include "DBXError.h"
#include "DSClientClassesQMS.h"
#include "DataMod.h"
#include "DiagnosticLogger.h"
#include "Dialogs.h"
#include "Exception.h"
#include "ImplementationSettings.h"
#include "KVC_BusConnection.h"
#include "KVC_CStuff.h"
#include "KVC_TheLocations.h"
#include "KVD_DSConnection.h"
#include "SocketError.h"
#include "TCodeSlotStates.h"
#include "TKeypadCodes.h"
#include "TKeypadRoad.h"
#include "TListItemDelegate.h"
#include "TListItemsModel.h"
#include "TMonitorModel.h"
#include "TPYXUpdatePoller.h"
#include "TWindowPlacement.h"
#include "TessAppIniSettings.h"
#include "TessApplication.h"
#include "uCheck4Updates.h"
#include "uConfigTess.h"
#include "uOpenDataSets.h"
#include "uSplashScreen.h"

#include "ui_uMainFormTessaro.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

TMainFormTessaro *MainFormTessaro = nullptr;

// The window's pictures live in this static library's resources, which the
// linker keeps only when they are referred to.
static void InitResources() {
    Q_INIT_RESOURCE(ui);
}

std::function<void(TMainFormTessaro *)> TMainFormTessaro::SettingsDialog;
bool TMainFormTessaro::EndProcessOnClose = true;
int TMainFormTessaro::ConnectWaitMs = 6000;
int TMainFormTessaro::ServerRetryBaseMs = 1000;
std::function<QDateTime()> TMainFormTessaro::Clock;

TMainFormTessaro::TMainFormTessaro(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainFormTessaro>()) {
    InitResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("MainFormTessaro"));
    MainFormTessaro = this;
    CreateComponents();
    ConnectHandlers();
    if (SplashScreen)
        SplashScreen->SetMainForm(this);
    FormCreate();
}

TMainFormTessaro::~TMainFormTessaro() {
    DetachBus();
    FPoller.reset();
    if (MainFormTessaro == this)
        MainFormTessaro = nullptr;
}

QDateTime TMainFormTessaro::Now() const {
    return Clock ? Clock() : QDateTime::currentDateTime();
}

void TMainFormTessaro::CreateComponents() {
    // Pictures: the module photographs are also the bitmaps of the module
    // list items, the key that of every code list item.
    ui->imgLogo->setPixmap(QPixmap(QStringLiteral(":/ui/logo.png")));
    ui->imgProgrammedLogo->setPixmap(QPixmap(QStringLiteral(":/ui/logo.png")));
    ui->imgConnected->setPixmap(QPixmap(QStringLiteral(":/ui/connected.png")));
    ui->imgDisconnected->setPixmap(QPixmap(QStringLiteral(":/ui/disconnected.png")));
    ui->imgUpdateOK->setPixmap(QPixmap(QStringLiteral(":/ui/update-ok.png")));
    ui->imgUpdateNOK->setPixmap(QPixmap(QStringLiteral(":/ui/update-nok.png")));
    ui->imgPyx->setPixmap(QPixmap(QStringLiteral(":/ui/module-pyx.png")));
    ui->imgWOJ->setPixmap(QPixmap(QStringLiteral(":/ui/module-woj.png")));
    ui->imgKey->setPixmap(QPixmap(QStringLiteral(":/ui/key.png")));
    ui->btnEraseBusMon->setIcon(QIcon(QStringLiteral(":/ui/wiper.png")));
    ui->btnRefresh->setIcon(QIcon(QStringLiteral(":/ui/refresh.png")));
    ui->btnDownloadModule->setIcon(QIcon(QStringLiteral(":/ui/readout.png")));
    ui->btnShowBusMonitor->setIcon(QIcon(QStringLiteral(":/ui/monitor.png")));
    ui->btnAnyDesk->setIcon(QIcon(QStringLiteral(":/ui/anydesk.png")));
    ui->imgPanTryToConnect->setIcon(QIcon(QStringLiteral(":/ui/overlay.png")));
    setWindowIcon(QIcon(QStringLiteral(":/ui/app-icon.png")));
    // Dialogs and message boxes carry the same picture.
    QApplication::setWindowIcon(windowIcon());
    // The red circle shows through to the button below it.
    ui->ciPYXUpdate->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->ciPYXUpdate->raise();

    // The name row keeps at most this many characters.
    ui->edCodeName->setMaxLength(TKeypadCodes::MaxNameLength);
    // The code box reveals its text while the eye is held down.
    QAction *reveal = ui->edCode->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                            QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("edCodeReveal"));
    for (QWidget *w : ui->edCode->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        w->installEventFilter(this);

    FModuleItems = new TListItemsModel(this);
    FModuleItems->setObjectName(QStringLiteral("lbSelectItems"));
    ui->lbSelect->setModel(FModuleItems);
    ui->lbSelect->setItemDelegate(new TListItemDelegate(60, 14, ui->lbSelect));
    ui->lbSelect->setSelectionMode(QAbstractItemView::SingleSelection);

    FCodeItems = new TListItemsModel(this);
    FCodeItems->setObjectName(QStringLiteral("lbCodesItems"));
    ui->lbCodes->setModel(FCodeItems);
    ui->lbCodes->setItemDelegate(new TListItemDelegate(20, 14, ui->lbCodes));
    ui->lbCodes->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *monitor = new TMonitorModel(this);
    monitor->setObjectName(QStringLiteral("memMonitorLines"));
    if (dmCStuff)
        monitor->SetFunctionNames(dmCStuff->FunctionList);
    ui->memMonitor->setModel(monitor);
    ui->memMonitor->setItemHeight(17);
    ui->splMonitor->setTarget(ui->loMonitor);
    ui->splMonitor->setMinimumTargetWidth(20);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    mOnly1Module = PopupMenu1->addAction(QStringLiteral("Enkel geselecteerde module gebruiken"));
    mOnly1Module->setObjectName(QStringLiteral("mOnly1Module"));

    timerNow = new QTimer(this);
    timerNow->setObjectName(QStringLiteral("timerNow"));
    timerNow->setInterval(1000);
    timerProgrammed = new QTimer(this);
    timerProgrammed->setObjectName(QStringLiteral("timerProgrammed"));
    timerProgrammed->setInterval(4000);
    TimerRO = new QTimer(this);
    TimerRO->setObjectName(QStringLiteral("TimerRO"));
    TimerRO->setInterval(1000);
    timerReconnect = new QTimer(this);
    timerReconnect->setObjectName(QStringLiteral("timerReconnect"));
    timerReconnect->setSingleShot(true);
    FRoad = new TKeypadRoad(this);
    FRoad->setObjectName(QStringLiteral("KeypadRoad"));
    FRoad->Clock = [this] { return Now(); };
    FRoad->StatesChanged = [this] {
        // The list is empty while a read-out collects.
        if (!ReadItOut)
            SetCodeNames();
    };

    FPoller = std::make_unique<TPYXUpdatePoller>(
        [this](bool Ok, int Value, const QString &Error) { PollResult(Ok, Value, Error); });

    ui->loMonitor->installEventFilter(this);
    CreatePersonComponents();
}

void TMainFormTessaro::ConnectHandlers() {
    connect(ui->mSettings, &QAction::triggered, this, &TMainFormTessaro::mSettingsClick);
    connect(ui->MenuItem3, &QAction::triggered, this, &TMainFormTessaro::MenuItem3Click);
    connect(ui->mReadOutModule, &QAction::triggered, this, &TMainFormTessaro::mReadOutModuleClick);
    connect(ui->mClose, &QAction::triggered, this, &TMainFormTessaro::mCloseClick);
    connect(ui->mShowBusmonitor, &QAction::triggered, this, &TMainFormTessaro::mShowBusmonitorClick);
    connect(ui->mHistory, &QAction::triggered, this, &TMainFormTessaro::mHistoryClick);
    connect(mOnly1Module, &QAction::triggered, this, &TMainFormTessaro::mOnly1ModuleClick);
    connect(ui->mAbout, &QAction::triggered, this, &TMainFormTessaro::mAboutClick);
    connect(ui->mAnyDesk, &QAction::triggered, this, &TMainFormTessaro::mAnyDeskClick);
    connect(ui->mHelpme, &QAction::triggered, this, &TMainFormTessaro::mHelpmeClick);
    connect(ui->btnAnyDesk, &QPushButton::clicked, this, &TMainFormTessaro::btnAnyDeskClick);
    connect(ui->btnPrint, &QPushButton::clicked, this, &TMainFormTessaro::btnPrintClick);

    connect(ui->lbSelect->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!FBuildingLists)
            lbSelectChange();
    });
    connect(ui->lbCodes->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!FBuildingLists)
            lbCodesChange();
    });
    connect(ui->lbSelect, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ShowPopupMenu(ui->lbSelect, pos); });
    connect(ui->imgLogo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ShowPopupMenu(ui->imgLogo, pos); });
    connect(ui->panProgrammed, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ShowPopupMenu(ui->panProgrammed, pos); });

    connect(ui->edCode, &QLineEdit::textEdited, this, &TMainFormTessaro::Edit2Typing);
    connect(ui->btnSaveCode, &QPushButton::clicked, this, &TMainFormTessaro::btnSaveCodeClick);
    connect(ui->btnEraseCode, &QPushButton::clicked, this, &TMainFormTessaro::btnEraseCodeClick);
    connect(ui->btnRefresh, &QPushButton::clicked, this, &TMainFormTessaro::btnRefreshClick);
    connect(ui->btnDownloadModule, &QPushButton::clicked, this, &TMainFormTessaro::btnDownloadModuleClick);
    connect(ui->btnShowBusMonitor, &QPushButton::clicked, this, &TMainFormTessaro::btnShowBusMonitorClick);
    connect(ui->btnEraseBusMon, &QPushButton::clicked, this, &TMainFormTessaro::btnEraseBusMonClick);
    connect(ui->imgPanTryToConnect, &QPushButton::clicked, this, &TMainFormTessaro::imgPanTryToConnectClick);

    connect(timerNow, &QTimer::timeout, this, &TMainFormTessaro::timerNowTimer);
    connect(timerProgrammed, &QTimer::timeout, this, &TMainFormTessaro::timerProgrammedTimer);
    connect(TimerRO, &QTimer::timeout, this, &TMainFormTessaro::TimerROTimer);
    connect(timerReconnect, &QTimer::timeout, this, &TMainFormTessaro::ReconnectNow);
}

void TMainFormTessaro::ShowPopupMenu(QWidget *Source, const QPoint &Pos) {
    PopupMenu1->popup(Source->mapToGlobal(Pos));
}

// --- life cycle -------------------------------------------------------------

void TMainFormTessaro::FormCreate() {
    ui->ciPYXUpdate->hide();
    ui->imgWOJ->hide();
    ui->imgKey->hide();
    ui->imgUpdateNOK->hide();
    ui->imgUpdateOK->hide();
    ui->splMonitor->hide();
    ui->loMonitor->hide();
    ui->panTryToConnect->hide();
    ui->panProgrammed->hide();
    ui->lblProgWarning->hide();
    RecolourCodeDetails(false);
    PlaceOverlays();

    move(0, 0);
    SelectedCode = 0;

    dmTheLocations->AppName = QStringLiteral("Tessaro");
    // The support services (help pages, about box) know the program by the
    // application's name.
    QCoreApplication::setApplicationName(dmTheLocations->AppName);
    dmTheLocations->SetBasicLocations();
    TTessAppIniSettings::LoadTessAppSettings();
    dmTheLocations->ProjDir = dmTheLocations->TheDataFolder;
    if (!dmTheLocations->ProjDir.endsWith(QDir::separator()))
        dmTheLocations->ProjDir += QDir::separator();

    SetCaptionWithBuild();
    // The day's log list is started before the server session, whose
    // failures it records.
    StartLogListDay();

    if (TTessAppIniSettings::ServerIP().isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("De software heeft nog geen actief project. Selecteer er een."));
        ShowSettings();
    } else {
        OpenProject();
    }

    timerNow->start();
    TCheck4Updates::OnUpdateResult = {this,
                                      [this](bool Update, const QString &) { UpdateCheckResult(Update); }};
    TCheck4Updates::Check4Update(dmCStuff->GetBuildInfoAsString3(), dmTheLocations->AppName);
    TOpenDataSets::ReadOutOpen();
}

void TMainFormTessaro::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TMainFormTessaro::FormShow() {
    // The lists and panels are placed by hand over each other (overlays):
    // the window keeps their layout's minimum size, so they never overlap,
    // and the confirmation panel fits over them.
    TWindowPlacement::KeepMinimumSize(ui->loMain, {ui->panProgrammed});
    // The stored place is the client area, which lands exactly where asked
    // also before the window manager's frame is known.
    TWindowPlacement::Restore(this, TTessAppIniSettings::Screen(), TTessAppIniSettings::ScreenIsDefault());

    // The code list of the module that the module list shows selected.
    TClientDataSet *members = DataModuleKVS->cdsMembers;
    if (members->Active() && !members->IsEmpty()) {
        SetCodeNames();
        ShowSelectedCode();
    }
    DailyReadOut();
}

void TMainFormTessaro::DailyReadOut() {
    const QDateTime today(Now().date(), QTime(0, 0));
    if (TTessAppIniSettings::UpdateTime() >= today) {
        ShowModuleDetails();
        return;
    }
    DailyReadOutWait(0);
}

void TMainFormTessaro::DailyReadOutWait(int WaitedMs) {
    // A connect still under way decides first; the window keeps working
    // meanwhile.
    if (dmBusConnection && dmBusConnection->ConnectPending() && WaitedMs < ConnectWaitMs) {
        constexpr int Step = 50;
        QPointer<TMainFormTessaro> self(this);
        QTimer::singleShot(Step, this, [self, WaitedMs] {
            if (self && !self->FClosing)
                self->DailyReadOutWait(WaitedMs + Step);
        });
        return;
    }
    if (dmBusConnection && dmBusConnection->TCPClient.Connected())
        StartReadOut();
    else
        Dialogs::ShowMessage(
            QStringLiteral("Er is geen busverbinding: de module kan niet uitgelezen worden"));
}

void TMainFormTessaro::closeEvent(QCloseEvent *event) {
    FormClose();
    event->accept();
}

void TMainFormTessaro::FormClose() {
    if (FClosing)
        return;
    FClosing = true;
    TCheck4Updates::Cancel();
    FRoad->Close();
    timerNow->stop();
    TimerRO->stop();
    timerReconnect->stop();
    const QRect place = TWindowPlacement::Stored(this);
    TTessAppIniSettings::SetScreenTop(place.top());
    TTessAppIniSettings::SetScreenLeft(place.left());
    TTessAppIniSettings::SetScreenWidth(place.width());
    TTessAppIniSettings::SetScreenHeight(place.height());
    DetachBus();
    if (dmBusConnection)
        dmBusConnection->ResetConnection();
    if (DataModuleKVS->cdsPYX->Active())
        TOpenDataSets::PYXClose();
    if (DataModuleKVS->cdsMembers->Active())
        TOpenDataSets::MembersClose();
    if (EndProcessOnClose) {
        // Nothing else is to run: the settings and the day's log list are
        // written through already.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

void TMainFormTessaro::mCloseClick() {
    close();
}

void TMainFormTessaro::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    PlaceOverlays();
}

void TMainFormTessaro::PlaceOverlays() {
    const QRect area = ui->loRoot->rect();
    ui->loMain->setGeometry(area);
    ui->panTryToConnect->setGeometry(area);
    const QSize size = ui->panProgrammed->size();
    ui->panProgrammed->move(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
}

bool TMainFormTessaro::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ui->loMonitor && event->type() == QEvent::MouseButtonPress) {
        loMonitorClick();
    } else if (watched->parent() == ui->edCode && watched != ui->edCode) {
        // The reveal button shows the code only while it is held down.
        if (event->type() == QEvent::MouseButtonPress)
            ui->edCode->setEchoMode(QLineEdit::Normal);
        else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave)
            ui->edCode->setEchoMode(QLineEdit::Password);
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainFormTessaro::DetachBus() {
    if (!dmBusConnection)
        return;
    dmBusConnection->TranslateData = nullptr;
    dmBusConnection->ConnectEvent = nullptr;
    dmBusConnection->DisconnectEvent = nullptr;
    dmBusConnection->EraseBusMonitor = nullptr;
}

// --- server session ---------------------------------------------------------

void TMainFormTessaro::OpenProject() {
    if (SplashScreen)
        SplashScreen->show();
    const auto hideSplash = qScopeGuard([] {
        if (SplashScreen)
            SplashScreen->hide();
    });

    if (TTessAppIniSettings::ServerIP().isEmpty()) {
        ShowSettings();
        return;
    }

    TDataSnapConnection *sqlQMS = DataModuleKVS->sqlQMS;
    const QString password = dmCStuff->HashPassw(ImplementationSettings::productConstant());
    try {
        dmDSConnection->Connect2DS_QMS(TTessAppIniSettings::ServerIP(), TTessAppIniSettings::ServerTCP(),
                                       TTessAppIniSettings::ServerHTTP(), QStringLiteral("QMS"), password);
        sqlQMS->SetConnected(true);
        TServerMethodsQMSClient proxy(sqlQMS->DBXConnection());
        PYXUpdateNr = proxy.GetPYXUpdateNr();
        FRoad->RowsCounter = PYXUpdateNr;
        ++FPollGeneration;
        CodeLog().Send(QStringLiteral("PYXUpdateNr: ") + QString::number(PYXUpdateNr));
    } catch (const std::exception &E) {
        QString text;
        if (dynamic_cast<const EConnectTimeout *>(&E)) {
            text = QStringLiteral("Timeout: server is niet bereikbaar.");
        } else if (const auto *socket = dynamic_cast<const ESocketError *>(&E)) {
            text = QStringLiteral("Socket Error: %1 %2").arg(socket->ErrorCode()).arg(socket->message());
        } else {
            // The driver's errors and any other error read alike.
            text = QStringLiteral("Error: [%1] %2").arg(exceptionClassName(E), exceptionMessage(E));
        }
        Dialogs::ShowMessage(text);
        dmCStuff->AddLogList(text);
        // A dialog that chose a server has opened the project already.
        if (!FInSettings)
            ShowSettings();
        if (sqlQMS->Connected())
            return;
    }

    // The poll asks the server on its own thread, also while it is away.
    FPoller->SetParams(sqlQMS->Params());
    FPollReady = true;
    FPollPauseMs = 0;
    if (sqlQMS->Connected()) {
        FRoad->SetServerParams(sqlQMS->Params());
        try {
            OpenProjectData();
            FProjectOpen = true;
        } catch (const std::exception &E) {
            // As an error that no handler catches: shown, and the window goes on.
            TessApplication::HandleException(E);
        }
        ShowModuleDetails();
    } else {
        // Not a second dialog: the window waits for the server and tries
        // again by itself.
        FProjectOpen = false;
        RecolourCodeDetails(false);
        ui->lblConnected->setText(
            QStringLiteral("Wachten op de server %1...").arg(TTessAppIniSettings::ServerIP()));
        ScheduleServerRetry();
    }
}

void TMainFormTessaro::ScheduleServerRetry() {
    if (FClosing)
        return;
    FPollPauseMs = std::min(std::max(FPollPauseMs * 2, std::max(1, ServerRetryBaseMs)),
                            30 * std::max(1, ServerRetryBaseMs));
    FPollFailedAt.start();
}

void TMainFormTessaro::OpenProjectData() {
    TOpenDataSets::MembersOpen();
    TOpenDataSets::PYXOpen();
    LoadSlotStates();
    FRoad->WatchKeypads();
    SetTheTiles();
    SetConnection();
}

void TMainFormTessaro::SetConnection() {
    if (!dmBusConnection || TTessAppIniSettings::ServerIP().isEmpty())
        return;
    dmBusConnection->TranslateData = [this](quint8 LSB, quint8 MSB) { TranslateData(LSB, MSB); };
    dmBusConnection->ConnectEvent = [this] { ConnectEvent(); };
    dmBusConnection->DisconnectEvent = [this] { DisconnectEvent(); };
    // Fired on the thread of the sequence that empties the monitor; every
    // sequence of this window is sent from the user-interface thread.
    dmBusConnection->EraseBusMonitor = [this] { ClearBusMonitor(); };
    {
        TServerMethodsQMSClient proxy(DataModuleKVS->sqlQMS->DBXConnection());
        ServerBusPort = proxy.GetServerBusPort();
    }
    dmBusConnection->SetConnection(TTessAppIniSettings::ServerIP(), ServerBusPort);
    ui->lblConnected->setText(TTessAppIniSettings::ServerIP() + QStringLiteral(": ") +
                              QString::number(ServerBusPort));
}

void TMainFormTessaro::ShowSettings() {
    // The dialog's own OK opens the project; a failure there does not open
    // a dialog inside the dialog.
    if (FInSettings)
        return;
    FInSettings = true;
    const auto done = qScopeGuard([this] { FInSettings = false; });
    if (SettingsDialog) {
        SettingsDialog(this);
        return;
    }
    // Without owner: the window is only its reference for size and place.
    TConfigTess dialog(this);
    dialog.OpenProject = [this] { OpenProject(); };
    dialog.exec();
}

void TMainFormTessaro::mSettingsClick() {
    ShowSettings();
}

void TMainFormTessaro::SetCaptionWithBuild() {
    QString caption = QStringLiteral("Tessaro - ") + dmCStuff->GetBuildInfoAsString();
    // With one module chosen, the caption says which one is edited.
    const TKeypadModule module = CurrentModule();
    if (!TTessAppIniSettings::O1MMemberID().isEmpty() && module.IsValid())
        caption += QStringLiteral(" - ") + module.Name + QStringLiteral(" (") + module.BusAddress() + u')';
    setWindowTitle(caption);
}

void TMainFormTessaro::UpdateCheckResult(bool NewVersion) {
    ui->imgUpdateNOK->setVisible(NewVersion);
    ui->imgUpdateOK->setVisible(!NewVersion);
}

void TMainFormTessaro::ConnectEvent() {
    FRoad->LinkUp();
    UpdateReadOutControls();
    ui->imgConnected->show();
    ui->imgDisconnected->hide();
    ui->lblConnection->setText(QStringLiteral("Verbonden"));
    ui->lblConnection->setToolTip(QString());
    timerReconnect->stop();
    FReconnectDelayMs = 0;
    // Sent once the notification is over: the link may serve its own
    // handlers first.
    QTimer::singleShot(0, this, &TMainFormTessaro::SendWaitingSlots);
}

void TMainFormTessaro::DisconnectEvent() {
    FRoad->LinkDown();
    UpdateReadOutControls();
    ui->imgDisconnected->show();
    ui->imgConnected->hide();
    ui->lblConnection->setText(QStringLiteral("Niet verbonden"));
    ScheduleReconnect();
}

// --- timers -----------------------------------------------------------------

void TMainFormTessaro::timerNowTimer() {
    StartLogListDay();
    StartPoll();
}

void TMainFormTessaro::StartLogListDay() {
    const QDate today = Now().date();
    if (!FLogListDate.isValid() || today > FLogListDate) {
        FLogListDate = today;
        dmCStuff->SetLogListFileName(dmTheLocations->TheLogFolder, dmTheLocations->AppName);
    }
}

void TMainFormTessaro::StartPoll() {
    // The poll has its own link: it goes on while the window's connection is
    // down, so a server that comes back is noticed.
    if (!FPollReady)
        return;
    // After a failure the next poll waits a growing pause.
    if (FPollPauseMs > 0 && FPollFailedAt.isValid() && FPollFailedAt.elapsed() < FPollPauseMs)
        return;
    const quint64 generation = FPollGeneration;
    if (FPoller->Poll())
        FPollStartedGeneration = generation;
}

void TMainFormTessaro::PollResult(bool Ok, int Value, const QString &Error) {
    if (!Ok) {
        CodeLog().Send(QStringLiteral("Fout bij ophalen PYXUpdateNr: ") + Error);
        ScheduleServerRetry();
        return;
    }
    FPollPauseMs = 0;
    if (!FProjectOpen) {
        // The server answers again: the project is loaded now.
        if (!FInSettings && !FClosing)
            OpenProject();
        return;
    }
    // An answer to a question asked before the window's own change or reload
    // compares with a copy that no longer holds.
    if (FPollStartedGeneration != FPollGeneration)
        return;
    ui->ciPYXUpdate->setVisible(Value != PYXUpdateNr);
}

void TMainFormTessaro::timerProgrammedTimer() {
    ui->panProgrammed->hide();
    timerProgrammed->stop();
    ui->lblProgCode->clear();
}

void TMainFormTessaro::imgPanTryToConnectClick() {
    HideOverlay();
}

void TMainFormTessaro::HideOverlay() {
    ui->panTryToConnect->hide();
    EnableMain(true);
    QCoreApplication::processEvents();
}

void TMainFormTessaro::EnableMain(bool Enabled) {
    ui->loMain->setEnabled(Enabled);
    for (QAction *a : {ui->MenuItem3, ui->mSettings})
        a->setEnabled(Enabled);
    UpdateReadOutControls();
}

void TMainFormTessaro::btnRefreshClick() {
    StopCollecting();
    DataModuleKVS->sqlQMS->Close();
    OpenProject();
    if (TTessAppIniSettings::O1MMemberID().isEmpty())
        LocateSelectedModule();
    SetCodeNames();
    SelectCodeIndex(0);
    ShowSelectedCode();
}

void TMainFormTessaro::ShowModuleDetails() {
    const TKeypadModule module = CurrentModule();
    // The WOJ keypad is the dark one.
    const bool woj = module.Version.trimmed().startsWith(QLatin1String("WOJ"), Qt::CaseInsensitive);
    ui->imgWOJ->setVisible(module.IsValid() && woj);
    ui->imgPyx->setVisible(!module.IsValid() || !woj);
    SetCaptionWithBuild();
    // Green: this module was read out and stored today.
    RecolourCodeDetails(FProjectOpen && module.IsValid() &&
                        FRoad->ReadOutDate(module.MemberID) == Now().date());
}

void TMainFormTessaro::RecolourCodeDetails(bool Green) {
    QPalette palette = ui->rectCodeDetails->palette();
    palette.setColor(QPalette::Window, Green ? QColor(0xFF008000u) : QColor(Qt::red));
    ui->rectCodeDetails->setPalette(palette);
    ui->rectCodeDetails->setProperty("readOutToday", Green);
}
