#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// The lines of the bus monitor. A line is kept as the telegram it describes
// (function, group, address, sender, time of arrival: 12 bytes) and written
// out only when it is shown, so a list of a million lines stays small and
// appending stays as cheap at the millionth line as at the first.
class TMonitorModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TMonitorModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The function names by function code, shared by every line.
    void SetFunctionNames(const QStringList &Names);
    // Appends the line "<function> <group> <address> - <name> (h:m:s)".
    void Append(int Function, int Group, int Address, const QString &Name, int Hours, int Minutes,
                int Seconds);
    void Clear();
    int Count() const { return int(FLines.size()); }
    QString Line(int Row) const;

private:
    struct Line_ {
        quint32 name;
        quint8 function;
        quint8 group;
        quint8 address;
        quint8 hours;
        quint8 minutes;
        quint8 seconds;
    };
    quint32 NameIndex(const QString &Name);

    std::vector<Line_> FLines;
    QStringList FFunctionNames;
    // Sender names, each kept once.
    QStringList FNames;
    QHash<QString, quint32> FNameIndex;
};
