#pragma once

#include "DataSnapTransport.h"

#include <atomic>
#include <memory>

class QThread;
class QObject;

// The "http" transport: every request is an HTTP/1.1 POST of a JSON body to
// http://host:port/<context><op>, authenticated by its own Authorization
// header (Basic). The requests run on a private worker thread that owns the
// QNetworkAccessManager; the caller waits on a semaphore, so no event loop
// runs on the calling thread during a call and nothing can re-enter it.
class TDataSnapHttpTransport : public TDataSnapTransport {
public:
    explicit TDataSnapHttpTransport(const Settings &settings);
    ~TDataSnapHttpTransport() override;

    // Posts an "auth" request: the server checks the credentials as it does
    // on every request.
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    QJsonObject Request(const QString &op, const QJsonObject &fields) override;

    // How much longer than the request's own time limit the caller waits for
    // the worker before it gives up on it. Tests set 0 to make the caller's
    // give-up and the worker's time-out meet.
    static inline std::atomic<int> GuardMarginMs{10000};

private:
    struct Job;
    QJsonObject post(const QString &op, const QJsonObject &fields, int timeout, bool connecting);

    std::unique_ptr<QThread> FThread;
    QObject *FWorker = nullptr;
    bool FOpen = false;
};
