/*
 * Looks up and edits the connection's "Name=Value" parameter lines and guards opening: Open
 * returns only when already connected and otherwise raises EDatabaseError.
 */
#include "DataSnapConnection.h"

#include "DatabaseError.h"

TDataSnapConnection::TDataSnapConnection(QObject *parent)
    : QObject(parent) {}

QString TDataSnapConnection::Param(const QString &name) const {
    for (const QString &line : FParams) {
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines without '=' and lines that begin with one; only the text before the
        // first '=' is the name, so a value may itself contain '='.
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void TDataSnapConnection::SetParam(const QString &name, const QString &value) {
    for (QString &line : FParams) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            // Only the first matching line changes, and it is rewritten with the caller's spelling
            // of the name.
            line = name + u'=' + value;
            return;
        }
    }
    FParams << name + u'=' + value;
}

void TDataSnapConnection::Open() {
    if (FConnected)
        return;
    // The message names the object by objectName, or "DataSnap" when that is empty.
    throw EDatabaseError(QStringLiteral("%1: no connection to the home server")
                             .arg(objectName().isEmpty() ? QStringLiteral("DataSnap") : objectName()));
}

void TDataSnapConnection::Close() {
    FConnected = false;
}
