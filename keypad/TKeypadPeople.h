#pragma once

#include "TCodeSlotStates.h"
#include "TKeypadModule.h"
#include "TKeypadServer.h"

#include <QHash>
#include <QList>
#include <QString>

// The people of the project. A person is the name of a code slot: the same
// person on every keypad where a slot carries that name, names compared
// without case and surrounding blanks. Read from the window's rows (the data
// module's cdsPYX) in one pass; nothing here talks to the server, and no
// code is kept, only whether a slot holds one.
class TKeypadPeople {
public:
    struct TSlot {
        // Counted from 0; the code number the user sees is Slot + 1.
        int Slot = -1;
        int CodeRow = 0;
        bool HasCode = false;
        TCodeSlotStates::TState State = TCodeSlotStates::None;
        QDate StateDate;
    };
    struct TPerson {
        // As the first slot found spells it, without surrounding blanks.
        QString Name;
        QString Key;
        // The person's slots on each keypad, by the keypad's place in Keypads().
        QList<QList<TSlot>> Slots;
        int KeypadCount() const;
    };

    // The person a name stands for: without surrounding blanks, case folded.
    static QString Key(const QString &Name);

    // Every keypad's rows from the window's rows, with the slot states.
    void Read(const QList<TKeypadModule> &Keypads, const TCodeSlotStates &States);
    // The same from rows given by member.
    void Take(const QList<TKeypadModule> &Keypads, const QHash<QString, TKeypadRows> &Rows,
              const TCodeSlotStates &States);

    const QList<TKeypadModule> &Keypads() const { return FKeypads; }
    // By name, A to Z whatever the case.
    const QList<TPerson> &People() const { return FPeople; }
    // The person Name stands for, null when no slot carries that name.
    const TPerson *Find(const QString &Name) const;

    // The rows of every member in the window's rows, read in one pass.
    static QHash<QString, TKeypadRows> ProjectRows();

    // Where a person's code goes on Module: the first slot that carries the
    // name, else the first free slot (code and name empty); -1 when full.
    static int SlotFor(const TKeypadModule &Module, const TKeypadRows &Rows, const QString &Name);
    // Every slot of Module that carries Name.
    static QList<int> SlotsOf(const TKeypadModule &Module, const TKeypadRows &Rows, const QString &Name);
    // The slot other than Except that holds Code, -1 when none does.
    static int SlotWithCode(const TKeypadModule &Module, const TKeypadRows &Rows, const QString &Code,
                            int Except);

private:
    QList<TKeypadModule> FKeypads;
    QList<TPerson> FPeople;
    QHash<QString, int> FByKey;
};
