#pragma once

#include <QByteArray>
#include <QString>

// Replacing the whole content of a file in one step: the bytes go to a file
// beside it, are flushed (a flush refused for want of space would otherwise
// go unnoticed and the commit would put a short file in place) and that file
// is renamed over the old one. Whatever fails, the old file is left whole.
class TWholeFile {
public:
    // Where a replacement stopped.
    enum TStep { Done, Open, Write, Commit };
    // Error gets the system's reason when the step is not Done.
    static TStep Replace(const QString &FileName, const QByteArray &Bytes, QString *Error = nullptr);
};
