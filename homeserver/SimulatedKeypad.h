#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One keypad module on the simulated bus. It watches every telegram on the
// bus: a programming sequence addressed to it (header, data word, line word
// with bank 0) stores the data word in that line of its memory, and the
// data request with data function 17 addressed to it asks for a read-out.
class TSimulatedKeypad {
public:
    static constexpr int MemorySize = 245;
    static constexpr int ReadoutFunction = 17;

    TSimulatedKeypad(const QString &memberId, int group, int address);

    QString memberId() const { return FMemberId; }
    int group() const { return FGroup; }
    int address() const { return FAddress; }
    const QByteArray &memory() const { return FMemory; }

    // Line L holds its data word in bytes 2L (LSB) and 2L+1 (MSB); lines
    // outside the memory are ignored.
    void storeLine(int line, quint8 lsb, quint8 msb);

    // Feeds one bus telegram; true when it asks this module for a read-out.
    bool handle(quint8 lsb, quint8 msb);

    // The answer to a read-out request: 489 "Readout" telegrams, the odd
    // ones (counted from 1) carrying the memory bytes in order.
    QList<QPair<quint8, quint8>> readout() const;

    // The data word of a four-character keypad code: one nibble per
    // character, the first the low nibble of the LSB; 0 is sent as 11, and a
    // character that is no digit, or is missing, as 13.
    static QPair<quint8, quint8> codeWord(const QString &code);

private:
    enum class TState { Idle, AwaitData, AwaitLine };

    QString FMemberId;
    int FGroup;
    int FAddress;
    QByteArray FMemory;
    TState FState = TState::Idle;
    quint8 FDataLsb = 0;
    quint8 FDataMsb = 0;
    // The data function of the last telegram when it was a data request
    // (function 14), else -1.
    int FDataFunction = -1;
};
