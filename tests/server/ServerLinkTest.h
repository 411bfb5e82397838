#pragma once

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

// Gives this process and the servers it starts an embedded Firebird engine of
// their own (lock and temporary folders under root), so that another program
// using the engine cannot hold them up. Call before the first database is
// touched.
inline void isolateFirebirdEngine(const QString &root) {
    for (const char *name : {"FIREBIRD_LOCK", "FIREBIRD_TMP"}) {
        const QString folder = root + QStringLiteral("/firebird/") + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    }
}

// A loopback port that nothing listens on (taken from the system, then freed).
inline int closedLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const int port = probe.serverPort();
    probe.close();
    return port;
}
