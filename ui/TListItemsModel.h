#pragma once

#include <QAbstractListModel>
#include <QPixmap>
#include <QString>
#include <vector>

// The items of the module list and the code list: a text, a detail line, a
// picture and the item data "MemberID" (module list) and "Printable" (code
// list). Item data are read by name, as the window and printing address them.
// A code list item may carry the state of its slot (a TCodeSlotStates
// state); its tooltip then says what the state means.
class TListItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { DetailRole = Qt::UserRole + 1, MemberIDRole, PrintableRole, StateRole };

    struct Item {
        QString Text;
        QString Detail;
        QString MemberID;
        QString Printable;
        QPixmap Picture;
        // 0: no state picture.
        int State = 0;
        QString StateTip;
    };

    explicit TListItemsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The whole list is replaced at once: one reset instead of a row signal
    // per item while a list is built.
    void SetItems(std::vector<Item> Items);
    void Clear();
    const Item &At(int Row) const { return FItems.at(size_t(Row)); }
    int Count() const { return int(FItems.size()); }
    // Item data by name ("MemberID", "Printable"); empty for another name.
    QString ItemData(int Row, const QString &Name) const;

private:
    std::vector<Item> FItems;
};
