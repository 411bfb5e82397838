#include "DataSnapHttpTransport.h"

#include "ConnectTimeout.h"
#include "DBXError.h"
#include "DataSnapProtocolError.h"
#include "DataSnapWire.h"
#include "ReadTimeout.h"
#include "SocketError.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <mutex>

// One request as handed to the worker thread and its outcome handed back.
// The request fields are written before the job is posted and only read
// afterwards; the outcome is written by the worker under Lock, and only while
// the caller has not given up on the job.
struct TDataSnapHttpTransport::Job {
    QUrl Url;
    QByteArray Body;
    QByteArray Authorization;
    int Timeout = 0;

    QSemaphore Done;
    std::mutex Lock;
    bool Finished = false;  // the worker has written the outcome
    bool Abandoned = false; // the caller has given up; the outcome is dropped
    bool TimedOut = false;
    bool TooLarge = false;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QString ErrorText;
    int Status = 0;
    QByteArray ReplyBody;
    QPointer<QNetworkReply> Reply; // touched by the worker thread only
};

namespace {

QNetworkAccessManager *managerOf(QObject *worker) {
    auto *manager = worker->findChild<QNetworkAccessManager *>(QString(), Qt::FindDirectChildrenOnly);
    if (!manager) {
        manager = new QNetworkAccessManager(worker);
        // Only the named server is ever contacted, never a proxy from the environment.
        manager->setProxy(QNetworkProxy::NoProxy);
    }
    return manager;
}

} // namespace

TDataSnapHttpTransport::TDataSnapHttpTransport(const Settings &settings)
    : TDataSnapTransport(settings)
    , FThread(std::make_unique<QThread>())
    , FWorker(new QObject) {
    FThread->setObjectName(QStringLiteral("DataSnap HTTP"));
    FWorker->moveToThread(FThread.get());
    QObject::connect(FThread.get(), &QThread::finished, FWorker, &QObject::deleteLater);
    FThread->start();
}

TDataSnapHttpTransport::~TDataSnapHttpTransport() {
    FThread->quit();
    FThread->wait();
}

void TDataSnapHttpTransport::Open() {
    FOpen = false;
    post(QStringLiteral("auth"), QJsonObject{{QStringLiteral("version"), TDataSnapWire::ProtocolVersion}},
         settings().ConnectTimeout, true);
    FOpen = true;
}

void TDataSnapHttpTransport::Close() {
    FOpen = false;
}

QJsonObject TDataSnapHttpTransport::Request(const QString &op, const QJsonObject &fields) {
    if (!FOpen)
        throw ESocketError::fromSocketError(QAbstractSocket::RemoteHostClosedError,
                                            QStringLiteral("The connection to the server is closed"));
    return post(op, fields, settings().CommunicationTimeout, false);
}

QJsonObject TDataSnapHttpTransport::post(const QString &op, const QJsonObject &fields, int timeout,
                                         bool connecting) {
    QString context = settings().Context;
    while (context.startsWith(u'/'))
        context.remove(0, 1);
    if (!context.isEmpty() && !context.endsWith(u'/'))
        context += u'/';

    auto job = std::make_shared<Job>();
    job->Url.setScheme(QStringLiteral("http"));
    job->Url.setHost(settings().HostName);
    job->Url.setPort(settings().Port);
    job->Url.setPath(u'/' + context + op);
    if (!job->Url.isValid())
        throw TDBXError(QStringLiteral("Invalid server address: %1").arg(job->Url.toString()));
    QJsonObject message = fields;
    message.insert(QStringLiteral("op"), op);
    job->Body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    job->Authorization = "Basic " + (settings().UserName + u':' + settings().Password).toUtf8().toBase64();
    job->Timeout = timeout;

    QMetaObject::invokeMethod(
        FWorker,
        [worker = FWorker, job] {
            QNetworkRequest request(job->Url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setRawHeader("Authorization", job->Authorization);
            request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
            QNetworkReply *reply = managerOf(worker)->post(request, job->Body);
            job->Reply = reply;
            auto *timer = new QTimer(reply);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, reply, [job, reply] {
                job->TimedOut = true;
                reply->abort();
            });
            timer->start(job->Timeout);
            // Read as it comes, so that a reply over the frame limit is ended
            // before it is held in memory as a whole.
            const auto take = [job, reply] {
                if (job->TooLarge)
                    return;
                const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
                if (length > qint64(TDataSnapWire::MaxFrameSize) ||
                    job->ReplyBody.size() + reply->bytesAvailable() > qint64(TDataSnapWire::MaxFrameSize)) {
                    job->TooLarge = true;
                    reply->abort();
                    return;
                }
                job->ReplyBody += reply->readAll();
            };
            QObject::connect(reply, &QNetworkReply::metaDataChanged, worker, take);
            QObject::connect(reply, &QIODevice::readyRead, worker, take);
            QObject::connect(reply, &QNetworkReply::finished, worker, [job, reply, take] {
                if (reply->isOpen())
                    take();
                reply->deleteLater();
                std::lock_guard<std::mutex> lock(job->Lock);
                if (job->Abandoned)
                    return;
                job->Error = reply->error();
                job->ErrorText = reply->errorString();
                job->Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                job->Finished = true;
                job->Done.release();
            });
        },
        Qt::QueuedConnection);

    // The worker's own timer ends the request; this wait only guards against
    // a worker that cannot run at all. Giving up is decided under the job's
    // lock, so the worker never writes an outcome the caller is reading.
    bool gaveUp = false;
    if (!job->Done.tryAcquire(1, timeout + GuardMarginMs.load())) {
        std::lock_guard<std::mutex> lock(job->Lock);
        if (!job->Finished) {
            job->Abandoned = true;
            gaveUp = true;
        }
    }
    if (gaveUp) {
        QMetaObject::invokeMethod(
            FWorker,
            [job] {
                if (job->Reply)
                    job->Reply->abort();
            },
            Qt::QueuedConnection);
        FOpen = false;
        if (connecting)
            throw EConnectTimeout();
        throw EReadTimeout();
    }

    if (job->TooLarge) {
        FOpen = false;
        throw EDataSnapProtocolError(
            QStringLiteral("Invalid message: the reply exceeds the limit of %1 bytes")
                .arg(TDataSnapWire::MaxFrameSize));
    }
    if (job->TimedOut) {
        FOpen = false;
        if (connecting)
            throw EConnectTimeout();
        throw EReadTimeout();
    }
    if (job->Status == 0) {
        // No HTTP answer at all: the connection itself failed.
        FOpen = false;
        throw ESocketError::fromNetworkError(job->Error, job->ErrorText);
    }
    QJsonObject reply;
    try {
        reply = TDataSnapWire::parseObject(job->ReplyBody);
    } catch (const EDataSnapProtocolError &) {
        if (job->Status != 200)
            throw TDBXError(QStringLiteral("HTTP error %1: %2").arg(job->Status).arg(job->ErrorText));
        throw;
    }
    return checkReply(reply);
}
