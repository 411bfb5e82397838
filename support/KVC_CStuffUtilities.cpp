// TdmCStuff: the common utilities.

#include "KVC_CStuff.h"

#include "DiagnosticLogger.h"
#include "ImplementationSettings.h"
#include "TessaroVersion.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h maps GetUserName to GetUserNameW; keep the member's own name.
#undef GetUserName
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// Shared time limit, in milliseconds, for every httpGet; atomic so SetHttpTimeout on one thread
// and a request on another do not race. Each request reads it once, so a change affects only
// requests started afterwards.
std::atomic<int> httpTimeoutMs{10000};

constexpr qint64 StreamChunkSize = 1048576; // 1 MiB

// ---------------------------------------------------------------------------
// HTTP GET with a time limit

struct HttpAnswer {
    bool ok = false; // an answer with status below 400 arrived
    int status = 0;  // HTTP status, 0 when there was no answer
    QString body;    // decoded by the answer's charset (UTF-8 by default)
    QString error;   // why it failed
};

// Takes the charset parameter from a Content-Type value, e.g. "text/html; charset=\"ISO-8859-1\""
// yields ISO-8859-1, since a quote, ";" or whitespace ends the name. A header without charset, or
// a name Qt does not know (invalid decoder), falls back to UTF-8.
QString decodeBody(const QByteArray &bytes, const QString &contentType) {
    static const QRegularExpression charsetPattern(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    const auto match = charsetPattern.match(contentType);
    if (match.hasMatch()) {
        // QStringDecoder takes the encoding name as 8-bit text, hence the Latin-1 conversion.
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// Sends a GET to url and waits for the whole answer, at most the HTTP time
// limit. Redirects are followed unless they lead from HTTPS to HTTP. While it
// waits, pending events other than user input are processed.
HttpAnswer httpGet(const QUrl &url) {
    HttpAnswer answer;
    if (!url.isValid()) {
        answer.error = QStringLiteral("Invalid URL: %1").arg(url.toString());
        return answer;
    }
    // Manager, loop and timer live only for this call; nothing outlives the return.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // Declared after the manager, so the reply is destroyed before the manager that created it.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&timedOut, &loop] {
        timedOut = true;
        loop.quit();
    });
    const int limit = httpTimeoutMs.load();
    timer.start(limit);
    // A reply that already finished before the connection was made would never emit finished
    // again, and the loop would sit out the whole time limit.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    // Both conditions are needed: if the timer fired but the reply finished in the same pass, the
    // answer is still used.
    if (timedOut && !reply->isFinished()) {
        reply->abort();
        answer.error = QStringLiteral("No answer from %1 within %2 ms").arg(url.toString()).arg(limit);
        return answer;
    }
    // Stays 0 when there was no HTTP answer at all, e.g. a refused connection.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is read and decoded before the error checks, so a failing answer still carries its
    // page text while ok stays false.
    const QByteArray bytes = reply->readAll();
    answer.body = decodeBody(bytes, reply->header(QNetworkRequest::ContentTypeHeader).toString());
    if (reply->error() != QNetworkReply::NoError) {
        answer.error = reply->errorString();
        return answer;
    }
    // Reached only when the reply reports no error but the status is 400 or more; the status then
    // becomes the error text.
    if (answer.status >= 400) {
        answer.error = QStringLiteral("HTTP status %1").arg(answer.status);
        return answer;
    }
    answer.ok = true;
    return answer;
}

// The text of s between the first occurrence of after and the next occurrence
// of before; found is false when either is missing.
QString between(const QString &s, const QString &after, const QString &before, bool &found) {
    found = false;
    const qsizetype start = s.indexOf(after);
    if (start < 0)
        return QString();
    const QString rest = s.mid(start + after.size());
    const qsizetype end = rest.indexOf(before);
    if (end < 0)
        return QString();
    found = true;
    return rest.left(end);
}

// ---------------------------------------------------------------------------
// Streams

void requireReadable(QIODevice *device, const char *what) {
    // The second Exception argument names the kind of error; a nil device is checked before its
    // open mode.
    if (!device)
        throw Exception(QStringLiteral("%1 is nil").arg(QLatin1String(what)),
                        QStringLiteral("EArgumentNilException"));
    if (!device->isReadable())
        throw Exception(QStringLiteral("%1 is not open for reading").arg(QLatin1String(what)),
                        QStringLiteral("EReadError"));
}

void requireWritable(QIODevice *device, const char *what) {
    if (!device)
        throw Exception(QStringLiteral("%1 is nil").arg(QLatin1String(what)),
                        QStringLiteral("EArgumentNilException"));
    if (!device->isWritable())
        throw Exception(QStringLiteral("%1 is not open for writing").arg(QLatin1String(what)),
                        QStringLiteral("EWriteError"));
}

// A partial write counts as a failure just like -1, so callers never continue with a truncated
// copy.
void writeAll(QIODevice *target, const char *data, qint64 size) {
    if (target->write(data, size) != size)
        throw Exception(QStringLiteral("Stream write error: %1").arg(target->errorString()),
                        QStringLiteral("EWriteError"));
}

// Reads source in chunks of 1 MiB and writes each chunk to target at its
// position; stops after the first read that returns less than a full chunk.
void copyInChunks(QIODevice *source, QIODevice *target) {
    // The label appears in the error text; a nil or closed source throws before the buffer is
    // allocated.
    requireReadable(source, "DataSnapStream");
    // One buffer is reused for every read; only its first count bytes are ever written, so
    // zero-filling is skipped.
    QByteArray chunk(StreamChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 count = source->read(chunk.data(), StreamChunkSize);
        if (count < 0)
            throw Exception(QStringLiteral("Stream read error: %1").arg(source->errorString()),
                            QStringLiteral("EReadError"));
        if (count > 0)
            writeAll(target, chunk.constData(), count);
        // Example: a 2.5 MiB source takes reads of 1 MiB, 1 MiB and 0.5 MiB, the last ending the
        // loop; a source of exactly 2 MiB needs a fourth read returning 0.
        if (count < StreamChunkSize)
            break;
    }
}

// ---------------------------------------------------------------------------
// File system paths

std::filesystem::path toFsPath(const QString &path) {
#ifdef Q_OS_WIN
    // Windows keeps names as UTF-16; elsewhere encodeName gives the local 8-bit encoding the file
    // system uses.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Inverse of toFsName, turning a native entry name back into a QString with the same encoding
// rules.
QString fromFsName(const std::filesystem::path &name) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(name.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(name.native()));
#endif
}

#ifndef Q_OS_WIN
// The system error to report for a program that QProcess could not start.
int startErrorCode(const QString &program) {
    // Mimics the errno a failed exec would give: a name without "/" is searched on PATH; not found
    // gives ENOENT, a directory or non-executable file EACCES, and an existing executable that
    // still did not start ENOEXEC.
    const QString resolved = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty())
        return ENOENT;
    const QFileInfo info(resolved);
    if (!info.exists())
        return ENOENT;
    if (info.isDir() || !info.isExecutable())
        return EACCES;
    return ENOEXEC;
}
#endif

// The status page of the player at IPAd: an IP address or a host name,
// optionally with a port ("192.168.1.20", "192.168.1.20:8080",
// "[fe80::1]:8080", "player-1.local"). Anything else (user info, a path, a
// query) is refused rather than pasted into the URL, where it could send the
// request to another host or page.
QUrl nuvoStatusUrl(const QString &IPAd) {
    // Exactly one colon splits host and port; text with two or more colons and no brackets stays
    // whole and is accepted only if it parses as an IPv6 address.
    QString hostText = IPAd;
    QString portText;
    if (IPAd.startsWith(u'[')) {
        const qsizetype close = IPAd.indexOf(u']');
        const QString rest = close < 0 ? QString() : IPAd.mid(close + 1);
        // After "]" only nothing or ":port" may follow, so "[::1]x" is refused.
        if (close < 0 || (!rest.isEmpty() && !rest.startsWith(u':')))
            return {};
        hostText = IPAd.mid(1, close - 1);
        portText = rest.mid(1);
        // "[::1]:" has a colon but no port and is refused.
        if (!rest.isEmpty() && portText.isEmpty())
            return {};
    } else if (IPAd.count(u':') == 1) {
        hostText = IPAd.section(u':', 0, 0);
        portText = IPAd.section(u':', 1);
        // "host:" with an empty port is refused rather than treated as no port.
        if (portText.isEmpty())
            return {};
    }
    // Dot-separated labels of 1 to 63 letters, digits or hyphens, none starting or ending with a
    // hyphen.
    static const QRegularExpression hostName(
        QStringLiteral("^(?!-)[A-Za-z0-9-]{1,63}(?<!-)(\\.(?!-)[A-Za-z0-9-]{1,63}(?<!-))*$"));
    QHostAddress address;
    // Whitespace around the host is refused rather than trimmed.
    if (hostText != hostText.trimmed())
        return {};
    // A parsed address is rewritten in QHostAddress's normal text; text inside brackets must be an
    // address, never a host name.
    if (address.setAddress(hostText))
        hostText = address.toString();
    else if (IPAd.startsWith(u'[') || !hostName.match(hostText).hasMatch())
        return {};
    int port = -1;
    if (!portText.isEmpty()) {
        for (const QChar c : portText)
            if (c < u'0' || c > u'9')
                return {};
        // More than five digits becomes 0 and is refused, so toInt never sees an oversized number;
        // "08080" becomes 8080, while "99999" fails the range check.
        port = portText.size() <= 5 ? portText.toInt() : 0;
        if (port < 1 || port > 0xFFFF)
            return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(hostText);
    // Port -1 means none, so the URL uses the HTTP default port.
    url.setPort(port);
    url.setPath(QStringLiteral("/home.fcgi"));
    return url;
}

} // namespace

// ---------------------------------------------------------------------------
// Password digest and complement cipher

QString TdmCStuff::HashPassw(const QString &Passw) const {
    // Each UTF-16 unit below 128 is kept and every other one becomes "?", so "é" and "ü" hash the
    // same; the result is the MD5 digest as 32 upper-case hex digits.
    QByteArray bytes;
    bytes.reserve(Passw.size());
    for (const QChar c : Passw)
        bytes.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

// Flips every bit of each UTF-16 unit, so applying it twice returns the input and one method both
// encodes and decodes; "A" (0x0041) becomes 0xFFBE.
QString TdmCStuff::EnDeCrypt(const QString &Value) const {
    QString result(Value.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Value.size(); ++i)
        result[i] = QChar(char16_t(~Value.at(i).unicode()));
    return result;
}

// ---------------------------------------------------------------------------
// Version number

void TdmCStuff::GetBuildInfo(quint16 &V1, quint16 &V2, quint16 &V3, quint16 &V4) const {
#ifdef Q_OS_WIN
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A length equal to the buffer size means the path was cut off; the outputs are then left as
    // the caller set them.
    if (length == 0 || length >= path.size())
        return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &handle);
    if (size == 0)
        return; // no version record: the outputs stay as the caller set them
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path.data(), 0, size, data.data()))
        return;
    VS_FIXEDFILEINFO *info = nullptr;
    UINT infoLength = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &infoLength) || !info ||
        infoLength < sizeof(VS_FIXEDFILEINFO))
        return;
    // The MS word holds major (high) and minor (low), the LS word the third and fourth parts.
    V1 = HIWORD(info->dwFileVersionMS);
    V2 = LOWORD(info->dwFileVersionMS);
    V3 = HIWORD(info->dwFileVersionLS);
    V4 = LOWORD(info->dwFileVersionLS);
#else
    // The build's version record (an empty component counts as 0).
    V1 = quint16(TESSARO_VERSION_MAJOR + 0);
    V2 = quint16(TESSARO_VERSION_MINOR + 0);
    V3 = quint16(TESSARO_VERSION_PATCH + 0);
    V4 = quint16(TESSARO_VERSION_TWEAK + 0);
#endif
}

QString TdmCStuff::GetBuildInfoAsString() const {
    quint16 V1 = 0, V2 = 0, V3 = 0, V4 = 0;
    GetBuildInfo(V1, V2, V3, V4);
    return QStringLiteral("%1.%2.%3.%4").arg(V1).arg(V2).arg(V3).arg(V4);
}

// Same lookup as GetBuildInfoAsString with the fourth part left out.
QString TdmCStuff::GetBuildInfoAsString3() const {
    quint16 V1 = 0, V2 = 0, V3 = 0, V4 = 0;
    GetBuildInfo(V1, V2, V3, V4);
    return QStringLiteral("%1.%2.%3").arg(V1).arg(V2).arg(V3);
}

// ---------------------------------------------------------------------------
// Network

QString TdmCStuff::GetIP() const {
    // allAddresses() lists the addresses of the interfaces that are up, in
    // the order the network stack reports them.
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    // The first non-loopback IPv4 address wins; with none, e.g. no network, the loopback text is
    // returned.
    for (const QHostAddress &address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

// Asks the configured lookup service and takes the text between the first ": " and the next "</";
// a failed request or a page without that pattern gives "n/a".
QString TdmCStuff::GetPublicIP() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(ImplementationSettings::ipLookupHost());
    url.setPort(ImplementationSettings::ipLookupPort());
    url.setPath(QStringLiteral("/"));
    const HttpAnswer answer = httpGet(url);
    if (!answer.ok)
        return QStringLiteral("n/a");
    bool found = false;
    const QString address = between(answer.body, QStringLiteral(": "), QStringLiteral("</"), found);
    return found ? address : QStringLiteral("n/a");
}

bool TdmCStuff::HasInternet() const {
    const QString site = ImplementationSettings::probeSite();
    const QUrl url(site.contains(QStringLiteral("://")) ? site : QStringLiteral("http://") + site + u'/');
    const HttpAnswer answer = httpGet(url);
    return answer.ok && !answer.body.isEmpty();
}

QString TdmCStuff::GetNuvoName(const QString &IPAd) const {
    const QUrl url = nuvoStatusUrl(IPAd);
    // A refused address throws with status 0 before any request is sent.
    if (!url.isValid())
        throw ENetHTTPClientException(QStringLiteral("Invalid player address \"%1\"").arg(IPAd), 0);
    const HttpAnswer answer = httpGet(url);
    if (!answer.ok)
        throw ENetHTTPClientException(answer.error, answer.status);

    // Dropping line breaks and tabs and the space before "<" lets the searches match across lines:
    // "Zone Name: Kitchen \n</td>" becomes "Zone Name: Kitchen</td>", giving "Kitchen".
    QString page = answer.body;
    page.remove(u'\r');
    page.remove(u'\n');
    page.remove(u'\t');
    page.replace(QStringLiteral(" <"), QStringLiteral("<"));
    // "&amp;" is decoded first, so "&amp;quot;" ends as a plain quote after the next step.
    page.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    page.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    page.replace(QStringLiteral("&apos;"), QStringLiteral("'"));

    bool found = false;
    const QString zoneName = between(page, QStringLiteral("Zone Name: "), QStringLiteral("<"), found);
    // The zone name is preferred; a missing or empty one falls back to the Friendly Name cell, and
    // with neither present the result is empty.
    if (!zoneName.isEmpty())
        return zoneName;
    return between(page, QStringLiteral("Friendly Name</td><td>"), QStringLiteral("<"), found);
}

int TdmCStuff::HttpTimeout() {
    return httpTimeoutMs.load();
}

// Stored unchecked; the timer in httpGet receives the value as given.
void TdmCStuff::SetHttpTimeout(int milliseconds) {
    httpTimeoutMs.store(milliseconds);
}

// ---------------------------------------------------------------------------
// User and programs

QString TdmCStuff::GetUserName() const {
    // Same result as the static LoginName, which needs no instance.
    return LoginName();
}

QString TdmCStuff::LoginName() {
#ifdef Q_OS_WIN
    wchar_t buffer[1024];
    DWORD size = 1024;
    if (!GetUserNameW(buffer, &size))
        throw EOSError::lastError();
    // On success size counts the terminating null, hence size - 1.
    return QString::fromWCharArray(buffer, int(size > 0 ? size - 1 : 0));
#else
    // sysconf returns -1 when there is no fixed limit; a fixed starting size is used then.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(std::size_t(bufferSize), '\0');
    passwd entry{};
    passwd *result = nullptr;
    int rc = 0;
    // ERANGE means the buffer was too small; it doubles until the entry fits.
    while ((rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (rc != 0)
        throw EOSError::fromCode(rc);
    // rc 0 with a null result means the effective user id has no password entry.
    if (!result)
        throw EOSError::fromCode(ENOENT); // the user has no entry
    return QString::fromLocal8Bit(entry.pw_name);
#endif
}

void TdmCStuff::ExecuteAndWait(const QString &aCommando) const {
    const QString commandLine = aCommando.trimmed();
#ifdef Q_OS_WIN
    // CreateProcessW may write into the command line, so it needs a mutable, null-terminated copy.
    std::wstring command = commandLine.toStdWString();
    command.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                        nullptr, &startup, &info))
        throw EOSError::lastError();
    // Polls every 10 ms and processes events meanwhile; the exit code is not examined.
    while (WaitForSingleObject(info.hProcess, 10) == WAIT_TIMEOUT)
        QCoreApplication::processEvents();
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
#else
    // splitCommand honours quotes; a blank command gives no program and throws ENOENT.
    const QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        throw EOSError::fromCode(ENOENT);
    QProcess process;
    process.setProgram(arguments.first());
    process.setArguments(arguments.mid(1));
    // The child shares the parent's standard handles.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    // -1 waits without limit for the start or the failure to start.
    if (!process.waitForStarted(-1))
        throw EOSError::fromCode(startErrorCode(arguments.first()));
    // The NotRunning check ends the wait when the process has stopped but waitForFinished still
    // returns false, e.g. after a crash.
    while (!process.waitForFinished(10)) {
        if (process.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents();
    }
#endif
}

// ---------------------------------------------------------------------------
// Texts

QString TdmCStuff::GenerateGuid() const {
    // Braced, upper-case form, 38 characters such as "{0F1E2D3C-...}".
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Empty strings and unknown types pass; only ASCII letters and digits count, so accented letters
// fail.
bool TdmCStuff::ValidString(const QString &TheString, const QString &TheType) const {
    if (TheString.isEmpty())
        return true;
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const auto isLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    if (TheType == QLatin1String("FileName")) {
        for (const QChar ch : TheString) {
            const char16_t c = ch.unicode();
            if (!(isDigit(c) || isLetter(c) || c == u'@' || c == u'_'))
                return false;
        }
        return true;
    }
    if (TheType == QLatin1String("MemberName")) {
        // MemberName also allows space and these punctuation characters.
        static const QString punctuation = QStringLiteral(" &()+,-./:@_");
        for (const QChar ch : TheString) {
            const char16_t c = ch.unicode();
            if (!(isDigit(c) || isLetter(c) || punctuation.contains(ch)))
                return false;
        }
        return true;
    }
    return true;
}

bool TdmCStuff::IsEmailValid(const QString &MailAddress) const {
    // Only the first "@" splits; a second "@" lands in the domain and fails the character check.
    const qsizetype at = MailAddress.indexOf(u'@');
    if (at < 0)
        return false;
    const QString local = MailAddress.left(at);
    const QString domain = MailAddress.mid(at + 1);
    if (local.isEmpty())
        return false;
    if (domain.size() < 5)
        return false;
    const qsizetype dot = domain.indexOf(u'.');
    // The first "." (1-based position dot + 1) at most two characters before the end.
    if (dot < 0 || dot + 1 > domain.size() - 2)
        return false;
    const auto allowed = [](QChar ch) {
        const char16_t c = ch.unicode();
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'.' || c == u'_';
    };
    for (const QChar ch : local)
        if (!allowed(ch))
            return false;
    for (const QChar ch : domain)
        if (!allowed(ch))
            return false;
    return true;
}

// Text of up to 8 characters goes to r1 alone; longer text is split at a separator and neither
// half is shortened. With no separator after the first character both outputs stay empty. Example:
// "ab-cd_efgh" splits at "-" into "ab"/"cd_efgh", then "_" overrides with "ab-cd"/"efgh".
void TdmCStuff::SplitTekst2maal8(const QString &DispText, QString &r1, QString &r2) {
    // Without this copy, clearing r1 would also wipe the text when it aliases DispText.
    const QString text = DispText; // r1 or r2 may be the caller's DispText itself
    r1.clear();
    r2.clear();
    if (text.isEmpty())
        return;
    if (text.size() <= 8) {
        r1 = text;
        return;
    }
    // The last separator of the list whose first occurrence is not in front wins.
    for (const QChar separator : QStringView(u"-_, *@'!(")) {
        const qsizetype position = text.indexOf(separator);
        if (position >= 1) {
            r1 = text.left(position);
            r2 = text.mid(position + 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Streams

void TdmCStuff::DataSnapStream2MemoryStream(QIODevice *DataSnapStream, QBuffer *MemoryStream) const {
    try {
        // A closed buffer is opened read-write; an open buffer without write access still fails
        // the next check.
        if (MemoryStream && !MemoryStream->isOpen())
            MemoryStream->open(QIODevice::ReadWrite); // a memory stream is always usable
        requireWritable(MemoryStream, "MemoryStream");
        // Bytes are written at the buffer's current position, which may overwrite or extend
        // existing content.
        copyInChunks(DataSnapStream, MemoryStream);
    } catch (const std::exception &E) {
        // Errors derived from std::exception are logged here and not rethrown, so the caller gets
        // no failure signal.
        CodeLog().SendException(QStringLiteral("Fout inDataSnapStream2MemoryStream: "), E);
    }
}

void TdmCStuff::DataSnapStream2FileStream(QIODevice *DataSnapStream, QFile *FileStream) const {
    try {
        requireWritable(FileStream, "FileStream");
        // The whole source is gathered in memory first, then written to the file in one call.
        QBuffer memory;
        memory.open(QIODevice::ReadWrite);
        // The file receives what was read, also when a read failed.
        std::exception_ptr readError;
        try {
            copyInChunks(DataSnapStream, &memory);
        } catch (...) {
            readError = std::current_exception();
        }
        // buffer() returns the full content regardless of the buffer's position.
        const QByteArray &bytes = memory.buffer();
        writeAll(FileStream, bytes.constData(), bytes.size());
        if (readError)
            std::rethrow_exception(readError);
    } catch (const std::exception &E) {
        CodeLog().SendException(QStringLiteral("Fout in DataSnapStream2FileStream: "), E);
    }
}

// ---------------------------------------------------------------------------
// Folders and files

QString TdmCStuff::GetSubDirectories(const QString &TheLocation) const {
    std::error_code error;
    // The error_code overloads turn failures into EOSError carrying the system code instead of
    // filesystem exceptions.
    std::filesystem::directory_iterator it(toFsPath(TheLocation), error);
    if (error)
        throw EOSError::fromCode(error.value());
    const QString lineBreak = LineBreak();
    QString result;
    // increment(error) reports failure through error rather than throwing; on failure the iterator
    // becomes end, so the check after the loop is also needed.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            throw EOSError::fromCode(error.value());
        // A type that cannot be read counts as not a directory; the entry is skipped silently.
        std::error_code kindError;
        if (it->is_directory(kindError))
            result += fromFsName(it->path().filename()) + lineBreak;
    }
    if (error)
        throw EOSError::fromCode(error.value());
    return result;
}

void TdmCStuff::DeleteFiles(const QString &APath, const QString &AFileSpec) const {
    QString path = APath;
    // The separator lets path + name below form each full path.
    if (!path.endsWith(u'/') && !path.endsWith(QDir::separator()))
        path += QDir::separator();
    const QDir dir(path);
    // AFileSpec is a wildcard pattern such as "*.tmp"; hidden and system entries match too.
    const QStringList names =
        dir.entryList(QStringList{AFileSpec},
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names)
        QFile::remove(path + name); // folders and files in use stay, without notice
}
