#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

class QWidget;

// Where a top-level window goes on the screens there are. A window's place is
// its client area (QWidget::geometry): that is what the window system puts
// exactly where asked, also before the window is on screen and its frame is
// known, so a place stored at close comes back to the pixel.
//
// The first half is arithmetic on rectangles, the second applies it to a
// window.
class TWindowPlacement {
public:
    TWindowPlacement() = delete;

    // Where a window stored at Window goes, with the frame Frame around it and
    // a menu bar MenuHeight high below its title bar; Screens are the
    // available areas of the screens, Primary the index of the primary one.
    // - FirstStart (nothing stored): the whole window, frame included, on the
    //   primary screen.
    // - Otherwise it keeps its place; when it is larger than the screen it is
    //   on, or any part of its title bar or menu bar would be on no screen,
    //   the whole window goes onto the nearest screen, made to fit.
    static QRect Place(const QRect &Window, const QMargins &Frame, int MenuHeight,
                       const QList<QRect> &Screens, int Primary, bool FirstStart);
    // Window no larger than Area and, moved as little as can be, inside it,
    // frame included.
    static QRect Fit(const QRect &Window, const QMargins &Frame, const QRect &Area);
    // The screen Area overlaps most; when it overlaps none, the closest one.
    // -1 without screens.
    static int NearestScreen(const QRect &Area, const QList<QRect> &Screens);

    // Puts Window (a main window) at the stored place. Before the window is
    // on screen its frame is not known, so its title bar is checked once
    // more when the window first shows on screen.
    static void Restore(QWidget *Window, const QRect &Stored, bool FirstStart);
    // The place to store for Window: its client area as a normal window
    // (neither maximised nor minimised).
    static QRect Stored(const QWidget *Window);
    // For a Content widget that its parent places by hand (an overlay root
    // without a layout): the parent keeps the minimum size of Content's
    // layout, also when widgets in it show or hide, so a window around them
    // cannot be made so small that they overlap; Panels are panels of a fixed
    // size shown over Content, which must fit as well.
    static void KeepMinimumSize(QWidget *Content, const QList<QWidget *> &Panels = {});
    // Makes a dialog no larger than the screen it is on and keeps it on that
    // screen, frame included.
    static void FitOnScreen(QWidget *Window);
};
