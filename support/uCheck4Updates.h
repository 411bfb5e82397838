#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <functional>

// The check for a new release on the maker's web site. Class-level only.
//
// A pool task reads the release page; when it holds a release number higher
// than the program's own (compared part by part as numbers) it downloads the new program file beside the
// running one (running file + ".New"). The result is queued to the main thread, which tells OnUpdateResult
// and, after a download, puts the new file in place (the running file becomes running file + ".old"); the new
// release runs at the next start.
class TCheck4Updates {
public:
    // Update: a new program file was downloaded and is being put in place.
    using TUpdateRoutine = std::function<void(bool Update, const QString &RemoteRelease)>;

    // A receiver and its routine. The routine is called only while the
    // receiver lives, so a window destroyed before the result arrives is
    // simply not told.
    struct TUpdateResultSlot {
        QPointer<QObject> Receiver;
        TUpdateRoutine Routine;
    };

    // The program-wide result slot; set and read on the main thread only.
    // Not called at all when the check fails.
    static TUpdateResultSlot OnUpdateResult;

    // Starts the check as a task on the shared thread pool and returns at
    // once. LocalRelease is the program's release ("2.0.0"); AppName names
    // the release page and the patch file ("Tessaro"). Call on the main
    // thread. Addresses (the host may carry ":port"):
    //   https://<MakerWebHost>/Software/UpdateCheckers/<AppName>.html
    //   https://<MakerWebHost>/Software/<AppName>_Patch.exe
    // Failures go to the diagnostic logger and the log list as
    // "Fout tijdens Check4Update: ..."; so does a page without a release
    // number or with an older one. The patch is taken only uncompressed,
    // complete to its stated length and starting as a program for this
    // system does.
    static void Check4Update(const QString &LocalRelease, const QString &AppName);

    // The program ends: a running check gives up within a moment and no
    // check starts any more. Called by the end paths; the main loop's end
    // calls it too.
    static void Cancel();
    // Undoes Cancel; for tests.
    static void AllowChecksAgain();

    // The running program's file; by default the application's own file.
    // Tests point it at a file of their own; an empty path restores the
    // default.
    static QString ProgramFile();
    static void SetProgramFile(const QString &Path);

    // Certificates trusted for the maker's site; empty (the default) means
    // the system's store. Other TLS settings stay at Qt's defaults (TLS 1.2
    // and later).
    static void SetTrustedCertificates(const QList<QSslCertificate> &Certificates);

    // Time limits in milliseconds: PageMs for the release page and for any
    // silence during the patch download, PatchMs for the whole patch
    // download. Defaults 30000 and 900000.
    static void SetTimeLimits(int PageMs, int PatchMs);
    static int PageTimeLimit();
    static int PatchTimeLimit();
};
