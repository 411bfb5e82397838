/*
 * Reads one telegram after at most WaitMs of waiting for data, LSB first, then MSB.
 */
#include "KVC_BusTelegramReader.h"

#include "BlockingTcpSession.h"

bool TBusTelegramReader::ReadTelegram(BlockingTcpSession &Session, int WaitMs, quint8 &Lsb, quint8 &Msb) {
    if (!Session.WaitForData(WaitMs))
        return false;
    Lsb = Session.ReadByte(-1);
    // The -1 wait lets the MSB arrive as late as it takes.
    Msb = Session.ReadByte(-1);
    return true;
}
