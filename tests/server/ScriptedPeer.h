#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

// A server on 127.0.0.1 that answers like a home server gone wrong: on its
// own thread it accepts connections one after the other, reads one request
// (an HTTP POST or a length-prefixed frame), writes Head, then Chunk Count
// times (stopping when the client hangs up), and closes. It runs beside the
// caller because the client under test blocks its calling thread.
class ScriptedPeer {
public:
    explicit ScriptedPeer(QByteArray Head, QByteArray Chunk = {}, int Count = 0);
    ~ScriptedPeer();

    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    quint16 port() const { return FPort; }
    // Bytes written after Head before the client hung up or all were sent.
    qint64 bodyBytesSent() const { return FBodySent; }

private:
    void run();
    bool readRequest(int socket);

    QByteArray FHead;
    QByteArray FChunk;
    int FCount = 0;
    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<qint64> FBodySent{0};
    std::thread FThread;
};
