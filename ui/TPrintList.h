#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// A list printed as the program prints its lists: a text file
// "PrintList<yy_MM_dd_hh_mm_ss>.txt" in Folder with a heading line (user,
// computer, moment) and then Lines, handed to the system's printing. An
// empty list leaves no file and tells the user there is nothing to print.
class TPrintList {
public:
    static void Print(const QString &Folder, const QDateTime &Now, const QStringList &Lines);
};
