#pragma once

#include "DataPacket.h"
#include "DataSource.h"
#include "Delta.h"
#include "Field.h"
#include "FieldDefs.h"
#include "IndexDefs.h"
#include "ReconcileError.h"
#include "RecordStore.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TCustomProvider;
class TCustomRemoteServer;
class TFilterExpression;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields, dsFilter };

enum TFilterOption { foCaseInsensitive = 0x1, foNoPartialCompare = 0x2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// What becomes of a rejected row after OnReconcileError: raSkip leaves it in the
// change log (the default), raCancel undoes the change, raMerge drops it from the
// log keeping the values, raAbort stops reconciling (all remaining rows stay).
enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// The in-memory client dataset: rows with field definitions, a cursor with
// editing and events, filters, indexes, ranges, locate, master/detail links,
// cloned cursors sharing rows and change log, and a provider that delivers the
// rows and receives the changes. Errors are EDatabaseError. User-interface thread only.
class TClientDataSet : public QObject {
    Q_OBJECT
public:
    using TDataSetNotifyEvent = std::function<void(TClientDataSet *DataSet)>;
    using TApplyEvent = std::function<void(TClientDataSet *DataSet, QVariant &OwnerData)>;
    using TReconcileErrorEvent = std::function<void(TClientDataSet *DataSet, EReconcileError &E,
                                                    TUpdateKind UpdateKind, TReconcileAction &Action)>;
    using TFilterRecordEvent = std::function<void(TClientDataSet *DataSet, bool &Accept)>;

    explicit TClientDataSet(QObject *parent = nullptr);
    ~TClientDataSet() override;

    // --- structure ---------------------------------------------------------
    // Data field definitions are replaced by those of the provider or packet on
    // open; calculated ones (FieldKind fkCalculated) are the dataset's own and kept.
    TFieldDefs &FieldDefs() { return FFieldDefs; }
    const TFieldDefs &FieldDefs() const { return FFieldDefs; }
    TFieldDef &AddCalcField(const QString &name, TFieldType dataType, int size = 0);
    TIndexDefs &IndexDefs() { return FIndexDefs; }
    const TIndexDefs &IndexDefs() const { return FIndexDefs; }

    int FieldCount() const { return int(FFields.size()); }
    TField *Fields(int index) const { return FFields.at(size_t(index)).get(); }
    // Case-insensitive; raises EDatabaseError "<name>: Field 'X' not found".
    TField *FieldByName(const QString &name) const;
    TField *FindField(const QString &name) const;

    // --- lifecycle ---------------------------------------------------------
    // Opens from the provider (RemoteServer + ProviderName, else Provider), or
    // without one from FileName. Opening an open dataset does nothing.
    void Open();
    // Drops unsent changes of this cursor's rows (clones keep theirs).
    void Close();
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool active);
    TDataSetState State() const { return FState; }
    // Opens an empty dataset with the current field definitions.
    void CreateDataSet();
    // Removes every row and the change log, for this cursor and its clones.
    void EmptyDataSet();

    // Bulk access for file formats and providers: opens the dataset with the
    // packet's fields and rows (values must already be in their field's
    // representation; the change log starts empty), or gives all rows in
    // natural order regardless of filter, range and index.
    void LoadFromPacket(TDataPacket packet);
    TDataPacket DataPacket() const;
    // Data fields and rows without copying them; the rows change with the dataset.
    const TFieldDefs &DataFieldDefs() const;
    qsizetype RowCountAll() const;
    const TRowValues &RowValues(qsizetype index) const;

    // Files: ".xml" (any case) in the XML data-packet form, otherwise the binary
    // form. Defined with the file formats (ClientDataSetFiles.cpp).
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &name) { FFileName = name; }
    void SaveToFile(const QString &fileName = QString());
    void LoadFromFile(const QString &fileName = QString());

    // --- provider ----------------------------------------------------------
    const QString &ProviderName() const { return FProviderName; }
    void SetProviderName(const QString &name) { FProviderName = name; }
    TCustomProvider *Provider() const { return FProvider; }
    void SetProvider(TCustomProvider *provider) { FProvider = provider; }
    TCustomRemoteServer *RemoteServer() const { return FRemoteServer; }
    void SetRemoteServer(TCustomRemoteServer *server) { FRemoteServer = server; }
    // Kept for callers; every open fetches all rows.
    int PacketRecords() const { return FPacketRecords; }
    void SetPacketRecords(int count) { FPacketRecords = count; }

    // --- cursor ------------------------------------------------------------
    void First();
    void Next();
    void Prior();
    void Last();
    int MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    // Rows visible through filter, range and master link.
    int RecordCount() const;
    // 1-based position of the current row, 0 when none.
    int RecNo() const;
    void SetRecNo(int recNo);
    // An opaque mark of the current row; GotoBookmark returns false when the
    // row is no longer visible.
    QVariant Bookmark() const;
    bool GotoBookmark(const QVariant &bookmark);

    // --- editing -----------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    // In edit state the row is logged as modified even when no value changed.
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit (a browse-state dataset is left alone).
    void CheckBrowseMode();
    bool Modified() const { return FModified; }
    TUpdateStatus UpdateStatus() const;

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // --- filter ------------------------------------------------------------
    const QString &Filter() const { return FFilterText; }
    // With Filtered on, a malformed text raises and the previous filter stays.
    void SetFilter(const QString &text);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool on);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions options);

    // --- indexes, ranges, locate --------------------------------------------
    const QString &IndexName() const { return FIndexName; }
    void SetIndexName(const QString &name);
    const QString &IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString &fields);
    // Restricts the rows to those whose first index fields lie between the
    // given values (inclusive).
    void SetRange(const QVariantList &startValues, const QVariantList &endValues);
    void CancelRange();
    // keyValues: one value, or a QVariantList for several fields ("A;B").
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = {});
    // The result field(s) of the first matching row, without moving; null when none.
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields);

    // --- master/detail ------------------------------------------------------
    // The detail shows the rows whose first index fields (or, without index, the
    // fields named like MasterFields) equal the master's MasterFields; it follows
    // the master's moves and inserted rows take the master's values.
    TDataSource *MasterSource() const { return FMasterSource; }
    void SetMasterSource(TDataSource *source);
    const QString &MasterFields() const { return FMasterFields; }
    void SetMasterFields(const QString &fields);

    // --- clones ------------------------------------------------------------
    // Shares source's rows and change log. reset: no filter, index, range or
    // master link; keepSettings: keep this dataset's own; neither: copy source's.
    void CloneCursor(TClientDataSet *source, bool reset, bool keepSettings = false);

    // --- change log and apply ------------------------------------------------
    // Shared with clones.
    bool LogChanges() const;
    void SetLogChanges(bool on);
    qint64 ChangeCount() const;
    TDelta Delta() const;
    // Sends the change log to the provider; returns the number of rejected rows,
    // each handed to OnReconcileError. maxErrors -1 = no limit.
    int ApplyUpdates(int maxErrors);
    void MergeChangeLog();
    void CancelUpdates();

    // --- events -------------------------------------------------------------
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;
    // Sets the calculated fields of the row being calculated.
    TDataSetNotifyEvent OnCalcFields;
    TFilterRecordEvent OnFilterRecord;
    TApplyEvent BeforeApplyUpdates, AfterApplyUpdates;
    TReconcileErrorEvent OnReconcileError;

private:
    friend class TField;
    friend class TDataSource;
    using Record = TRecordStore::Record;

    QString errorPrefix() const;
    [[noreturn]] void raise(const QString &message) const;
    void checkActive() const;
    void fire(const TDataSetNotifyEvent &event);
    void dataEvent();
    void stateEvent();

    void openStore(std::shared_ptr<TRecordStore> store);
    void buildFields();
    void setState(TDataSetState state);
    void invalidateView();
    struct ViewContext;
    void ensureView() const;
    void rebuildView() const;
    void prepareView(ViewContext &ctx) const;
    bool accepts(ViewContext &ctx, const Record *record) const;
    bool viewLess(const Record *a, const Record *b) const;
    bool viewIsCurrent() const;
    void updateView(Record *record, bool wasCurrent, bool isNew);
    void reposition() const;
    void resolveOrder() const;
    // Index name or index field names (one of them empty); a bad order is undone.
    void setOrder(const QString &indexName, const QString &indexFieldNames);
    void doInsert(bool append);
    void ensureCalc() const;
    void calculate(const TRowValues *data, TRowValues &calc) const;
    void afterScroll();
    void moveTo(int pos);
    void masterChanged();
    QVariantList masterValues() const;
    QStringList detailLinkFields() const;
    void checkUnique(const TRowValues &values, const Record *self) const;
    void compileFilter(const QString &text);
    QVariant readValue(const TField *field) const;
    void writeValue(TField *field, const QVariant &value);

    // structure
    TFieldDefs FFieldDefs;
    TIndexDefs FIndexDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    QString FFileName;
    QString FProviderName;
    TCustomProvider *FProvider = nullptr;
    TCustomRemoteServer *FRemoteServer = nullptr;
    int FPacketRecords = -1;
    bool FLogChanges = true;

    // state
    std::shared_ptr<TRecordStore> FStore;
    mutable TDataSetState FState = dsInactive; // dsCalcFields/dsFilter while a handler runs
    int FDisableCount = 0;
    bool FPendingDataEvent = false;
    QList<TDataSource *> FDataSources;

    // cursor view (rebuilt lazily when the shared rows change)
    mutable std::vector<Record *> FView;
    mutable quint64 FViewVersion = 0;
    mutable bool FViewValid = false;
    mutable Record *FCurrent = nullptr;
    mutable int FPos = -1;
    mutable bool FBof = true;
    mutable bool FEof = true;

    // editing
    TRowValues FEditValues;
    Record *FInsertBefore = nullptr;
    bool FModified = false;

    // calculated fields
    mutable TRowValues FCalcValues;
    mutable bool FCalcValid = false;
    mutable const TRowValues *FCalcData = nullptr; // row being calculated
    mutable TRowValues *FCalcTarget = nullptr;
    mutable int FCalcDepth = 0;

    // filter, order, range, master
    QString FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions;
    std::unique_ptr<TFilterExpression> FFilter;
    QString FIndexName;
    QString FIndexFieldNames;
    struct OrderKey {
        int field;
        bool descending;
        bool caseInsensitive;
    };
    mutable std::vector<OrderKey> FOrder;
    mutable bool FOrderValid = false;
    bool FRangeActive = false;
    QVariantList FRangeStart, FRangeEnd;
    QPointer<TDataSource> FMasterSource;
    QMetaObject::Connection FMasterConnection;
    QString FMasterFields;
    QVariantList FLastMasterValues;
};
