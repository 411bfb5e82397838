#pragma once

#include "TKeypadModule.h"

#include <QByteArray>

// Collecting one module's memory image from its "Readout" telegrams: the
// request, then every other telegram carries the next byte (the ones between
// carry the byte's index), 245 bytes in all.
class TKeypadReadOut {
public:
    // Sends the read-out request to Module: (17, 0xE0), (address, 0xD0 + group).
    void Start(const TKeypadModule &Module);
    // Telegrams of this read-out are no longer taken.
    void Stop() { FActive = false; }
    bool Active() const { return FActive; }
    const TKeypadModule &Module() const { return FModule; }
    // A "Readout" telegram while the read-out runs: true when it completed
    // the image, which ends the collecting.
    bool Take(quint8 LSB);
    // "Readout" telegrams taken, and bytes kept.
    int Telegrams() const { return FTelegrams; }
    int Bytes() const { return int(FImage.size()); }
    const QByteArray &Image() const { return FImage; }

    static constexpr int ReadoutFunction = 9;
    static constexpr int ReadoutRequest = 17;

private:
    TKeypadModule FModule;
    bool FActive = false;
    int FTelegrams = 0;
    QByteArray FImage;
};
