/*
 * Serves a vector of items to Qt views through the standard roles plus the Detail, MemberID,
 * Printable and State roles. SetItems, which Clear also uses, swaps the whole vector inside one
 * reset. ItemData reads two fields by name for callers that do not use roles.
 */
#include "TListItemsModel.h"

TListItemsModel::TListItemsModel(QObject *parent)
    : QAbstractListModel(parent) {}

int TListItemsModel::rowCount(const QModelIndex &parent) const {
    // A flat list: only the invisible root has rows, so any valid parent gets 0.
    return parent.isValid() ? 0 : int(FItems.size());
}

QVariant TListItemsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(FItems.size()))
        return {};
    const Item &item = FItems[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.Text;
    case Qt::DecorationRole:
        return item.Picture;
    case Qt::ToolTipRole:
        // The state text wins; an item with an empty StateTip shows its detail line instead.
        return item.StateTip.isEmpty() ? item.Detail : item.StateTip;
    case DetailRole:
        return item.Detail;
    case MemberIDRole:
        return item.MemberID;
    case PrintableRole:
        return item.Printable;
    case StateRole:
        return item.State;
    default:
        return {};
    }
}

QHash<int, QByteArray> TListItemsModel::roleNames() const {
    // The base role names are kept, and the four own roles are added beside them.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(DetailRole, "Detail");
    names.insert(MemberIDRole, "MemberID");
    names.insert(PrintableRole, "Printable");
    names.insert(StateRole, "State");
    return names;
}

void TListItemsModel::SetItems(std::vector<Item> Items) {
    // The move sits between begin and end of the reset, so views drop their indexes before the
    // vector changes.
    beginResetModel();
    FItems = std::move(Items);
    endResetModel();
}

void TListItemsModel::Clear() {
    SetItems({});
}

QString TListItemsModel::ItemData(int Row, const QString &Name) const {
    // A row out of range gives an empty string, where At would throw from vector::at.
    if (Row < 0 || Row >= int(FItems.size()))
        return {};
    const Item &item = FItems[size_t(Row)];
    if (Name == QLatin1String("MemberID"))
        return item.MemberID;
    if (Name == QLatin1String("Printable"))
        return item.Printable;
    return {};
}
