/*
 * A narrow bar: a left-button press records the target's width and the pointer's x, and each later
 * move sets the target's fixed width from the distance dragged.
 */
#include "TMonitorSplitter.h"

#include <QMouseEvent>

TMonitorSplitter::TMonitorSplitter(QWidget *parent)
    : QFrame(parent) {
    setCursor(Qt::SplitHCursor);
    setFixedWidth(10);
}

void TMonitorSplitter::setTarget(QWidget *target) {
    FTarget = target;
}

void TMonitorSplitter::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !FTarget)
        return QFrame::mousePressEvent(event);
    FDragging = true;
    // Global x, so the measure holds while the bar itself moves as the column resizes.
    FPressX = int(event->globalPosition().x());
    FStartWidth = FTarget->width();
}

void TMonitorSplitter::mouseMoveEvent(QMouseEvent *event) {
    if (!FDragging || !FTarget)
        return QFrame::mouseMoveEvent(event);
    // The column lies to the right: dragging left widens it.
    const int width = std::max(FMinimum, FStartWidth - (int(event->globalPosition().x()) - FPressX));
    FTarget->setFixedWidth(width);
}

void TMonitorSplitter::mouseReleaseEvent(QMouseEvent *event) {
    FDragging = false;
    QFrame::mouseReleaseEvent(event);
}
