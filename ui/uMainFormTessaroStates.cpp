// What the window shows of each code slot's state, the changes that wait for
// the bus link, and connecting the bus again by itself. The states
// themselves are kept by the keypad road.
#include "uMainFormTessaro.h"

#include "ClientDataSet.h"
#include "DataMod.h"
#include "Field.h"
#include "KVC_BusConnection.h"
#include "KVC_TheLocations.h"
#include "TCodeSlotStates.h"
#include "TKeypadRoad.h"
#include "TessAppIniSettings.h"

#include "ui_uMainFormTessaro.h"

#include <QTimer>
#include <algorithm>

int TMainFormTessaro::ReconnectBaseMs = 1000;

namespace {

// The longest pause between two connects, in base pauses.
constexpr int MaxReconnectSteps = 30;

bool busConnected() {
    return dmBusConnection && dmBusConnection->TCPClient.Connected();
}

} // namespace

QString TMainFormTessaro::CurrentMemberID() const {
    return CurrentModule().MemberID;
}

TKeypadModule TMainFormTessaro::CurrentModule() const {
    if (!HasCurrentModule())
        return {};
    return TKeypadModule::AtCursor(DataModuleKVS->cdsMembers);
}

const TCodeSlotStates &TMainFormTessaro::SlotStates() const {
    return FRoad->States();
}

void TMainFormTessaro::LoadSlotStates() {
    FRoad->LoadStates(TCodeSlotStates::FileNameFor(dmTheLocations->ProjDir, TTessAppIniSettings::ServerIP(),
                                                   TTessAppIniSettings::ServerTCP()));
}

void TMainFormTessaro::SendWaitingSlots() {
    if (FClosing || ReadItOut || !DataModuleKVS->sqlQMS->Connected())
        return;
    FRoad->SendWaitingSlots();
}

// --- connecting again -------------------------------------------------------------

void TMainFormTessaro::ScheduleReconnect() {
    if (FClosing || !dmBusConnection || ServerBusPort <= 0 || TTessAppIniSettings::ServerIP().isEmpty())
        return;
    if (timerReconnect->isActive())
        return;
    if (FReconnectDelayMs <= 0)
        FReconnectDelayMs = std::max(1, ReconnectBaseMs);
    timerReconnect->start(FReconnectDelayMs);
    ui->lblConnection->setToolTip(
        QStringLiteral("Opnieuw verbinden over %1 s").arg((FReconnectDelayMs + 999) / 1000));
}

void TMainFormTessaro::ReconnectNow() {
    if (FClosing || !dmBusConnection || busConnected())
        return;
    // The pause doubles with every try, up to its ceiling.
    FReconnectDelayMs = std::min(FReconnectDelayMs * 2, MaxReconnectSteps * std::max(1, ReconnectBaseMs));
    if (!dmBusConnection->ConnectPending())
        dmBusConnection->SetConnection(TTessAppIniSettings::ServerIP(), ServerBusPort);
    // A connect that succeeds stops the next try.
    if (!FClosing && !busConnected())
        timerReconnect->start(FReconnectDelayMs);
    ui->lblConnection->setToolTip(
        QStringLiteral("Opnieuw verbinden over %1 s").arg((FReconnectDelayMs + 999) / 1000));
}
