#include "uAboutFMX.h"

#include "Dialogs.h"
#include "FormatSettings.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"
#include "KVC_HelpFiles.h"
#include "TWindowPlacement.h"

#include "ui_uAboutFMX.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPixmap>
#include <QSysInfo>

TAbout *About = nullptr;

// The box's pictures live in this static library's resources, which the
// linker keeps only when they are referred to.
static void InitResources() {
    Q_INIT_RESOURCE(support);
}

TAbout::TAbout(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TAbout>()) {
    InitResources();
    ui->setupUi(this);
    ui->imgLogo->setPixmap(QPixmap(QStringLiteral(":/support/logo.png")));
    ui->imgbtnClose->setPixmap(QPixmap(QStringLiteral(":/support/ok.png")));
    // The picture and the text of the close button are the button's face:
    // a click on them is a click on the button.
    ui->imgbtnClose->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->lblbtnClose->setAttribute(Qt::WA_TransparentForMouseEvents);
    for (QWidget *link : {static_cast<QWidget *>(ui->imgLogo), static_cast<QWidget *>(ui->lblSite),
                          static_cast<QWidget *>(ui->lblIcons8)})
        link->installEventFilter(this);
    connect(ui->btnClose, &QPushButton::clicked, this, &TAbout::btnCloseClick);
    FormCreate();
}

TAbout::~TAbout() {
    if (About == this)
        About = nullptr;
}

void TAbout::FormCreate() {
    ui->lblAppName->setText(QCoreApplication::applicationName());
    ui->lblPlatform->setText(PlatformText());
    if (dmCStuff)
        ui->lblAppVersion->setText(dmCStuff->GetBuildInfoAsString());
    const QFileInfo program(QCoreApplication::applicationFilePath());
    if (program.exists())
        ui->lblAppDate->setText(FormatSettings::DateToStr(program.lastModified().date()));

    ui->lblCompany->setText(ImplementationSettings::value(ImplementationSettings::MakerName));
    // The postal address is one setting, "street, postcode city": two lines.
    const QString address = ImplementationSettings::value(ImplementationSettings::MakerAddress);
    const qsizetype comma = address.indexOf(u',');
    ui->lblStreet->setText(comma < 0 ? address : address.left(comma).trimmed());
    ui->lblCity->setText(comma < 0 ? QString() : address.mid(comma + 1).trimmed());
    ui->lblSite->setText(ImplementationSettings::makerWebHost());
    ui->lblEMail->setText(ImplementationSettings::value(ImplementationSettings::MakerEmail));
    ui->lblTel->setText(ImplementationSettings::value(ImplementationSettings::MakerPhone));
    ui->lblIcons8->setText(QStringLiteral("Icons by Icons8\n") + Icons8Site());
}

QString TAbout::PlatformText() {
#if defined(Q_OS_WIN)
    const QString system = QStringLiteral("MSWindows");
#elif defined(Q_OS_MACOS)
    const QString system = QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    const QString system = QStringLiteral("Linux");
#else
    QString system = QSysInfo::kernelType();
    if (!system.isEmpty())
        system[0] = system[0].toUpper();
#endif
    // The build's word size, not the machine's: a 32-bit program on a 64-bit
    // system is a 32-bit program.
    return QStringLiteral("Platform: ") + system + u' ' + QString::number(QT_POINTER_SIZE * 8) +
           QStringLiteral("bit");
}

QString TAbout::Icons8Site() {
    return QStringLiteral("https://icons8.com");
}

void TAbout::btnCloseClick() {
    close();
}

void TAbout::lblSiteClick() {
    THelpFiles::ShowSite(QStringLiteral("https://") + ImplementationSettings::makerWebHost());
}

void TAbout::lblIcons8Click() {
    THelpFiles::ShowSite(Icons8Site());
}

bool TAbout::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == ui->lblSite || watched == ui->imgLogo) {
            lblSiteClick();
            return true;
        }
        if (watched == ui->lblIcons8) {
            lblIcons8Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAbout::ShowModal(const QWidget *Window) {
    if (Window) {
        const QRect area = Window->frameGeometry();
        QRect box = frameGeometry();
        box.moveCenter(area.center());
        move(box.topLeft());
    }
    // A large scale factor on a small screen makes the box taller than the
    // screen: it is squeezed onto it, the close button within reach.
    TWindowPlacement::FitOnScreen(this);
    if (Dialogs::testMode()) {
        show();
        raise();
        return;
    }
    exec();
}
