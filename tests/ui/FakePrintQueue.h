#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in "lp" for the print tests: a shell script in a folder of its own
// that keeps its arguments and a copy of the file it was given, as a print
// queue would. The PATH of the test is restored when the queue goes.
class FakePrintQueue {
public:
    FakePrintQueue();
    ~FakePrintQueue();

    FakePrintQueue(const FakePrintQueue &) = delete;
    FakePrintQueue &operator=(const FakePrintQueue &) = delete;

    // Writes the script and puts its folder first on PATH; false when the
    // script could not be written.
    bool install();
    // PATH is the (empty) folder alone: no printer program anywhere.
    void hidePrinters();
    // The arguments of the last print, empty when none has come (yet).
    QStringList arguments() const;
    // The file of every print so far, in the order they started.
    QStringList prints() const;
    // Forgets the last print's arguments, for a test that prints again.
    void forget();
    // Where the copy of the printed file goes.
    QString printedFile() const;

private:
    QTemporaryDir FFolder;
    QByteArray FPath;
};
