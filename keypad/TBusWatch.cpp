#include "TBusWatch.h"

namespace {

constexpr int ProgramFunction = 15;

} // namespace

void TBusWatch::SetKeypads(const QList<TKeypadModule> &Keypads) {
    FKeypads.clear();
    for (const TKeypadModule &m : Keypads)
        FKeypads.insert({m.Group, m.Address}, m);
}

std::optional<TBusWatch::TProgrammed> TBusWatch::Heard(quint8 LSB, quint8 MSB) {
    Alive();
    // The steps a keypad itself takes: after a header the next telegram is
    // the data word, the one after it the line word, whatever they look like.
    switch (FStep) {
    case TStep::Data:
        FStep = TStep::Line;
        return std::nullopt;
    case TStep::Line: {
        FStep = TStep::Idle;
        const std::optional<TKeypadModule> target = std::exchange(FTarget, std::nullopt);
        // Bank 0 holds the code lines; other banks hold texts and settings.
        if (!target || MSB != 0)
            return std::nullopt;
        const int slot = target->Layout().SlotOfCodeRow(LSB);
        if (slot < 0)
            return std::nullopt;
        return TProgrammed{*target, slot, LSB};
    }
    case TStep::Idle:
        break;
    }
    if ((MSB >> 4) == ProgramFunction) {
        FStep = TStep::Data;
        const auto found = FKeypads.constFind({MSB & 15, LSB});
        FTarget = found == FKeypads.constEnd() ? std::nullopt : std::optional<TKeypadModule>(found.value());
    }
    return std::nullopt;
}

void TBusWatch::Alive() {
    FUnproven.clear();
}

void TBusWatch::Sent(const QString &MemberID, int ActionNr) {
    const TSlot slot{MemberID, ActionNr};
    FUnproven.removeAll(slot);
    FUnproven << slot;
}

QList<TBusWatch::TSlot> TBusWatch::Dead() {
    return std::exchange(FUnproven, {});
}
