/*
 * Paints the rows of list views. The style first draws each row's background and selection with
 * its text and icon removed. paint then adds a frame on the current row of a focused view, the
 * row's picture scaled into a square at the left, a round state badge at the right when StateRole
 * is nonzero, and the text with its DetailRole. The row height given to the constructor picks the
 * layout: 40 or more puts the text above the detail, anything less puts the detail in a narrow
 * column before the text.
 */
#include "TListItemDelegate.h"

#include "TCodeSlotStates.h"
#include "TListItemsModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Side in pixels of the square a state badge is painted in, at the right of the row and centred
// vertically.
constexpr int BadgeSide = 16;

// Width of the frame around the current row of a focused list.
constexpr int FocusFrame = 2;

// The state of a code slot as a small round badge: green tick (in the
// module), blue arrow (sent), orange clock (waiting for the bus), red
// exclamation mark (another code in the module).
void paintStateBadge(QPainter *painter, const QRect &Box, int State) {
    // Any state without a colour here returns before anything is drawn.
    QColor fill;
    switch (State) {
    case TCodeSlotStates::InModule:
        fill = QColor(0x2e, 0x8b, 0x2e);
        break;
    case TCodeSlotStates::Sent:
        fill = QColor(0x1f, 0x6f, 0xc8);
        break;
    case TCodeSlotStates::Waiting:
        fill = QColor(0xe0, 0x8a, 0x00);
        break;
    // Different has no case in the second switch and gets the default mark there: a vertical
    // stroke with a dot, the exclamation mark.
    case TCodeSlotStates::Different:
        fill = QColor(0xc8, 0x1e, 0x1e);
        break;
    case TCodeSlotStates::ChangedOnBus:
        fill = QColor(0x7b, 0x3f, 0xb0);
        break;
    default:
        return;
    }
    // save and restore keep the antialiasing hint, pen and brush from leaking into the rest of
    // paint.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Shrinking by half a pixel on each side keeps the 1-pixel antialiased outline inside the box.
    const QRectF r = QRectF(Box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(fill.darker(130), 1));
    painter->setBrush(fill);
    painter->drawEllipse(r);
    const QPointF c = r.center();
    QPen mark(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(mark);
    painter->setBrush(Qt::NoBrush);
    switch (State) {
    case TCodeSlotStates::InModule: {
        QPainterPath tick;
        // Marks are offsets from the centre of at most 4.5 pixels, so on a 16-pixel badge they
        // stay inside the circle.
        tick.moveTo(c + QPointF(-4, 0));
        tick.lineTo(c + QPointF(-1, 3));
        tick.lineTo(c + QPointF(4, -3));
        painter->drawPath(tick);
        break;
    }
    case TCodeSlotStates::Sent:
        painter->drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
        painter->drawLine(c + QPointF(1, -3), c + QPointF(4, 0));
        painter->drawLine(c + QPointF(1, 3), c + QPointF(4, 0));
        break;
    case TCodeSlotStates::Waiting:
        painter->drawLine(c, c + QPointF(0, -4.5));
        painter->drawLine(c, c + QPointF(3, 0));
        break;
    case TCodeSlotStates::ChangedOnBus:
        // A question mark: something else wrote the slot.
        painter->drawArc(QRectF(c + QPointF(-2.5, -5), QSizeF(5, 5)), 180 * 16, -270 * 16);
        painter->drawLine(c + QPointF(0, 0), c + QPointF(0, 1.5));
        painter->drawPoint(c + QPointF(0, 4));
        break;
    default:
        painter->drawLine(c + QPointF(0, -4.5), c + QPointF(0, 1));
        painter->drawPoint(c + QPointF(0, 4));
        break;
    }
    painter->restore();
}

} // namespace

TListItemDelegate::TListItemDelegate(int ItemHeight, int PointSize, QObject *parent)
    : QStyledItemDelegate(parent)
    , FItemHeight(ItemHeight)
    , FPointSize(PointSize) {}

QSize TListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    // Every row gets the same height from the constructor, whatever its content; width comes from
    // the option, or 200 when that is zero or less.
    return {option.rect.width() > 0 ? option.rect.width() : 200, FItemHeight};
}

void TListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    QStyleOptionViewItem opt(option);
    // initStyleOption fills in the state and data for this index; text and icon are then dropped
    // so the style's own text does not collide with the text drawn below.
    initStyleOption(&opt, index);
    // Background and selection as the style draws them, without text or icon.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    // Without a widget the application style draws the row.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    // The current row of the list that has the keyboard: a clear frame, so
    // the arrow keys show where they are.
    const auto *view = qobject_cast<const QAbstractItemView *>(widget);
    // Only the current row of a view that has focus gets the frame; a delegate drawing for
    // something other than an item view never draws it.
    if (view && view->hasFocus() && view->currentIndex() == index) {
        painter->setPen(
            QPen(option.palette.color(QPalette::Active, QPalette::Highlight).darker(150), FocusFrame));
        painter->setBrush(Qt::NoBrush);
        // Shrunk by 1 so the 2-pixel pen stays inside this row and the next row cannot paint over
        // it.
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }
    // Insets 4 pixels left and right and 1 at top and bottom; the picture slot is a square as tall
    // as what remains, e.g. a 24-pixel row gives a 22-pixel slot and text starting 30 pixels in.
    const QRect r = option.rect.adjusted(4, 1, -4, -1);
    const int side = r.height();
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!picture.isNull()) {
        const QPixmap scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Centring in the slot: a 44 by 22 picture scales to 22 by 11 and is drawn (22 - 11) / 2 =
        // 5 pixels down.
        painter->drawPixmap(r.left() + (side - scaled.width()) / 2, r.top() + (side - scaled.height()) / 2,
                            scaled);
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
    QRect textRect = r.adjusted(side + 8, 0, 0, 0);
    const int state = index.data(TListItemsModel::StateRole).toInt();
    if (state != 0) {
        // The slot's state at the right, the text keeps clear of it.
        const QRect badge(r.right() - BadgeSide + 1, r.top() + (r.height() - BadgeSide) / 2, BadgeSide,
                          BadgeSide);
        paintStateBadge(painter, badge, state);
        textRect.setRight(badge.left() - 4);
    }

    const QString detail = index.data(TListItemsModel::DetailRole).toString();
    QFont detailFont = option.font;
    // The detail font is four fifths of the text size, at least 9: a size of 14 gives 11, a size
    // of 10 gives 8 and so 9.
    detailFont.setPixelSize(std::max(9, FPointSize * 4 / 5));
    QFont textFont = option.font;
    textFont.setPixelSize(FPointSize);

    const bool twoLines = FItemHeight >= 40;
    if (twoLines) {
        // Text above, detail below.
        const QRect top(textRect.left(), textRect.top(), textRect.width(), textRect.height() * 3 / 5);
        const QRect bottom(textRect.left(), top.bottom(), textRect.width(), textRect.height() - top.height());
        painter->setFont(textFont);
        painter->setPen(option.palette.color(QPalette::Active, textRole));
        painter->drawText(
            top, Qt::AlignLeft | Qt::AlignBottom,
            painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, top.width()));
        painter->setFont(detailFont);
        painter->setPen(selected ? option.palette.color(QPalette::Active, textRole)
                                 : QColor(0x60, 0x60, 0x60));
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignTop, detail);
    } else {
        // One line: the detail (the code number) in a narrow column, then the text.
        painter->setFont(detailFont);
        painter->setPen(selected ? option.palette.color(QPalette::Active, textRole)
                                 : QColor(0x60, 0x60, 0x60));
        // The detail column is as wide as "000)" plus 6, so it fits up to three digits and a
        // bracket, right-aligned; the text then starts 8 pixels after it and is cut off with an
        // ellipsis where it does not fit.
        const int detailWidth = painter->fontMetrics().horizontalAdvance(QStringLiteral("000)")) + 6;
        painter->drawText(QRect(textRect.left(), textRect.top(), detailWidth, textRect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, detail);
        textRect.setLeft(textRect.left() + detailWidth + 8);
        painter->setFont(textFont);
        painter->setPen(option.palette.color(QPalette::Active, textRole));
        painter->drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter,
            painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    }
    painter->restore();
}
