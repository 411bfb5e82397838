#pragma once

#include "TCodeEndDates.h"
#include "TKeypadPeople.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QPixmap>

// The person window's table: a row per person (the name in the row's
// header), the end day in the first column, then a column per keypad with
// the person's code numbers there and the state of the slot, drawn as a
// code list item (TListItemDelegate's roles). An empty cell: no code there.
// The filter keeps the people whose name holds its text.
class TPersonsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int EndColumn = 0;
    static constexpr int FirstKeypadColumn = 1;

    explicit TPersonsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The picture of a cell with a code (the code list's key).
    void SetPicture(const QPixmap &Picture) { FPicture = Picture; }
    void SetPeople(const TKeypadPeople &People, const TCodeEndDates &Ends, const QDate &Today);
    void SetFilter(const QString &Text);

    int Total() const { return int(FPeople.People().size()); }
    const TKeypadPeople &People() const { return FPeople; }
    // The person shown in Row.
    const TKeypadPeople::TPerson &Person(int Row) const;
    QDate End(int Row) const;
    // The row of the person Name stands for, -1 when not shown.
    int RowOf(const QString &Name) const;
    // The printed lines of a shown row: the person (and end day), then a
    // line per keypad with the code numbers and their states. Never a code.
    QStringList PrintLines(int Row) const;
    // "Klavier voordeur (3.30)".
    static QString KeypadText(const TKeypadModule &Module);
    // "code 2, in de module (08-03-2024)" of a person's slots on a keypad.
    static QString SlotsText(const QList<TKeypadPeople::TSlot> &Slots);

private:
    bool EndsSoon(int Row) const;
    void Refilter();

    TKeypadPeople FPeople;
    QList<QDate> FEnds;
    QDate FToday;
    QString FFilter;
    // The shown people, by their place in FPeople.
    QList<int> FRows;
    QPixmap FPicture;
};
