#pragma once

#include <QtGlobal>

class BlockingTcpSession;

// The receive path's byte pairing: one telegram (LSB, MSB) from a link.
// Bytes pair strictly in stream order; there is no resynchronisation.
class TBusTelegramReader {
public:
    // Waits at most WaitMs for data. Returns false when none arrived; otherwise
    // reads the LSB and then the MSB, waiting for the MSB as long as it takes
    // (until it arrives or the link ends). Raises what the session raises.
    static bool ReadTelegram(BlockingTcpSession &Session, int WaitMs, quint8 &Lsb, quint8 &Msb);
};
