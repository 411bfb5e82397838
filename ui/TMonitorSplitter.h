#pragma once

#include <QFrame>
#include <QPointer>

// The bar between the code column and the bus monitor column: dragging it
// changes the monitor column's width (never below the minimum).
class TMonitorSplitter : public QFrame {
    Q_OBJECT
public:
    explicit TMonitorSplitter(QWidget *parent = nullptr);

    // The column whose width the bar sets (it lies right of the bar).
    void setTarget(QWidget *target);
    int minimumTargetWidth() const { return FMinimum; }
    void setMinimumTargetWidth(int width) { FMinimum = width; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> FTarget;
    int FMinimum = 20;
    int FPressX = 0;
    int FStartWidth = 0;
    bool FDragging = false;
};
