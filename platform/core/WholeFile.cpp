/*
 * Writes the bytes through a QSaveFile and commits them, reporting the step that failed and, if
 * asked, the system's reason.
 */
#include "WholeFile.h"

#include <QSaveFile>

TWholeFile::TStep TWholeFile::Replace(const QString &FileName, const QByteArray &Bytes, QString *Error) {
    QSaveFile file(FileName);
    const auto failed = [&](TStep Step) {
        if (Error)
            *Error = file.errorString();
        return Step;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(Open);
    if (file.write(Bytes) != Bytes.size() || !file.flush()) {
        // The reason is taken before cancelWriting, which sets its own error on the file.
        const TStep step = failed(Write);
        file.cancelWriting();
        return step;
    }
    if (!file.commit())
        return failed(Commit);
    return Done;
}
