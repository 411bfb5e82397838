#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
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

// Path of a program built in this build tree (e.g. "tessaro").
QString builtProgram(const QString &relativePath);
