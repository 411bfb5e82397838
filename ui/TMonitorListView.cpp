/*
 * Draws TMonitorModel's lines itself on a scroll area. The vertical scroll bar counts rows, not
 * pixels, so its value is the first row shown, and paintEvent draws down from there, one
 * FItemHeight per row. The view listens only to row insertions and resets; these, a resize and a
 * new item height all recompute the scroll ranges.
 */
#include "TMonitorListView.h"

#include "TMonitorModel.h"

#include <QPainter>
#include <QScrollBar>

TMonitorListView::TMonitorListView(QWidget *parent)
    : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

void TMonitorListView::setModel(TMonitorModel *model) {
    // The old model's signals are cut, so a replaced model no longer drives this view.
    if (FModel)
        disconnect(FModel, nullptr, this, nullptr);
    FModel = model;
    if (FModel) {
        connect(FModel, &QAbstractItemModel::rowsInserted, this, &TMonitorListView::rowsInserted);
        connect(FModel, &QAbstractItemModel::modelReset, this, &TMonitorListView::modelReset);
    }
    modelReset();
}

void TMonitorListView::setItemHeight(int height) {
    // At least 1, because updateScrollRange divides by it.
    FItemHeight = std::max(1, height);
    updateScrollRange();
    viewport()->update();
}

void TMonitorListView::updateScrollRange() {
    const int rows = FModel ? FModel->Count() : 0;
    // Whole rows that fit, at least 1: a viewport 170 px high at 17 px per row holds 10, so 25
    // rows give the range 0..15.
    const int visible = std::max(1, viewport()->height() / FItemHeight);
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, std::max(0, rows - visible));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // Lines are taken as 400 px wide: a viewport 300 px wide can scroll 100 px.
    horizontalScrollBar()->setRange(0, std::max(0, 400 - viewport()->width()));
}

void TMonitorListView::rowsInserted(const QModelIndex &, int, int) {
    QScrollBar *bar = verticalScrollBar();
    // Tested before the range grows: a view at the bottom follows to the new maximum, and a view
    // scrolled up keeps its place.
    const bool atEnd = bar->value() >= bar->maximum();
    updateScrollRange();
    if (atEnd)
        bar->setValue(bar->maximum());
    if (isVisible())
        viewport()->update();
}

void TMonitorListView::modelReset() {
    updateScrollRange();
    // After a reset the view starts again at the first row.
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void TMonitorListView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void TMonitorListView::paintEvent(QPaintEvent *) {
    if (!FModel)
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const int first = verticalScrollBar()->value();
    const int rows = FModel->Count();
    const int dx = -horizontalScrollBar()->value();
    const int height = viewport()->height();
    // The loop ends at the model's last row or at the first row below the viewport, whichever
    // comes first.
    for (int row = first, y = 0; row < rows && y < height; ++row, y += FItemHeight)
        painter.drawText(QRect(dx + 3, y, 1000, FItemHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         FModel->Line(row));
}
