#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

// A private world for one test program: HOME, the XDG folders and the shared
// documents folder point into a temporary folder, message boxes never block,
// and every host of the implementation settings points at loopback.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return FDir->path(); }
    QString documents() const;
    // The environment for a program of ours that the test starts: this one's
    // private folders, the offscreen platform, and every outside host of the
    // implementation settings at loopback.
    static QProcessEnvironment programEnvironment();

    // Where the shared reference folder is, or empty when absent.
    static QString sharedDir();

private:
    std::unique_ptr<QTemporaryDir> FDir;
};

// The files of a fuzz target's seed corpus, name and bytes, in name order.
QList<QPair<QString, QByteArray>> corpusFiles(const QString &folder);
// Runs every file of the corpus through the fuzz target's entry point, whose
// own checks abort on a fault. False when the folder holds no file.
bool replayCorpus(const QString &folder, int (*entry)(const uint8_t *data, size_t size));

// Path of a program built in this build tree (e.g. "tessaro").
QString builtProgram(const QString &relativePath);

// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Writes the bytes as the whole file (a test failure when it cannot).
void writeFile(const QString &path, const QByteArray &bytes);
