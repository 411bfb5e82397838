#include "TPYXUpdatePoller.h"

#include "DSClientClassesQMS.h"
#include "DataSnapConnection.h"
#include "Exception.h"

#include <QThread>

// Lives on the poller's thread together with its connection.
class TPYXUpdatePoller::Worker : public QObject {
public:
    QStringList Params;
    std::unique_ptr<TDataSnapConnection> Link;

    int Ask() {
        if (!Link) {
            Link = std::make_unique<TDataSnapConnection>();
            Link->setObjectName(QStringLiteral("sqlQMSPoll"));
            Link->Params() = Params;
            const QString limit = QString::number(TPYXUpdatePoller::TimeLimitMs);
            Link->SetParam(QStringLiteral("ConnectTimeout"), limit);
            Link->SetParam(QStringLiteral("CommunicationTimeout"), limit);
        }
        try {
            Link->Open();
            TServerMethodsQMSClient proxy(Link->DBXConnection());
            return proxy.GetPYXUpdateNr();
        } catch (...) {
            // A link that failed once is made anew on the next poll.
            Link.reset();
            throw;
        }
    }
};

TPYXUpdatePoller::TPYXUpdatePoller(Result OnResult, QObject *parent)
    : QObject(parent)
    , FThread(std::make_unique<QThread>())
    , FWorker(new Worker)
    , FOnResult(std::move(OnResult)) {
    FThread->setObjectName(QStringLiteral("PYXUpdateNr poll"));
    FWorker->moveToThread(FThread.get());
    FThread->start();
}

TPYXUpdatePoller::~TPYXUpdatePoller() {
    Worker *worker = FWorker;
    // The worker and its link end on their own thread.
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::QueuedConnection);
    FThread->quit();
    FThread->wait();
}

void TPYXUpdatePoller::SetParams(const QStringList &Params) {
    Worker *worker = FWorker;
    QMetaObject::invokeMethod(
        worker,
        [worker, Params] {
            worker->Params = Params;
            worker->Link.reset();
        },
        Qt::QueuedConnection);
}

bool TPYXUpdatePoller::Poll() {
    if (FBusy.exchange(true))
        return false;
    Worker *worker = FWorker;
    // The destructor waits for the poll thread, so the poller outlives every
    // poll that is running; the answer is dropped with the poller's events.
    TPYXUpdatePoller *poller = this;
    QMetaObject::invokeMethod(
        worker,
        [worker, poller] {
            bool ok = false;
            int value = 0;
            QString error;
            try {
                value = worker->Ask();
                ok = true;
            } catch (const std::exception &E) {
                error = exceptionMessage(E);
            } catch (...) {
                error = QStringLiteral("unknown error");
            }
            QMetaObject::invokeMethod(
                poller,
                [poller, ok, value, error] {
                    poller->FBusy = false;
                    if (poller->FOnResult)
                        poller->FOnResult(ok, value, error);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}
