#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

// A list printed as the program prints its lists: a text file
// "PrintList<yy_MM_dd_hh_mm_ss>.txt" in Folder with a heading line (user,
// computer, moment), the Subject line when there is one, and then Lines,
// handed to the system's printing. An empty list leaves no file and tells the
// user there is nothing to print; printing that cannot start or is refused
// is told in words of our own, with where the file is.
class TPrintList {
public:
    // HandedOver runs once the system's printing has taken the file (later,
    // from the event loop, as lp has to answer first), and only while
    // Context, when given, still exists.
    static void Print(const QString &Folder, const QDateTime &Now, const QStringList &Lines,
                      const QString &Subject = QString(), QObject *Context = nullptr,
                      const std::function<void()> &HandedOver = {});

    // How long lp may take to take a file before the print counts as failed.
    static int PrinterWaitMs;
};
