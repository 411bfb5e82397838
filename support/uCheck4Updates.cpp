#include "uCheck4Updates.h"

#include "DiagnosticLogger.h"
#include "Exception.h"
#include "ImplementationSettings.h"
#include "KVC_CStuff.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>

TCheck4Updates::TUpdateResultSlot TCheck4Updates::OnUpdateResult;

namespace {

const QString ErrorPrefix = QStringLiteral("Fout tijdens Check4Update: ");
const QString ReadyText = QStringLiteral("Update is ready for use");

struct Seams {
    QMutex lock;
    QString programFile;
    QList<QSslCertificate> trusted;
    int pageMs = 30000;
    int patchMs = 900000;
};

Seams &seams() {
    static Seams instance;
    return instance;
}

// Set once the program ends: a running check gives up, no new one starts.
std::atomic<bool> ending{false};

// How often a waiting request looks whether the program ends.
constexpr int EndPollMs = 50;

// The first bytes of a program for the running system.
#ifdef Q_OS_WIN
const QByteArray ProgramMagic("MZ");
#else
const QByteArray ProgramMagic("\x7F"
                              "ELF");
#endif

// Everything the task needs, copied on the calling thread.
struct CheckJob {
    QString localRelease;
    QString pageAddress;
    QString patchAddress;
    QString programFile;
    QSslConfiguration ssl;
    int pageMs = 0;
    int patchMs = 0;
};

std::filesystem::path toFsPath(const QString &path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Appends to the log list on the main thread: the log list module belongs to
// the main thread, which may free it while a task still runs.
void addLogListQueued(const QString &line) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [line] {
            if (dmCStuff)
                dmCStuff->AddLogList(line);
        },
        Qt::QueuedConnection);
}

QString releaseOf(const QByteArray &body) {
    QString text = QString::fromUtf8(body);
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0)
        text = text.mid(colon + 1);
    // Blanks and control characters go at both ends.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) <= u' ')
        ++start;
    while (end > start && text.at(end - 1) <= u' ')
        --end;
    return text.mid(start, end - start);
}

// The parts of a well-formed release number ("2.0.1"): digits separated by
// single dots; empty when the text is none.
QList<quint64> releaseParts(const QString &release) {
    QList<quint64> parts;
    if (release.isEmpty() || release.size() > 64)
        return {};
    for (const QString &part : release.split(u'.')) {
        if (part.isEmpty() || part.size() > 9)
            return {};
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return {};
        parts.append(part.toULongLong());
    }
    return parts;
}

// Part by part as numbers; a missing part counts as 0 ("2.1" equals "2.1.0").
int compareReleases(const QList<quint64> &a, const QList<quint64> &b) {
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const quint64 x = a.value(i, 0);
        const quint64 y = b.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

struct Answer {
    int status = 0;
    QByteArray body;   // when no sink was given
    qint64 stored = 0; // bytes handed to the sink
    qint64 declared = -1;
    QByteArray head; // the body's first bytes
    QByteArray encoding;
};

// GET of address, waited for on this thread. Redirects are followed unless
// they lead from HTTPS to HTTP. The request ends with an error when nothing
// arrives for idleMs or the whole takes longer than totalMs. The body goes to
// sink when given. Any failure, an HTTP error status included, raises.
Answer get(const QString &address, const QSslConfiguration &ssl, int idleMs, int totalMs, QIODevice *sink) {
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        throw ENetHTTPClientException(QStringLiteral("Invalid URL: %1").arg(address));

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setSslConfiguration(ssl);
    // Qt would ask for a compressed answer and, decompressing it, drop its
    // length: the length check needs the bytes as sent.
    request.setRawHeader("Accept-Encoding", "identity");

    Answer answer;
    QString failure;
    QEventLoop loop;
    QTimer idle;
    QTimer total;
    idle.setSingleShot(true);
    total.setSingleShot(true);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    const auto stop = [&](const QString &why) {
        if (failure.isEmpty())
            failure = why;
        reply->abort();
        loop.quit();
    };
    const auto take = [&] {
        const QByteArray chunk = reply->readAll();
        if (answer.head.size() < ProgramMagic.size())
            answer.head += chunk.left(ProgramMagic.size() - answer.head.size());
        if (!sink) {
            answer.body += chunk;
        } else if (sink->write(chunk) != chunk.size()) {
            stop(QStringLiteral("Cannot write the download: %1").arg(sink->errorString()));
            return;
        }
        answer.stored += chunk.size();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        idle.start(idleMs);
        take();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("No answer from %1 within %2 ms").arg(address).arg(idleMs));
    });
    QObject::connect(&total, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("Download of %1 not complete within %2 ms").arg(address).arg(totalMs));
    });
    QTimer endPoll;
    QObject::connect(&endPoll, &QTimer::timeout, &loop, [&] {
        if (ending)
            stop(QStringLiteral("Check cancelled: the program ends"));
    });
    idle.start(idleMs);
    total.start(totalMs);
    endPoll.start(EndPollMs);
    if (!reply->isFinished() && !ending)
        loop.exec();
    idle.stop();
    total.stop();
    endPoll.stop();
    if (ending && failure.isEmpty())
        failure = QStringLiteral("Check cancelled: the program ends");
    if (failure.isEmpty())
        take();

    if (!failure.isEmpty())
        throw ENetHTTPClientException(failure);
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError)
        throw ENetHTTPClientException(reply->errorString(), answer.status);
    if (answer.status < 200 || answer.status > 299)
        throw ENetHTTPClientException(
            QStringLiteral("HTTP status %1 from %2").arg(answer.status).arg(address), answer.status);
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        answer.declared = length.toLongLong();
    answer.encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return answer;
}

// Downloads the patch into programFile + ".New". The file appears only after
// a complete, non-empty answer with status 200; until then the bytes go to a
// temporary file beside it, which a failure removes.
void downloadPatch(const CheckJob &job) {
    const QString newFile = job.programFile + QStringLiteral(".New");
    QSaveFile file(newFile);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(newFile, file.errorString()),
                        QStringLiteral("EFCreateError"));
    // The new program must be as runnable as the one it replaces.
    const QFileInfo program(job.programFile);
    if (program.exists())
        file.setPermissions(program.permissions());

    const Answer answer = get(job.patchAddress, job.ssl, job.pageMs, job.patchMs, &file);
    if (answer.status != 200)
        throw ENetHTTPClientException(
            QStringLiteral("HTTP status %1 from %2").arg(answer.status).arg(job.patchAddress), answer.status);
    if (!answer.encoding.isEmpty() && answer.encoding != "identity")
        throw ENetHTTPClientException(QStringLiteral("Download of %1 is encoded (%2)")
                                          .arg(job.patchAddress, QString::fromLatin1(answer.encoding)));
    if (answer.declared < 0)
        throw ENetHTTPClientException(QStringLiteral("Download of %1 has no length").arg(job.patchAddress));
    if (answer.stored != answer.declared)
        throw ENetHTTPClientException(QStringLiteral("Download of %1 incomplete: %2 of %3 bytes")
                                          .arg(job.patchAddress)
                                          .arg(answer.stored)
                                          .arg(answer.declared));
    if (answer.stored == 0)
        throw ENetHTTPClientException(QStringLiteral("Download of %1 is empty").arg(job.patchAddress));
    if (answer.head != ProgramMagic)
        throw ENetHTTPClientException(
            QStringLiteral("Download of %1 is not a program for this system").arg(job.patchAddress));
    if (!file.flush() || !file.commit())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(newFile, file.errorString()),
                        QStringLiteral("EFCreateError"));
}

// On the main thread: tell the slot, then put a downloaded program in place.
void complete(bool update, const QString &remoteRelease, const QString &programFile) {
    const TCheck4Updates::TUpdateResultSlot slot = TCheck4Updates::OnUpdateResult;
    if (slot.Receiver && slot.Routine)
        slot.Routine(update, remoteRelease);
    if (!update)
        return;

    CodeLog().Send(ReadyText);
    if (dmCStuff)
        dmCStuff->AddLogList(ReadyText);
    const std::filesystem::path program = toFsPath(programFile);
    const std::filesystem::path old = toFsPath(programFile + QStringLiteral(".old"));
    const std::filesystem::path newer = toFsPath(programFile + QStringLiteral(".New"));
    std::error_code ignored;
    if (std::filesystem::exists(old, ignored))
        std::filesystem::remove(old, ignored);
    // A running program's file may be moved; whether it was shows below.
    std::filesystem::rename(program, old, ignored);
    std::error_code error;
    std::filesystem::rename(newer, program, error);
    if (error && dmCStuff)
        dmCStuff->AddLogList(QStringLiteral("Rename file failed.Error: ") + QString::number(error.value()));
}

void runCheck(const CheckJob &job) {
    try {
        CodeLog().Send(QStringLiteral("Zoek naar update via : ") + job.pageAddress);
        const Answer page = get(job.pageAddress, job.ssl, job.pageMs, job.pageMs, nullptr);
        const QString remoteRelease = releaseOf(page.body);
        CodeLog().Send(QStringLiteral("Remote: ") + remoteRelease + QStringLiteral(" - > Lokaal: ") +
                       job.localRelease);
        const QList<quint64> remote = releaseParts(remoteRelease);
        const QList<quint64> local = releaseParts(job.localRelease);
        if (remote.isEmpty())
            throw Exception(QStringLiteral("No release number on %1").arg(job.pageAddress),
                            QStringLiteral("EConvertError"));
        if (local.isEmpty())
            throw Exception(
                QStringLiteral("The program's release \"%1\" is no release number").arg(job.localRelease),
                QStringLiteral("EConvertError"));
        const int order = compareReleases(remote, local);
        if (order < 0)
            throw Exception(QStringLiteral("Release %1 on %2 is older than %3")
                                .arg(remoteRelease, job.pageAddress, job.localRelease),
                            QStringLiteral("EConvertError"));
        bool update = false;
        if (order > 0) {
            downloadPatch(job);
            update = true;
        }
        if (ending)
            throw Exception(QStringLiteral("Check cancelled: the program ends"), QStringLiteral("EAbort"));
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [update, remoteRelease, file = job.programFile] { complete(update, remoteRelease, file); },
                Qt::QueuedConnection);
    } catch (const std::exception &E) {
        CodeLog().Send(ErrorPrefix + QStringLiteral("[") + exceptionClassName(E) + QStringLiteral("] ") +
                       exceptionMessage(E));
        // The log list goes with the program's end.
        if (!ending)
            addLogListQueued(ErrorPrefix + exceptionMessage(E));
    }
}

} // namespace

void TCheck4Updates::Check4Update(const QString &LocalRelease, const QString &AppName) {
    if (ending) {
        CodeLog().Send(QStringLiteral("Check4Update: the program ends, no check"));
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    static bool watchingQuit = false;
    if (app && !watchingQuit) {
        // The main loop's end (the settings dialog's way out) waits for the
        // thread pool: the check must not hold it.
        watchingQuit = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &TCheck4Updates::Cancel);
    }
    const QString site = ImplementationSettings::makerWebHost();
    CheckJob job;
    job.localRelease = LocalRelease;
    job.pageAddress = QStringLiteral("https://") + site + QStringLiteral("/Software/UpdateCheckers/") +
                      AppName + QStringLiteral(".html");
    job.patchAddress = QStringLiteral("https://") + site + QStringLiteral("/Software/") + AppName +
                       QStringLiteral("_Patch.exe");
    job.programFile = ProgramFile();
    job.ssl = QSslConfiguration::defaultConfiguration();
    {
        QMutexLocker locker(&seams().lock);
        if (!seams().trusted.isEmpty())
            job.ssl.setCaCertificates(seams().trusted);
        job.pageMs = seams().pageMs;
        job.patchMs = seams().patchMs;
    }
    QThreadPool::globalInstance()->start([job] { runCheck(job); });
}

void TCheck4Updates::Cancel() {
    ending = true;
}

void TCheck4Updates::AllowChecksAgain() {
    ending = false;
}

QString TCheck4Updates::ProgramFile() {
    {
        QMutexLocker locker(&seams().lock);
        if (!seams().programFile.isEmpty())
            return seams().programFile;
    }
    return QCoreApplication::applicationFilePath();
}

void TCheck4Updates::SetProgramFile(const QString &Path) {
    QMutexLocker locker(&seams().lock);
    seams().programFile = Path;
}

void TCheck4Updates::SetTrustedCertificates(const QList<QSslCertificate> &Certificates) {
    QMutexLocker locker(&seams().lock);
    seams().trusted = Certificates;
}

void TCheck4Updates::SetTimeLimits(int PageMs, int PatchMs) {
    QMutexLocker locker(&seams().lock);
    seams().pageMs = PageMs;
    seams().patchMs = PatchMs;
}

int TCheck4Updates::PageTimeLimit() {
    QMutexLocker locker(&seams().lock);
    return seams().pageMs;
}

int TCheck4Updates::PatchTimeLimit() {
    QMutexLocker locker(&seams().lock);
    return seams().patchMs;
}
