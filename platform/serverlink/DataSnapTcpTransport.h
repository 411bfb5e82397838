#pragma once

#include "DataSnapTransport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <memory>

class QTcpSocket;

// The "tcp/ip" transport: one persistent TCP connection carrying framed JSON
// messages. The first message authenticates the connection. Every wait is a
// bounded waitFor* on the calling thread (no event loop runs inside a call,
// so no timer or other handler can re-enter the caller).
class TDataSnapTcpTransport : public TDataSnapTransport {
public:
    explicit TDataSnapTcpTransport(const Settings &settings);
    ~TDataSnapTcpTransport() override;

    void Open() override;
    void Close() override;
    bool IsOpen() const override;
    QJsonObject Request(const QString &op, const QJsonObject &fields) override;

private:
    QJsonObject exchange(const QString &op, const QJsonObject &fields, int timeout, bool connecting);
    [[noreturn]] void failSocket();

    std::unique_ptr<QTcpSocket> FSocket;
    QByteArray FBuffer;
    qint64 FNextId = 1;
};
