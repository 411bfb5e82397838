#pragma once

#include <QString>

// Folders the operating system names for us.
class SharedFolders {
public:
    // The all-users shared documents folder, without a trailing separator.
    // Windows: the shell's common documents folder; elsewhere the user's
    // documents folder. Empty when the platform cannot name it.
    static QString CommonDocuments();
    // Tests point the folder elsewhere; an empty path removes the override.
    static void setCommonDocumentsOverride(const QString &path);
};
