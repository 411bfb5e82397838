/*
 * Simulates one keypad module's memory and how it reacts to bus telegrams. handle runs a small
 * state machine: a header addressed to the module makes it take the next telegram as a data word
 * and the one after that as a line. A data request records its data function so that only the
 * telegram right after it can be recognised as a read-out request.
 */
#include "SimulatedKeypad.h"

// Group and address are masked to the width of their telegram fields; the memory starts zeroed.
TSimulatedKeypad::TSimulatedKeypad(const QString &memberId, int group, int address)
    : FMemberId(memberId)
    , FGroup(group & 0x0F)
    , FAddress(address & 0xFF)
    , FMemory(MemorySize, '\0') {}

void TSimulatedKeypad::storeLine(int line, quint8 lsb, quint8 msb) {
    if (line < 0 || 2 * line + 1 >= MemorySize)
        return;
    FMemory[2 * line] = char(lsb);
    FMemory[2 * line + 1] = char(msb);
}

bool TSimulatedKeypad::handle(quint8 lsb, quint8 msb) {
    const int function = msb >> 4;
    const int group = msb & 0x0F;
    // The data function is taken and cleared on every telegram, so it applies only to the telegram
    // right after it.
    const int dataFunction = FDataFunction;
    FDataFunction = -1;

    switch (FState) {
    case TState::AwaitData:
        FDataLsb = lsb;
        FDataMsb = msb;
        FState = TState::AwaitLine;
        return false;
    case TState::AwaitLine:
        FState = TState::Idle;
        // Other banks hold texts and settings this module does not keep.
        if (msb == 0)
            storeLine(lsb, FDataLsb, FDataMsb);
        return false;
    case TState::Idle:
        break;
    }

    if (function == 15 && group == FGroup && lsb == FAddress) {
        FState = TState::AwaitData;
        return false;
    }
    if (function == 14) {
        FDataFunction = lsb;
        return false;
    }
    return function == 13 && group == FGroup && lsb == FAddress && dataFunction == ReadoutFunction;
}

QList<QPair<quint8, quint8>> TSimulatedKeypad::readout() const {
    QList<QPair<quint8, quint8>> telegrams;
    telegrams.reserve(2 * MemorySize - 1);
    const quint8 msb = quint8(0x90 + FGroup);
    for (int i = 0; i < 2 * MemorySize - 1; ++i)
        telegrams.append({i % 2 == 0 ? quint8(FMemory.at(i / 2)) : quint8(i / 2), msb});
    return telegrams;
}

QPair<quint8, quint8> TSimulatedKeypad::codeWord(const QString &code) {
    // A missing character counts as a non-digit, as the client sends it.
    int nibbles[4] = {13, 13, 13, 13};
    for (int i = 0; i < 4 && i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'0')
            nibbles[i] = 11;
        else if (c >= u'1' && c <= u'9')
            nibbles[i] = c.unicode() - u'0';
        else
            nibbles[i] = 13;
    }
    // For "1203" the nibbles are 1, 2, 11 and 3, giving (0x21, 0x3B).
    return {quint8(nibbles[0] + 16 * nibbles[1]), quint8(nibbles[2] + 16 * nibbles[3])};
}
