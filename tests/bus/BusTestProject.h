#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class TClientDataSet;
class TDataModuleKVS;
class TdmCStuff;

// The project data the telegram sequences read, without a database: the
// members dataset of a real project data module holding one member, and an
// action dataset with one action line, pointed at by SelDataSet. Creates the
// common utilities module (with a log list in a temporary folder) and sets
// the program-wide pointers while it lives.
class BusTestProject {
public:
    BusTestProject();
    ~BusTestProject();

    BusTestProject(const BusTestProject &) = delete;
    BusTestProject &operator=(const BusTestProject &) = delete;

    // Replaces the member: group, address, member type, version, and the
    // sixteen parameter fields from the bits of Params (bit k-1 set: PARAMk
    // is -1, else 0).
    void setMember(int Group, int Address, int MemberType = 6,
                   const QString &Version = QStringLiteral("PYX_42"), int Params = 0);
    // Replaces the action lines by Count lines numbered from FirstNr, all with
    // these values, and makes the first current.
    void setLines(int FirstNr, int Count, int OnOff, int Function, int Agr, int Aad);

    TDataModuleKVS *module() const { return FModule.get(); }
    TClientDataSet *lines() const { return FLines.get(); }
    // Lines of today's log list.
    QStringList logList() const;

private:
    QTemporaryDir FLogDir;
    std::unique_ptr<TdmCStuff> FCStuff;
    std::unique_ptr<TDataModuleKVS> FModule;
    std::unique_ptr<TClientDataSet> FLines;
};
