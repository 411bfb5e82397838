#pragma once

#include <QStyledItemDelegate>

// Draws a list item as the window shows it: the picture at the left, the
// text beside it and the detail line in a smaller grey font; every item has
// the list's fixed height.
class TListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TListItemDelegate(int ItemHeight, int PointSize, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int FItemHeight;
    int FPointSize;
};
