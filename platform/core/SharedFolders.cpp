/*
 * Names the shared documents folder, with a process-wide override taking precedence over the
 * platform's answer.
 */
#include "SharedFolders.h"

#include <QDir>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

namespace {
// A function-local static is built on first use, so the override exists whenever it is first read
// or set.
QString &overridePath() {
    static QString path;
    return path;
}
} // namespace

QString SharedFolders::CommonDocuments() {
    if (!overridePath().isEmpty())
        return QDir::toNativeSeparators(overridePath());
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_PATH] = {};
    // Any result other than S_OK gives an empty string.
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, buffer) == S_OK)
        return QString::fromWCharArray(buffer);
    return {};
#else
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#endif
}

void SharedFolders::setCommonDocumentsOverride(const QString &path) {
    overridePath() = path;
}
