/*
 * Keeps each monitor line as a compact Line_ record and writes its text only in Line, from the
 * shared function names and a table of sender names. FNames stores each distinct name once, lines
 * hold its index, and FNameIndex finds it again. Append adds one row with an insert signal; Clear
 * resets and drops the names too.
 */
#include "TMonitorModel.h"

TMonitorModel::TMonitorModel(QObject *parent)
    : QAbstractListModel(parent) {}

int TMonitorModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent has no rows.
    return parent.isValid() ? 0 : int(FLines.size());
}

QVariant TMonitorModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(FLines.size()))
        return {};
    return Line(index.row());
}

void TMonitorModel::SetFunctionNames(const QStringList &Names) {
    FFunctionNames = Names;
}

quint32 TMonitorModel::NameIndex(const QString &Name) {
    // A known name keeps its index; a new one is appended, so with two names stored a third new
    // name gets 2.
    const auto it = FNameIndex.constFind(Name);
    if (it != FNameIndex.constEnd())
        return it.value();
    const auto index = quint32(FNames.size());
    FNames << Name;
    FNameIndex.insert(Name, index);
    return index;
}

void TMonitorModel::Append(int Function, int Group, int Address, const QString &Name, int Hours, int Minutes,
                           int Seconds) {
    const int row = int(FLines.size());
    beginInsertRows(QModelIndex(), row, row);
    // Each number is stored in a single byte, cast to quint8.
    FLines.push_back({NameIndex(Name), quint8(Function), quint8(Group), quint8(Address), quint8(Hours),
                      quint8(Minutes), quint8(Seconds)});
    endInsertRows();
}

void TMonitorModel::Clear() {
    // An empty model skips the reset, so views get no signal.
    if (FLines.empty() && FNames.isEmpty())
        return;
    beginResetModel();
    // Swapping with an empty vector also releases the memory, which clear would keep.
    std::vector<Line_>().swap(FLines);
    FNames.clear();
    FNameIndex.clear();
    endResetModel();
}

QString TMonitorModel::Line(int Row) const {
    const Line_ &l = FLines.at(size_t(Row));
    // A function code with no name gives an empty first field, so the line then starts with a
    // space.
    const QString function = l.function < FFunctionNames.size() ? FFunctionNames.at(l.function) : QString();
    return function + u' ' + QString::number(l.group) + u' ' + QString::number(l.address) +
           QStringLiteral(" - ") + FNames.at(qsizetype(l.name)) + QStringLiteral(" (") +
           QString::number(l.hours) + u':' + QString::number(l.minutes) + u':' + QString::number(l.seconds) +
           u')';
}
