#pragma once

#include <QString>

// Where a keypad module keeps its codes, by firmware: the number of code
// slots, the keypad-action rows of each slot and the block of each slot in
// the module's memory image. Slots are counted from 0; the code number the
// user sees is the slot + 1.
class TKeypadLayout {
public:
    static constexpr int FirstCodeRow = 23;
    static constexpr int FirstCodeByte = 46;
    // Bytes in a module's memory image, as a read-out delivers them.
    static constexpr int ImageSize = 245;

    explicit TKeypadLayout(int Firmware = 41)
        : FFirmware(Firmware) {}
    static TKeypadLayout OfVersion(const QString &Version) { return TKeypadLayout(FirmwareOf(Version)); }
    // The last two characters of Version, 41 when they are not a number.
    static int FirmwareOf(const QString &Version);

    int Firmware() const { return FFirmware; }
    // Keypad-action rows per slot: from firmware 42 on code and name, before
    // that a third row too.
    int SlotStep() const { return FFirmware >= 42 ? 2 : 3; }
    int SlotCount() const { return FFirmware >= 42 ? 45 : 30; }
    // Bytes per slot in the memory image.
    int BlockLength() const { return FFirmware >= 42 ? 4 : 6; }

    int CodeRow(int Slot) const { return FirstCodeRow + Slot * SlotStep(); }
    int NameRow(int Slot) const { return CodeRow(Slot) + 1; }
    // The slot whose code row is ActionNr, -1 when none is.
    int SlotOfCodeRow(int ActionNr) const;
    // Where the slot's two code bytes start in the memory image.
    int CodeByte(int Slot) const { return FirstCodeByte + Slot * BlockLength(); }

private:
    int FFirmware;
};
