#include "uConfigTess.h"

#include "ClientDataSet.h"
#include "Dialogs.h"
#include "Field.h"
#include "KVC_FindServers.h"
#include "KVC_HelpFiles.h"
#include "TWindowPlacement.h"
#include "TessAppIniSettings.h"
#include "uCheck4Updates.h"
#include "uSplashScreen.h"

#include "ui_uConfigTess.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <cmath>

// The dialog's pictures live in this static library's resources, which the
// linker keeps only when they are referred to.
static void InitResources() {
    Q_INIT_RESOURCE(configdialog);
}

namespace {

constexpr int DefaultServerTCP = 10013;
constexpr int DefaultServerHTTP = 10014;

// Ending the event loop only counts while the application's own loop runs:
// at start-up the dialog runs before that loop, inside its own, so the
// request waits until no dialog loop is left. exit() rather than quit(): the
// loop ends without closing the main window, whose close handler would save
// its place and end the process on the spot.
void QuitWhenTheMainLoopRuns() {
    // An update check neither holds the end up nor starts after it.
    TCheck4Updates::Cancel();
    QTimer::singleShot(10, qApp, [] {
        if (QThread::currentThread()->loopLevel() == 1 && !QApplication::activeModalWidget())
            QCoreApplication::exit(0);
        else
            QuitWhenTheMainLoopRuns();
    });
}

// The text as a whole number, or Default when it is none.
int WholeNumberOr(const QString &Text, int Default) {
    bool ok = false;
    const int value = Text.toInt(&ok);
    return ok ? value : Default;
}

} // namespace

std::function<void()> TConfigTess::Terminate = QuitWhenTheMainLoopRuns;
std::function<void(TConfigTess *)> TConfigTess::OnShown;

TConfigTess::TConfigTess(QWidget *MainForm)
    : QDialog(nullptr)
    , ui(std::make_unique<Ui::TConfigTess>())
    , FMainForm(MainForm) {
    InitResources();
    ui->setupUi(this);

    tiFindServers = new QTimer(this);
    tiFindServers->setObjectName(QStringLiteral("tiFindServers"));
    tiFindServers->setInterval(3000);
    connect(tiFindServers, &QTimer::timeout, this, &TConfigTess::tiFindServersTimer);

    // Shown faintly behind the connection settings.
    auto *faint = new QGraphicsOpacityEffect(ui->imgServer);
    faint->setOpacity(0.2);
    ui->imgServer->setGraphicsEffect(faint);

    // The password box's button that shows the characters.
    auto *reveal =
        ui->edPassword->addAction(QIcon(QStringLiteral(":/config/eye.png")), QLineEdit::TrailingPosition);
    reveal->setObjectName(QStringLiteral("actShowPassword"));
    reveal->setCheckable(true);
    reveal->setToolTip(QStringLiteral("Toon de tekens"));
    connect(reveal, &QAction::toggled, this, [this](bool shown) {
        ui->edPassword->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });

    connect(ui->btnConfig, &QPushButton::clicked, this, &TConfigTess::btnConfigClick);
    connect(ui->btnFindServers, &QPushButton::clicked, this, &TConfigTess::btnFindServersClick);
    connect(ui->btnOK, &QPushButton::clicked, this, &TConfigTess::btnOKClick);
    connect(ui->Image5, &QToolButton::clicked, this, &TConfigTess::Image5Click);

    FormCreate();
}

TConfigTess::~TConfigTess() = default;

void TConfigTess::FormCreate() {
    if (FMainForm) {
        resize(FMainForm->size());
        move(FMainForm->frameGeometry().topLeft());
    }
    ui->tcMain->tabBar()->hide();
}

void TConfigTess::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    FormShow();
    // The hook is a copy: it may replace itself.
    Dialogs::afterShow(this, OnShown ? std::function<void()>([this, hook = OnShown] { hook(this); })
                                     : std::function<void()>());
}

void TConfigTess::FormShow() {
    if (FMainForm) {
        const QRect main = FMainForm->frameGeometry();
        // Halves are kept as fractions and the sum is truncated toward zero.
        const double left = main.left() + (main.width() / 2.0 - width() / 2.0);
        const double top = main.top() + (main.height() / 2.0 - height() / 2.0);
        move(static_cast<int>(std::trunc(left)), static_cast<int>(std::trunc(top)));
    }
    TWindowPlacement::FitOnScreen(this);
    FalseCode = 1;
    ui->lblAttempts->setText(QStringLiteral("Poging: 1/3"));
    ui->tcMain->setCurrentWidget(ui->tiCode);
    ui->btnOK->setDefault(false);
    ui->btnConfig->setDefault(true);
    ui->edCode->setFocus();
    ShowServerInUse();
}

void TConfigTess::ShowServerInUse() {
    // The server and ports in use, so that OK without changes keeps the
    // connection that works; with none chosen yet the boxes stay empty and
    // show the usual ports greyed.
    const QString server = TTessAppIniSettings::ServerIP();
    if (server.isEmpty())
        return;
    ui->cbeQMS_IP->setEditText(server);
    ui->edQMS_TCP->setText(QString::number(TTessAppIniSettings::ServerTCP()));
    ui->edQMS_HTTP->setText(QString::number(TTessAppIniSettings::ServerHTTP()));
}

void TConfigTess::btnConfigClick() {
    if (CheckAccessCode())
        return;
    ui->edCode->clear();
    ui->lblAttempts->setText(QStringLiteral("Poging: ") + QString::number(FalseCode) + QStringLiteral("/3"));
    // The dialog goes as the application ends.
    if (FTerminating)
        reject();
}

bool TConfigTess::CheckAccessCode() {
    if (ui->edCode->text() == QLatin1String(SettingsCode)) {
        ui->tcMain->setCurrentWidget(ui->tiConnection);
        // Enter on the connection page confirms it.
        ui->btnConfig->setDefault(false);
        ui->btnOK->setDefault(true);
        ui->cbeQMS_IP->setFocus();
        StartSearch();
        return true;
    }
    ++FalseCode;
    if (FalseCode == 4) {
        FTerminating = true;
        Terminate();
    }
    return false;
}

void TConfigTess::StartSearch() {
    tiFindServers->start();
    if (dmFindServers)
        dmFindServers->Search4LXP();
    if (SplashScreen)
        SplashScreen->show();
}

void TConfigTess::StopSearch() {
    tiFindServers->stop();
    if (SplashScreen)
        SplashScreen->hide();
}

void TConfigTess::tiFindServersTimer() {
    StopSearch();
    FillServerList();
}

void TConfigTess::FillServerList() {
    TClientDataSet *found = dmFindServers ? dmFindServers->cdsFindServers : nullptr;
    if (found && found->RecordCount() > 0) {
        // What the user typed stays when no home server answered.
        const QString typed = ui->cbeQMS_IP->currentText();
        ui->cbeQMS_IP->clear();
        for (found->First(); !found->Eof(); found->Next()) {
            if (found->FieldByName(QStringLiteral("Type"))->AsString() == QLatin1String("QMS2"))
                ui->cbeQMS_IP->addItem(found->FieldByName(QStringLiteral("IP"))->AsString());
        }
        // The server in use (or typed) stays chosen when it answered too.
        const int kept = ui->cbeQMS_IP->findText(typed);
        if (ui->cbeQMS_IP->count() > 0)
            ui->cbeQMS_IP->setCurrentIndex(kept >= 0 ? kept : 0);
        else
            ui->cbeQMS_IP->setEditText(typed);
    }
    if (SplashScreen)
        SplashScreen->hide();
}

void TConfigTess::btnFindServersClick() {
    StartSearch();
}

void TConfigTess::btnOKClick() {
    TTessAppIniSettings::SetServerIP(ui->cbeQMS_IP->currentText());
    TTessAppIniSettings::SetServerTCP(WholeNumberOr(ui->edQMS_TCP->text(), DefaultServerTCP));
    TTessAppIniSettings::SetServerHTTP(WholeNumberOr(ui->edQMS_HTTP->text(), DefaultServerHTTP));
    if (OpenProject)
        OpenProject();
    close();
}

void TConfigTess::done(int r) {
    if (!FTerminating)
        FormCloseQuery();
    QDialog::done(r);
}

void TConfigTess::FormCloseQuery() {
    // A search cut short by the close leaves no busy sign behind.
    if (tiFindServers->isActive())
        StopSearch();
    if (TTessAppIniSettings::ServerIP().isEmpty()) {
        Dialogs::ShowMessage(QStringLiteral("Er is geen geldig project gekozen.") + QStringLiteral("\r") +
                             QStringLiteral("Het programma wordt nu afgesloten!"));
        FTerminating = true;
        Terminate();
    }
}

void TConfigTess::Image5Click() {
    THelpFiles::ShowHelp(QStringLiteral("HetConfiguratiescherm.html"));
}
