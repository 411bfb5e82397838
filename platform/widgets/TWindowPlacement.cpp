#include "TWindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// The title bar and the menu bar below it: what the user must be able to
// reach to move or close the window.
QRect grip(const QRect &window, const QMargins &frame, int menuHeight) {
    const QRect all = window.marginsAdded(frame);
    return QRect(all.left(), all.top(), all.width(), std::max(1, frame.top() + menuHeight));
}

bool onScreens(const QRect &area, const QList<QRect> &screens) {
    QRegion outside(area);
    for (const QRect &screen : screens)
        outside -= screen;
    return outside.isEmpty();
}

qint64 overlap(const QRect &a, const QRect &b) {
    const QRect common = a & b;
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

qint64 squaredDistance(const QRect &a, const QRect &b) {
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

QList<QRect> availableAreas(int *primary) {
    QList<QRect> areas;
    *primary = 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        areas << screens.at(i)->availableGeometry();
        if (screens.at(i) == QGuiApplication::primaryScreen())
            *primary = int(i);
    }
    return areas;
}

int menuHeightOf(const QWidget *window) {
    const auto *main = qobject_cast<const QMainWindow *>(window);
    const QWidget *menu = main ? main->menuWidget() : nullptr;
    // Before the first show the bar is not laid out yet: its hint counts.
    return menu ? menu->sizeHint().height() : 0;
}

bool hasFrame(const QWidget *window) {
    return !(window->windowFlags() & Qt::FramelessWindowHint);
}

// The frame as the window system reports it; under X11 none before the
// window is on screen (the window manager adds it only then).
QMargins knownFrame(const QWidget *window) {
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Room for a frame that is not known yet: a title bar as the style draws one
// and a thin border.
QMargins estimatedFrame(const QWidget *window) {
    if (!hasFrame(window))
        return {};
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    constexpr int border = 4;
    return QMargins(border, title + border, border, border);
}

// Checks the title bar once more when the window first shows on screen, now
// that the window manager has put its frame around it.
class TFrameCheck : public QObject {
public:
    TFrameCheck(QWidget *window, QWindow *handle)
        : QObject(window)
        , FWindow(window) {
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // After the expose is handled: the window may move then.
            QMetaObject::invokeMethod(this, &TFrameCheck::check, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void check() {
        deleteLater();
        const QMargins frame = FWindow ? knownFrame(FWindow) : QMargins();
        if (frame.isNull())
            return;
        int primary = 0;
        const QList<QRect> areas = availableAreas(&primary);
        const QRect now = FWindow->geometry();
        const QRect place = TWindowPlacement::Place(now, frame, menuHeightOf(FWindow), areas, primary, false);
        if (place != now)
            FWindow->setGeometry(place);
    }

    QPointer<QWidget> FWindow;
};

// Gives the parent of a content placed by hand the content's minimum size
// whenever the content's layout changes.
class TMinimumSizeKeeper : public QObject {
public:
    TMinimumSizeKeeper(QWidget *content, const QList<QWidget *> &panels)
        : QObject(content)
        , FContent(content) {
        for (QWidget *panel : panels)
            FPanels << panel;
        content->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::LayoutRequest)
            apply();
        return false;
    }

private:
    void apply() {
        QSize least = FContent->minimumSizeHint();
        for (const QPointer<QWidget> &panel : FPanels)
            if (panel)
                least = least.expandedTo(panel->size());
        if (QWidget *parent = FContent->parentWidget())
            parent->setMinimumSize(least);
    }

    QWidget *FContent;
    QList<QPointer<QWidget>> FPanels;
};

} // namespace

QRect TWindowPlacement::Fit(const QRect &Window, const QMargins &Frame, const QRect &Area) {
    const QSize frameSize(Frame.left() + Frame.right(), Frame.top() + Frame.bottom());
    const QSize size = Window.size().boundedTo((Area.size() - frameSize).expandedTo(QSize(1, 1)));
    QRect all(Window.topLeft() - QPoint(Frame.left(), Frame.top()), size + frameSize);
    if (all.right() > Area.right())
        all.moveRight(Area.right());
    if (all.bottom() > Area.bottom())
        all.moveBottom(Area.bottom());
    // The top left wins when the area is too small for the frame itself.
    if (all.left() < Area.left())
        all.moveLeft(Area.left());
    if (all.top() < Area.top())
        all.moveTop(Area.top());
    return QRect(all.topLeft() + QPoint(Frame.left(), Frame.top()), size);
}

int TWindowPlacement::NearestScreen(const QRect &Area, const QList<QRect> &Screens) {
    int best = -1;
    qint64 bestOverlap = 0;
    for (int i = 0; i < Screens.size(); ++i) {
        const qint64 o = overlap(Area, Screens.at(i));
        if (o > bestOverlap) {
            bestOverlap = o;
            best = i;
        }
    }
    if (best >= 0 || Screens.isEmpty())
        return best;
    best = 0;
    for (int i = 1; i < Screens.size(); ++i)
        if (squaredDistance(Area, Screens.at(i)) < squaredDistance(Area, Screens.at(best)))
            best = i;
    return best;
}

QRect TWindowPlacement::Place(const QRect &Window, const QMargins &Frame, int MenuHeight,
                              const QList<QRect> &Screens, int Primary, bool FirstStart) {
    if (Screens.isEmpty())
        return Window;
    if (FirstStart)
        return Fit(Window, Frame, Screens.value(Primary, Screens.constFirst()));
    const QRect fitted = Fit(Window, Frame, Screens.at(NearestScreen(Window.marginsAdded(Frame), Screens)));
    // A window that had to shrink was not placed for these screens: all of it
    // goes onto its screen, as does one whose title bar or menu is off them.
    if (fitted.size() == Window.size() && onScreens(grip(Window, Frame, MenuHeight), Screens))
        return Window;
    return fitted;
}

void TWindowPlacement::Restore(QWidget *Window, const QRect &Stored, bool FirstStart) {
    int primary = 0;
    const QList<QRect> areas = availableAreas(&primary);
    const int menuHeight = menuHeightOf(Window);
    const QMargins known = knownFrame(Window);
    // No smaller than the window can be.
    const QRect wanted(Stored.topLeft(),
                       Stored.size().expandedTo(Window->minimumSize().expandedTo(Window->minimumSizeHint())));
    QRect place = Place(wanted, known, menuHeight, areas, primary, FirstStart);
    // A place that changes anyway leaves room for the frame still to come.
    if (known.isNull() && (FirstStart || place != wanted))
        place = Place(wanted, estimatedFrame(Window), menuHeight, areas, primary, FirstStart);
    Window->setGeometry(place);
    if (known.isNull() && hasFrame(Window))
        if (QWindow *handle = Window->windowHandle())
            new TFrameCheck(Window, handle);
}

QRect TWindowPlacement::Stored(const QWidget *Window) {
    if (Window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
        const QRect normal = Window->normalGeometry();
        if (normal.isValid())
            return normal;
    }
    return Window->geometry();
}

void TWindowPlacement::KeepMinimumSize(QWidget *Content, const QList<QWidget *> &Panels) {
    new TMinimumSizeKeeper(Content, Panels);
}

void TWindowPlacement::FitOnScreen(QWidget *Window) {
    int primary = 0;
    const QList<QRect> areas = availableAreas(&primary);
    if (areas.isEmpty())
        return;
    QMargins frame = knownFrame(Window);
    if (frame.isNull())
        frame = estimatedFrame(Window);
    const QRect now = Window->geometry();
    const QRect place = Fit(now, frame, areas.at(NearestScreen(now.marginsAdded(frame), areas)));
    if (place.size() != now.size())
        Window->setMinimumSize(Window->minimumSize().boundedTo(place.size()));
    if (place != now)
        Window->setGeometry(place);
}
