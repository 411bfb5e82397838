/*
 * Collects a module's memory image. Start resets the collector and sends the read-out request;
 * Take keeps one byte from every odd-numbered telegram until the image is complete.
 */
#include "TKeypadReadOut.h"

#include "KVC_BusConnection.h"
#include "TKeypadLayout.h"

void TKeypadReadOut::Start(const TKeypadModule &Module) {
    FModule = Module;
    FTelegrams = 0;
    FImage.clear();
    FImage.reserve(TKeypadLayout::ImageSize);
    FActive = true;
    if (dmBusConnection)
        dmBusConnection->SendDSAG(Module.Address, Module.Group, ReadoutRequest, true, 0);
}

bool TKeypadReadOut::Take(quint8 LSB) {
    if (!FActive)
        return false;
    ++FTelegrams;
    // Telegram 1 is kept, telegram 2 is not, and so on.
    if (FTelegrams % 2 == 0)
        return false;
    FImage.append(char(LSB));
    if (FImage.size() < TKeypadLayout::ImageSize)
        return false;
    FActive = false;
    return true;
}
