/*
 * Builds the splash window in code: a black 640 x 480 frameless window with an upper area holding
 * the dimmed photo, the logo and the brand text, and a lower band with a white top line and the
 * loading text. The global SplashScreen points at the instance the program body creates and is
 * cleared by the destructor only when it still points at that one. Each show first moves the
 * window over the centre of the registered main window, when there is one.
 */
#include "uSplashScreen.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <cmath>

TSplashScreen *SplashScreen = nullptr;

// Resources compiled into a static library need an explicit reference, or the
// linker drops them; this must live outside any namespace.
static void initSplashResources() {
    Q_INIT_RESOURCE(tessaro);
}

namespace {

constexpr int SplashWidth = 640;
constexpr int SplashHeight = 480;
constexpr int UpperHeight = 411;
// The photo stops 30 pixels above the upper area's bottom, so it is 640 x 381 and the lowest 30
// rows show the area's black.
constexpr int PhotoBottomGap = 30;
// 480 - 411 = 69 pixels of band at the bottom.
constexpr int BandHeight = SplashHeight - UpperHeight;

// Child widgets paint no background unless auto-fill is on, so each black area needs it as well as
// the palette.
void makeBlack(QWidget *widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Only text colour and point size change; auto-fill stays off, so the parent's black shows behind
// the text.
QLabel *whiteLabel(QWidget *parent, const QString &name, const QString &text, int pointSize) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    return label;
}

// The photograph, stretched over the area and shown at 20 % over black.
QPixmap dimmedPhoto(const QSize &size) {
    QPixmap result(size);
    result.fill(Qt::black);
    QPainter painter(&result);
    painter.setOpacity(0.2);
    // The photo is scaled to the exact size without keeping its aspect ratio; a missing resource
    // gives a null pixmap, which draws nothing and leaves the result black.
    painter.drawPixmap(result.rect(), QPixmap(QStringLiteral(":/splash/photo.png")));
    return result;
}

} // namespace

TSplashScreen::TSplashScreen(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    // Must run before the pixmaps below are loaded from the resources.
    initSplashResources();
    setObjectName(QStringLiteral("SplashScreen"));
    setFixedSize(SplashWidth, SplashHeight);
    makeBlack(this);

    auto *rectTop = new QWidget(this);
    rectTop->setObjectName(QStringLiteral("rectTop"));
    rectTop->setGeometry(0, 0, SplashWidth, UpperHeight);
    makeBlack(rectTop);

    auto *imgPhoto = new QLabel(rectTop);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setGeometry(0, 0, SplashWidth, UpperHeight - PhotoBottomGap);
    // Built after the geometry is set, so the pixmap is made at 640 x 381.
    imgPhoto->setPixmap(dimmedPhoto(imgPhoto->size()));

    QLabel *lblKorvane = whiteLabel(rectTop, QStringLiteral("lblKorvane"), QStringLiteral("korvane"), 72);
    lblKorvane->move(200, 27);
    // The top-left stays at 200, 27 and the label grows to fit the 72-point text.
    lblKorvane->adjustSize();

    auto *imgLogo = new QLabel(rectTop);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setGeometry(8, 8, 150, 150);
    // The logo is scaled into the 150 x 150 box whatever its own size.
    imgLogo->setScaledContents(true);
    imgLogo->setPixmap(QPixmap(QStringLiteral(":/splash/logo.png")));

    auto *rectBottom = new QWidget(this);
    rectBottom->setObjectName(QStringLiteral("rectBottom"));
    rectBottom->setGeometry(0, UpperHeight, SplashWidth, BandHeight);
    makeBlack(rectBottom);

    auto *lineTop = new QWidget(rectBottom);
    lineTop->setObjectName(QStringLiteral("lineTop"));
    // A one-pixel white line across the band's top, with its own palette rather than makeBlack.
    lineTop->setGeometry(0, 0, SplashWidth, 1);
    QPalette linePalette = lineTop->palette();
    linePalette.setColor(QPalette::Window, Qt::white);
    lineTop->setPalette(linePalette);
    lineTop->setAutoFillBackground(true);

    // lineTop is not in this layout; the 10-pixel margin keeps the label clear of it.
    auto *bandLayout = new QVBoxLayout(rectBottom);
    bandLayout->setContentsMargins(10, 10, 10, 10);
    QLabel *lblInfo =
        whiteLabel(rectBottom, QStringLiteral("lblInfo"), QStringLiteral("Loading. Please wait ...."), 18);
    bandLayout->addWidget(lblInfo);
}

TSplashScreen::~TSplashScreen() {
    if (SplashScreen == this)
        SplashScreen = nullptr;
}

void TSplashScreen::SetMainForm(QWidget *MainForm) {
    // Held as a QPointer, so it turns null when the main window is destroyed and FormShow then
    // stops moving the splash.
    FMainForm = MainForm;
}

void TSplashScreen::showEvent(QShowEvent *event) {
    // Sent before the window is mapped, so the move takes effect at once.
    FormShow();
    QWidget::showEvent(event);
}

void TSplashScreen::FormShow() {
    // Without a main window the position is left as it is.
    if (!FMainForm)
        return;
    const QRect main = FMainForm->frameGeometry();
    // Halves are kept as fractions and the sum is truncated toward zero.
    const double left = main.left() + (main.width() / 2.0 - width() / 2.0);
    const double top = main.top() + (main.height() / 2.0 - height() / 2.0);
    move(static_cast<int>(std::trunc(left)), static_cast<int>(std::trunc(top)));
}
