/*
 * Shows a copy of TKeypadPeople through a filter. FRows maps each shown row to a person's place in
 * the copy, and FEnds holds each person's end day at that same place, so Person and End both go
 * through FRows. SetPeople and SetFilter rebuild FRows with Refilter inside a model reset. data
 * gives the end column as a date and each keypad cell through the code list item roles; headerData
 * and PrintLines write the same facts as text.
 */
#include "TPersonsModel.h"

#include "FormatSettings.h"
#include "TListItemsModel.h"

#include <QBrush>
#include <QColor>

namespace {

// The background of a person whose codes end within a week.
const QColor EndsSoonColour(0xff, 0xe0, 0xb0);

QString stateText(const TKeypadPeople::TSlot &Slot) {
    // A slot without a code reads "zonder code" unless it is waiting.
    if (!Slot.HasCode && Slot.State != TCodeSlotStates::Waiting)
        return QStringLiteral("zonder code");
    const QString tip = TCodeSlotStates::ToolTip(Slot.State, Slot.StateDate);
    // The state's tooltip with its first letter lowered, so it reads inside a sentence after "code
    // 2, ".
    return tip.isEmpty() ? QString() : tip.left(1).toLower() + tip.mid(1);
}

} // namespace

TPersonsModel::TPersonsModel(QObject *parent)
    : QAbstractTableModel(parent) {}

int TPersonsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(FRows.size());
}

int TPersonsModel::columnCount(const QModelIndex &parent) const {
    // One end column plus one per keypad: three keypads give four columns.
    return parent.isValid() ? 0 : FirstKeypadColumn + int(FPeople.Keypads().size());
}

void TPersonsModel::SetPeople(const TKeypadPeople &People, const TCodeEndDates &Ends, const QDate &Today) {
    beginResetModel();
    FPeople = People;
    FToday = Today;
    // FEnds is filled in People() order, one date per person, so it is indexed like People(), not
    // like the shown rows.
    FEnds.clear();
    for (const TKeypadPeople::TPerson &person : FPeople.People())
        FEnds << Ends.End(person.Name);
    // Refilter runs inside the reset, so views never see FRows half built.
    Refilter();
    endResetModel();
}

void TPersonsModel::SetFilter(const QString &Text) {
    beginResetModel();
    // Trimmed, so a filter of spaces alone is empty and shows every person.
    FFilter = Text.trimmed();
    Refilter();
    endResetModel();
}

void TPersonsModel::Refilter() {
    FRows.clear();
    // A name matches when it holds the filter in any case: "jan" keeps "Jansen". FRows stores the
    // person's place, not a copy.
    for (int i = 0; i < FPeople.People().size(); ++i)
        if (FFilter.isEmpty() || FPeople.People().at(i).Name.contains(FFilter, Qt::CaseInsensitive))
            FRows << i;
}

const TKeypadPeople::TPerson &TPersonsModel::Person(int Row) const {
    // Row counts shown rows, so it is mapped through FRows first.
    return FPeople.People().at(FRows.at(Row));
}

QDate TPersonsModel::End(int Row) const {
    return FEnds.at(FRows.at(Row));
}

bool TPersonsModel::EndsSoon(int Row) const {
    return TCodeEndDates::EndsSoon(End(Row), FToday);
}

int TPersonsModel::RowOf(const QString &Name) const {
    // Names are compared through TKeypadPeople::Key, and only the shown rows are searched, so a
    // person hidden by the filter gives -1.
    const QString key = TKeypadPeople::Key(Name);
    for (int row = 0; row < FRows.size(); ++row)
        if (Person(row).Key == key)
            return row;
    return -1;
}

QString TPersonsModel::KeypadText(const TKeypadModule &Module) {
    return Module.Name + QStringLiteral(" (") + Module.BusAddress() + u')';
}

QString TPersonsModel::SlotsText(const QList<TKeypadPeople::TSlot> &Slots) {
    QStringList parts;
    for (const TKeypadPeople::TSlot &slot : Slots) {
        const QString state = stateText(slot);
        // Slot numbers count from 0 and are shown from 1: slot 1 reads "code 2".
        parts << QStringLiteral("code %1").arg(slot.Slot + 1) +
                     (state.isEmpty() ? QString() : QStringLiteral(", ") + state);
    }
    return parts.join(QStringLiteral("; "));
}

QVariant TPersonsModel::data(const QModelIndex &index, int role) const {
    // columnCount() here is the root's count, the only one this table has.
    if (!index.isValid() || index.row() >= FRows.size() || index.column() >= columnCount())
        return {};
    const int row = index.row();
    // Worked out once for every role, since the background and both tooltips depend on it.
    const bool soon = EndsSoon(row);
    if (role == Qt::BackgroundRole)
        return soon ? QBrush(EndsSoonColour) : QVariant();
    if (index.column() == EndColumn) {
        const QDate end = End(row);
        switch (role) {
        case Qt::DisplayRole:
            return end.isValid() ? FormatSettings::DateToStr(end) : QString();
        case Qt::ToolTipRole:
            if (!end.isValid())
                return QStringLiteral("Geen einddatum");
            return (soon ? QStringLiteral("Eindigt binnen 7 dagen: de codes worden op %1 overal gewist")
                         : QStringLiteral("De codes worden op %1 overal gewist"))
                .arg(FormatSettings::DateToStr(end));
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return {};
        }
    }
    // Keypad columns index the person's Slots by keypad position: column 1 is keypad 0.
    const QList<TKeypadPeople::TSlot> &slots = Person(row).Slots.at(index.column() - FirstKeypadColumn);
    // An empty cell answers no role but the background, which was handled above.
    if (slots.isEmpty())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The code list's item: the number in the detail, no text beside it.
        return QString();
    case TListItemsModel::DetailRole: {
        QStringList numbers;
        for (const TKeypadPeople::TSlot &slot : slots)
            numbers << QString::number(slot.Slot + 1) + u')';
        return numbers.join(u' ');
    }
    case TListItemsModel::StateRole:
        // The cell shows the state of its first slot only.
        return int(slots.first().State);
    case Qt::DecorationRole:
        return FPicture;
    case Qt::ToolTipRole: {
        const QString text = SlotsText(slots);
        // SlotsText starts in lower case; its first letter is raised for the tooltip.
        return text.left(1).toUpper() + text.mid(1) +
               (soon
                    ? QStringLiteral("\nEindigt binnen 7 dagen (%1)").arg(FormatSettings::DateToStr(End(row)))
                    : QString());
    }
    default:
        return {};
    }
}

QVariant TPersonsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= FRows.size())
            return {};
        if (role == Qt::DisplayRole)
            return Person(section).Name;
        if (role == Qt::ToolTipRole) {
            // The tooltip reads "<name>: een code op 1 klavier", with "klavieren" for any other
            // count.
            const int keypads = Person(section).KeypadCount();
            return QStringLiteral("%1: een code op %2 %3")
                .arg(Person(section).Name)
                .arg(keypads)
                .arg(keypads == 1 ? QStringLiteral("klavier") : QStringLiteral("klavieren"));
        }
        return {};
    }
    if (section == EndColumn) {
        if (role == Qt::DisplayRole)
            return QStringLiteral("Geldig tot");
        if (role == Qt::ToolTipRole)
            return QStringLiteral("Op deze dag worden de codes van de persoon op alle klavieren gewist");
        return {};
    }
    const int keypad = section - FirstKeypadColumn;
    // Sections left of the keypad columns or past the last keypad give nothing.
    if (keypad < 0 || keypad >= FPeople.Keypads().size())
        return {};
    const TKeypadModule &module = FPeople.Keypads().at(keypad);
    if (role == Qt::DisplayRole)
        return module.Name + u'\n' + module.BusAddress();
    if (role == Qt::ToolTipRole)
        return QStringLiteral("%1 (%2, %3)").arg(module.Name, module.BusAddress(), module.Version);
    return {};
}

QStringList TPersonsModel::PrintLines(int Row) const {
    const TKeypadPeople::TPerson &person = Person(Row);
    QStringList lines;
    const QDate end = End(Row);
    lines << person.Name + (end.isValid()
                                ? QStringLiteral(" (geldig tot %1)").arg(FormatSettings::DateToStr(end))
                                : QString());
    // One indented line per keypad where the person has a slot; keypads without one are left out.
    for (int k = 0; k < FPeople.Keypads().size(); ++k)
        if (!person.Slots.at(k).isEmpty())
            lines << QStringLiteral("    ") + KeypadText(FPeople.Keypads().at(k)) + QStringLiteral(": ") +
                         SlotsText(person.Slots.at(k));
    return lines;
}
