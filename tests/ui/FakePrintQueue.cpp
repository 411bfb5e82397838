/*
 * Replaces the system lp command in UI tests. install writes a shell script named lp into its own
 * folder and puts that folder first on PATH, and the script records every call. prints lists the
 * first argument of each call, arguments lists all arguments of the latest call, and printedFile
 * holds a copy of the printed file. forget deletes the argument record so a test can wait for the
 * next call, hidePrinters leaves only the fake on PATH, and the destructor restores the PATH saved
 * at construction.
 */
#include "FakePrintQueue.h"

#include <QFile>

FakePrintQueue::FakePrintQueue()
    : FPath(qgetenv("PATH")) {}

FakePrintQueue::~FakePrintQueue() {
    qputenv("PATH", FPath);
}

bool FakePrintQueue::install() {
    // The arguments file appears whole, so a test that waits for it never
    // reads half of it.
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "printf '%s\\n' \"$1\" >> '%1/lp.prints'\n"
                                          "printf '%s\\n' \"$@\" > '%1/lp.args.tmp'\n"
                                          "cat \"$1\" > '%1/printed.txt'\n"
                                          "mv '%1/lp.args.tmp' '%1/lp.args'\n")
                               .arg(FFolder.path());
    QFile lp(FFolder.filePath(QStringLiteral("lp")));
    if (!lp.open(QIODevice::WriteOnly) || lp.write(script.toLocal8Bit()) < 0)
        return false;
    lp.close();
    if (!lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    qputenv("PATH", FFolder.path().toLocal8Bit() + ':' + FPath);
    return true;
}

void FakePrintQueue::hidePrinters() {
    qputenv("PATH", FFolder.path().toLocal8Bit());
}

QStringList FakePrintQueue::arguments() const {
    QFile file(FFolder.filePath(QStringLiteral("lp.args")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList FakePrintQueue::prints() const {
    QFile file(FFolder.filePath(QStringLiteral("lp.prints")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Only lp.args is deleted; lp.prints keeps every earlier call.
void FakePrintQueue::forget() {
    QFile::remove(FFolder.filePath(QStringLiteral("lp.args")));
}

QString FakePrintQueue::printedFile() const {
    return FFolder.filePath(QStringLiteral("printed.txt"));
}
