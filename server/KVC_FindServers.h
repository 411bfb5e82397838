#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QByteArray;
class QHostAddress;
class QUdpSocket;
class TClientDataSet;
class TDataSource;

// Finds the home servers and the network bus modules on the LAN. A broadcast
// query makes every device announce itself; the first announcement from an
// address is answered with a detail query, and the answers are collected in
// cdsFindServers (one row per address: IP, MAC, Port, Type, Version) until
// the next search. Any host can announce itself, so a search lists at most
// MaxListedDevices addresses and queries each of them once: a flood can
// neither grow the list without end nor use the program to send traffic.
// There is no end-of-search signal: the caller reads the dataset a while
// after Search4LXP. Everything runs on the user-interface thread.
class TdmFindServers : public QObject {
    Q_OBJECT
public:
    // More than a /24 network can hold.
    static constexpr int MaxListedDevices = 256;

    // Builds the dataset (active from here on) and runs the creation event,
    // which starts the first search.
    explicit TdmFindServers(QObject *parent = nullptr);
    ~TdmFindServers() override;

    TdmFindServers(const TdmFindServers &) = delete;
    TdmFindServers &operator=(const TdmFindServers &) = delete;

    TClientDataSet *cdsFindServers = nullptr;
    TDataSource *dsFindServers = nullptr;
    // Bound to a fresh port chosen by the system at every search.
    QUdpSocket *udpFindServers = nullptr;

    // Empties cdsFindServers, reopens the UDP endpoint and sends the search
    // query to the discovery broadcast address. Returns at once; a failure is
    // logged and goes no further.
    void Search4LXP();

    // Creation event.
    void DataModuleCreate(QObject *Sender);

    // Handles one datagram received from ASender: an announcement from an
    // address not yet listed (while the list has room) adds a row and is
    // answered with a detail query, a detail answer completes the sender's
    // row, anything else is ignored. Never raises.
    void udpFindServersUDPRead(const QByteArray &AData, const QHostAddress &ASender);

private:
    // Hands each waiting datagram to udpFindServersUDPRead.
    void udpFindServersReadyRead();
    void HandleAnnouncement(const QByteArray &AData, const QString &SenderIP, const QHostAddress &ASender);
    void HandleDetailAnswer(const QByteArray &AData, const QString &SenderIP);

    // The addresses listed since the search began.
    QSet<QString> FListed;
};

// The one instance, created by the program body.
extern TdmFindServers *dmFindServers;
