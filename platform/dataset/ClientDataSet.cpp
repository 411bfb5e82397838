/*
 * Gives each dataset a cursor over rows held in a TRecordStore that clones may share. The cursor's
 * view holds the store's live records that pass the master link, range, filter and OnFilterRecord,
 * sorted by index fields then natural order; it is rebuilt lazily when marked stale or when the
 * store's version moves on, and patched in place for this cursor's own posts and deletes. Edits go
 * to a buffer that Post writes to the store, whose change log feeds Delta and ApplyUpdates.
 * OnCalcFields fills calculated fields with reads and writes redirected to a given row.
 */
#include "ClientDataSet.h"

#include "CustomProvider.h"
#include "CustomRemoteServer.h"
#include "DataSource.h"
#include "FilterExpression.h"
#include "ValueCompare.h"

#include <QSet>
#include <algorithm>

namespace {

// Restores a value when leaving a scope, also on exceptions.
template <typename T> class Restore {
public:
    // The old value is saved before the new one is set, so nested guards on one variable unwind in
    // reverse order back to the outermost value.
    Restore(T &ref, T value)
        : FRef(ref)
        , FOld(ref) {
        FRef = value;
    }
    ~Restore() { FRef = FOld; }
    Restore(const Restore &) = delete;
    Restore &operator=(const Restore &) = delete;

private:
    T &FRef;
    T FOld;
};

// A QVariantList is taken as is, a QStringList item by item, and any other value as a list of one,
// so a single key field may be given a bare value.
QVariantList keyList(const QVariant &values) {
    if (values.typeId() == QMetaType::QVariantList)
        return values.toList();
    if (values.typeId() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString &s : values.toStringList())
            list.append(s);
        return list;
    }
    return {values};
}

// A static empty set lets DataFieldDefs return a reference while no store is open.
const TFieldDefs &emptyDefs() {
    static const TFieldDefs defs;
    return defs;
}

} // namespace

TClientDataSet::TClientDataSet(QObject *parent)
    : QObject(parent) {}

TClientDataSet::~TClientDataSet() {
    if (FMasterConnection)
        disconnect(FMasterConnection);
    // The list is copied and cleared first, and each source's pointer is nulled before its signal,
    // so a slot that asks a source for its dataset gets null.
    const QList<TDataSource *> sources = FDataSources;
    FDataSources.clear();
    for (TDataSource *source : sources) {
        source->FDataSet = nullptr;
        Q_EMIT source->DataChange(); // details linked to us now show nothing
    }
}

// --- helpers ------------------------------------------------------------------

QString TClientDataSet::errorPrefix() const {
    // Gives "Name: " for a named dataset, so messages read like "Orders: Field 'X' not found", and
    // nothing for an unnamed one.
    return objectName().isEmpty() ? QString() : objectName() + QStringLiteral(": ");
}

void TClientDataSet::raise(const QString &message) const {
    throw EDatabaseError(errorPrefix() + message);
}

void TClientDataSet::checkActive() const {
    if (!Active())
        raise(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TClientDataSet::fire(const TDataSetNotifyEvent &event) {
    if (event)
        event(this);
}

void TClientDataSet::dataEvent() {
    // While controls are disabled one pending flag stands for any number of changes;
    // EnableControls later sends a single signal.
    if (FDisableCount > 0) {
        FPendingDataEvent = true;
        return;
    }
    // Iterates a copy because a slot may attach or detach sources.
    const QList<TDataSource *> sources = FDataSources;
    for (TDataSource *source : sources)
        Q_EMIT source->DataChange();
}

void TClientDataSet::stateEvent() {
    const QList<TDataSource *> sources = FDataSources;
    for (TDataSource *source : sources)
        Q_EMIT source->StateChange();
}

void TClientDataSet::setState(TDataSetState state) {
    // Setting the same state again sends no StateChange. A real change clears cached calculated
    // values, since they are read from the edit buffer in edit or insert and from the current row
    // otherwise.
    if (FState == state)
        return;
    FState = state;
    FCalcValid = false;
    stateEvent();
}

void TClientDataSet::DisableControls() {
    ++FDisableCount;
}

void TClientDataSet::EnableControls() {
    // An unmatched call is ignored. When the count returns to zero a DataChange is always sent,
    // whether or not one was held back.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0) {
        FPendingDataEvent = false;
        dataEvent();
    }
}

// --- structure ----------------------------------------------------------------

TFieldDef &TClientDataSet::AddCalcField(const QString &name, TFieldType dataType, int size) {
    // Calculated definitions survive each open: openStore adds them back to the store's data
    // definitions.
    TFieldDef def(name, dataType, size);
    def.FieldKind = fkCalculated;
    def.ProviderFlags = {};
    return FFieldDefs.Add(def);
}

// Case-insensitive linear search; the first field of that name wins.
TField *TClientDataSet::FindField(const QString &name) const {
    for (const auto &field : FFields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    }
    return nullptr;
}

TField *TClientDataSet::FieldByName(const QString &name) const {
    if (TField *field = FindField(name))
        return field;
    // raise always throws, so control never reaches the end of the function.
    raise(QStringLiteral("Field '%1' not found").arg(name));
}

// Rebuilds FFields from FFieldDefs, reusing the existing TField object of the same name so
// pointers to it held elsewhere keep pointing at a live field; fields whose definition is gone are
// destroyed. Data and calculated fields are numbered separately: with Id (data), Total
// (calculated), Name (data), Id and Total both get value index 0 and Name gets 1, indexing row
// values and FCalcValues respectively.
void TClientDataSet::buildFields() {
    std::vector<std::unique_ptr<TField>> fields;
    int dataIndex = 0, calcIndex = 0;
    for (const TFieldDef &def : FFieldDefs) {
        std::unique_ptr<TField> field;
        for (auto &old : FFields) {
            if (old && old->FieldName().compare(def.Name, Qt::CaseInsensitive) == 0) {
                field = std::move(old);
                break;
            }
        }
        const int valueIndex = def.FieldKind == fkData ? dataIndex++ : calcIndex++;
        if (field) {
            field->FDef = def;
            field->FValueIndex = valueIndex;
        } else {
            field = std::make_unique<TField>(this, def, valueIndex);
        }
        field->FIndex = int(fields.size());
        fields.push_back(std::move(field));
    }
    FFields = std::move(fields);
    // FCalcValues gets one empty slot per calculated field.
    FCalcValues = TRowValues(calcIndex);
    FCalcValid = false;
}

// --- lifecycle ----------------------------------------------------------------

void TClientDataSet::SetActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void TClientDataSet::openStore(std::shared_ptr<TRecordStore> store) {
    // Data definitions come from the store; only this dataset's calculated definitions that the
    // store lacks are added, so a clone keeps its own calculated fields.
    TFieldDefs defs = store->DataDefs();
    for (const TFieldDef &def : FFieldDefs) {
        if (def.isCalculated() && defs.IndexOf(def.Name) < 0)
            defs.Add(def);
    }
    FFieldDefs = defs;
    buildFields();
    FStore = std::move(store);
    FView.clear();
    FCurrent = nullptr;
    FPos = -1;
    FBof = FEof = true;
    FViewValid = false;
    FOrderValid = false;
    FFilter.reset();
    // The state is set directly, with no StateChange yet, so the checks below run on an open
    // dataset; any failure drops the store, returns to inactive and rethrows.
    FState = dsBrowse;
    try {
        resolveOrder();
        detailLinkFields();
        if (FFiltered)
            compileFilter(FFilterText);
    } catch (...) {
        FStore.reset();
        FState = dsInactive;
        throw;
    }
    // The master values are taken once here and compared against on each master change.
    FLastMasterValues = masterValues();
    stateEvent();
    // AfterOpen fires before the view is first built; the cursor then goes to the first row with
    // Bof set and Eof set only when no row is visible.
    fire(AfterOpen);
    ensureView();
    moveTo(FView.empty() ? -1 : 0);
    FBof = true;
    FEof = FView.empty();
    afterScroll();
}

void TClientDataSet::Open() {
    if (Active())
        return;
    fire(BeforeOpen);
    TCustomProvider *provider = nullptr;
    // A remote server supplies its provider by FProviderName; without one, FProvider is used
    // directly.
    if (FRemoteServer) {
        if (FProviderName.isEmpty())
            raise(QStringLiteral("Missing data provider or data packet"));
        provider = FRemoteServer->GetProvider(FProviderName);
    } else {
        provider = FProvider;
    }
    if (!provider && !FFileName.isEmpty()) {
        // A dataset bound to a file opens from it.
        LoadFromFile(FFileName);
        return;
    }
    if (!provider)
        raise(QStringLiteral("Missing data provider or data packet"));
    QVariant ownerData;
    TDataPacket packet = provider->GetData(ownerData);
    LoadFromPacket(std::move(packet));
}

void TClientDataSet::LoadFromPacket(TDataPacket packet) {
    // Closing first drops any pending edit without Post and fires BeforeClose and AfterClose.
    Close();
    packet.validate();
    // Every packet definition is forced to data kind, so a packet cannot bring in calculated
    // fields.
    for (int i = 0; i < packet.FieldDefs.Count(); ++i)
        packet.FieldDefs[i].FieldKind = fkData;
    auto store = std::make_shared<TRecordStore>(packet.FieldDefs);
    store->reserve(size_t(packet.Rows.size()));
    // Rows are moved, not copied, into the store, and the store takes the dataset's current
    // change-logging setting.
    for (TRowValues &row : packet.Rows)
        store->load(std::move(row));
    packet.Rows.clear();
    store->setLogChanges(FLogChanges);
    openStore(std::move(store));
}

void TClientDataSet::CreateDataSet() {
    // Built from the data field definitions only; calculated definitions are added back by
    // openStore.
    TDataPacket packet;
    packet.FieldDefs = FFieldDefs.DataFields();
    if (packet.FieldDefs.isEmpty())
        raise(QStringLiteral("Missing field definitions"));
    LoadFromPacket(std::move(packet));
}

void TClientDataSet::Close() {
    if (!Active())
        return;
    fire(BeforeClose);
    // The edit buffer is discarded without Cancel and its events.
    FEditValues.clear();
    FModified = false;
    FStore.reset();
    FView.clear();
    FViewValid = false;
    FCurrent = nullptr;
    FInsertBefore = nullptr;
    FPos = -1;
    FBof = FEof = true;
    FFilter.reset();
    setState(dsInactive);
    fire(AfterClose);
    dataEvent();
}

void TClientDataSet::EmptyDataSet() {
    checkActive();
    if (FState == dsEdit || FState == dsInsert)
        Cancel();
    // The argument is true only when no clone shares the store. The rows go from the store that
    // every sharing cursor reads.
    FStore->clear(FStore.use_count() == 1);
    FCurrent = nullptr;
    FPos = -1;
    invalidateView();
    ensureView();
    FBof = FEof = true;
    dataEvent();
}

// Copies the values of every live row in store order, whatever this cursor's filter, range or
// order; with no store only the data definitions are returned.
TDataPacket TClientDataSet::DataPacket() const {
    TDataPacket packet;
    if (!FStore) {
        packet.FieldDefs = FFieldDefs.DataFields();
        return packet;
    }
    packet.FieldDefs = FStore->DataDefs();
    packet.Rows.reserve(qsizetype(FStore->Live().size()));
    for (const Record *r : FStore->Live())
        packet.Rows.append(r->Values);
    return packet;
}

const TFieldDefs &TClientDataSet::DataFieldDefs() const {
    return FStore ? FStore->DataDefs() : emptyDefs();
}

qsizetype TClientDataSet::RowCountAll() const {
    return FStore ? qsizetype(FStore->Live().size()) : 0;
}

// Indexes the store's live rows in natural order, not this cursor's view.
const TRowValues &TClientDataSet::RowValues(qsizetype index) const {
    checkActive();
    return FStore->Live().at(size_t(index))->Values;
}

// --- view -----------------------------------------------------------------------

void TClientDataSet::invalidateView() {
    // Only marks the view stale; ensureView rebuilds it on the next read.
    FViewValid = false;
    FCalcValid = false;
}

void TClientDataSet::ensureView() const {
    if (!FStore)
        return;
    // A change made through another cursor on the same store raises the store's version, which
    // also triggers a rebuild here.
    if (!FViewValid || FViewVersion != FStore->Version())
        rebuildView();
}

void TClientDataSet::resolveOrder() const {
    // IndexFieldNames wins over IndexName; with neither the order is empty and the view keeps
    // natural order. Fields from IndexFieldNames are ascending and case-sensitive, while an index
    // definition gives each field its own direction and case rule. Calculated fields are refused
    // because the order compares stored values. The result is cached until FOrderValid is cleared.
    if (FOrderValid)
        return;
    std::vector<OrderKey> order;
    auto addField = [&](const QString &name, bool descending, bool caseInsensitive) {
        const TField *field = FieldByName(name);
        if (field->Calculated())
            raise(QStringLiteral("Field '%1' is calculated and cannot be indexed").arg(name));
        order.push_back({field->FValueIndex, descending, caseInsensitive});
    };
    if (!FIndexFieldNames.isEmpty()) {
        for (const QString &name : TIndexDef::splitFieldNames(FIndexFieldNames))
            addField(name, false, false);
    } else if (!FIndexName.isEmpty()) {
        const TIndexDef *def = FIndexDefs.Find(FIndexName);
        if (!def)
            raise(QStringLiteral("Index '%1' not found").arg(FIndexName));
        for (const QString &name : def->fieldList())
            addField(name, def->isDescending(name), def->isCaseInsensitive(name));
    }
    FOrder = std::move(order);
    FOrderValid = true;
}

QStringList TClientDataSet::detailLinkFields() const {
    // Pairs each master field, by position, with a detail field: the index field at that position,
    // or the master field's own name when the index has fewer fields. Example: MasterFields
    // "OrderId;Line" with IndexFieldNames "Ord" gives "Ord" and "Line". Also called at open and on
    // SetMasterFields to raise early for a calculated link field.
    if (!FMasterSource || FMasterFields.trimmed().isEmpty())
        return {};
    const QStringList masterNames = TIndexDef::splitFieldNames(FMasterFields);
    QStringList orderNames;
    if (!FIndexFieldNames.isEmpty()) {
        orderNames = TIndexDef::splitFieldNames(FIndexFieldNames);
    } else if (const TIndexDef *def = FIndexDefs.Find(FIndexName)) {
        orderNames = def->fieldList();
    }
    QStringList result;
    for (int i = 0; i < masterNames.size(); ++i) {
        const QString name = i < orderNames.size() ? orderNames[i] : masterNames[i];
        if (Active() && FieldByName(name)->Calculated())
            raise(QStringLiteral("Field '%1' is calculated and cannot link to a master").arg(name));
        result.append(name);
    }
    return result;
}

QVariantList TClientDataSet::masterValues() const {
    // Empty when there is no usable master or it has no rows; a master in insert state still
    // yields the values of its edit buffer, so the detail follows the row being inserted.
    const TClientDataSet *master = FMasterSource ? FMasterSource->DataSet() : nullptr;
    if (!master || !master->Active() || FMasterFields.trimmed().isEmpty())
        return {};
    if (master->FState != dsInsert && master->RecordCount() == 0)
        return {};
    QVariantList values;
    for (const QString &name : TIndexDef::splitFieldNames(FMasterFields))
        values.append(master->FieldByName(name)->Value());
    return values;
}

// Everything that decides whether a row is visible, prepared once per pass.
struct TClientDataSet::ViewContext {
    // False means no row may pass, as for a linked detail with no master values.
    bool linkOk = true;
    std::vector<int> linkFields;
    // Per link field, whether it compares without regard to case, taken from the index key at the
    // same position.
    std::vector<bool> linkCi;
    const TFilterExpression *filter = nullptr;
    bool ci = false;
    bool partial = true;
    bool filterUsesCalc = false;
    bool recordEvent = false;
    // Calculated values of the row under test, filled only when the filter or OnFilterRecord needs
    // them.
    TRowValues calc;
    const Record *current = nullptr;
    // Reads a field by its FFields position from calc or from current; it holds a pointer to this
    // context, so the context must not move while the getter is in use.
    TFilterExpression::ValueGetter getter;
};

void TClientDataSet::prepareView(ViewContext &ctx) const {
    resolveOrder();
    // A detail with master fields shows nothing until master values are known; a missing link
    // field or a null master value also leaves linkOk false.
    const bool linked = FMasterSource && !FMasterFields.trimmed().isEmpty();
    ctx.linkOk = !linked;
    if (linked && !FLastMasterValues.isEmpty()) {
        ctx.linkOk = true;
        const QStringList names = detailLinkFields();
        for (int i = 0; i < names.size(); ++i) {
            const TField *field = FindField(names[i]);
            if (!field || i >= FLastMasterValues.size() || FLastMasterValues[i].isNull()) {
                ctx.linkOk = false;
                break;
            }
            ctx.linkFields.push_back(field->FValueIndex);
            ctx.linkCi.push_back(i < int(FOrder.size()) && FOrder[size_t(i)].caseInsensitive);
        }
    }
    ctx.ci = FFilterOptions & foCaseInsensitive;
    ctx.partial = !(FFilterOptions & foNoPartialCompare);
    ctx.filter = FFiltered ? FFilter.get() : nullptr;
    if (ctx.filter) {
        // Calculated values are worked out per row only when the filter reads a calculated field.
        for (int pos : ctx.filter->FieldsUsed())
            ctx.filterUsesCalc = ctx.filterUsesCalc || FFields[size_t(pos)]->Calculated();
    }
    ctx.recordEvent = FFiltered && OnFilterRecord;
    ctx.calc = TRowValues(FCalcValues.size());
    ViewContext *c = &ctx;
    ctx.getter = [this, c](int pos) -> const QVariant & {
        const TField *field = FFields[size_t(pos)].get();
        return field->Calculated() ? c->calc.at(field->FValueIndex)
                                   : c->current->Values.at(field->FValueIndex);
    };
}

bool TClientDataSet::accepts(ViewContext &ctx, const Record *r) const {
    // Tests run cheapest first: master link, then range, then the filter expression, then
    // OnFilterRecord.
    if (!ctx.linkOk)
        return false;
    for (size_t i = 0; i < ctx.linkFields.size(); ++i) {
        if (!ValueCompare::equal(r->Values.at(ctx.linkFields[i]), FLastMasterValues.at(qsizetype(i)),
                                 ctx.linkCi[i]))
            return false;
    }
    // Only as many leading index fields as the bound has values are compared, and a descending key
    // reverses the test. Example: an ascending index on Qty with start 5 and end 10 keeps rows
    // whose Qty is 5 through 10, both ends included.
    if (FRangeActive) {
        for (int i = 0; i < FRangeStart.size() && i < int(FOrder.size()); ++i) {
            const OrderKey &key = FOrder[size_t(i)];
            const int c =
                ValueCompare::compare(r->Values.at(key.field), FRangeStart.at(i), key.caseInsensitive);
            if (key.descending ? c > 0 : c < 0)
                return false;
        }
        for (int i = 0; i < FRangeEnd.size() && i < int(FOrder.size()); ++i) {
            const OrderKey &key = FOrder[size_t(i)];
            const int c =
                ValueCompare::compare(r->Values.at(key.field), FRangeEnd.at(i), key.caseInsensitive);
            if (key.descending ? c < 0 : c > 0)
                return false;
        }
    }
    if (!ctx.filter && !ctx.recordEvent)
        return true;
    ctx.current = r;
    if (ctx.filterUsesCalc || ctx.recordEvent) {
        ctx.calc.fill(QVariant());
        calculate(&r->Values, ctx.calc);
    }
    bool ok = true;
    if (ctx.filter)
        ok = ctx.filter->Evaluate(ctx.getter, ctx.ci, ctx.partial);
    // OnFilterRecord runs only for rows the expression passed. While it runs, field reads go to
    // this row and its calculated values and the state reads dsFilter; all three are put back even
    // if the handler throws.
    if (ok && ctx.recordEvent) {
        Restore<const TRowValues *> data(FCalcData, &r->Values);
        Restore<TRowValues *> target(FCalcTarget, &ctx.calc);
        Restore<TDataSetState> state(FState, dsFilter);
        OnFilterRecord(const_cast<TClientDataSet *>(this), ok);
    }
    return ok;
}

// Cursor order: the index fields, then natural order.
bool TClientDataSet::viewLess(const Record *a, const Record *b) const {
    // Ties on every index field fall back to the store's natural order, so two distinct records
    // never compare equal; updateView relies on this for lower_bound.
    for (const OrderKey &key : FOrder) {
        int c = ValueCompare::compare(a->Values.at(key.field), b->Values.at(key.field), key.caseInsensitive);
        if (key.descending)
            c = -c;
        if (c != 0)
            return c < 0;
    }
    return a->Ord < b->Ord;
}

void TClientDataSet::rebuildView() const {
    ViewContext ctx;
    prepareView(ctx);
    FView.clear();
    // With linkOk false the view stays empty without testing any row.
    if (ctx.linkOk) {
        for (Record *r : FStore->Live()) {
            if (accepts(ctx, r))
                FView.push_back(r);
        }
    }
    // The rows come in natural order, so a stable sort on the index fields
    // gives the same order as viewLess.
    if (!FOrder.empty()) {
        std::stable_sort(FView.begin(), FView.end(), [this](const Record *a, const Record *b) {
            for (const OrderKey &key : FOrder) {
                int c = ValueCompare::compare(a->Values.at(key.field), b->Values.at(key.field),
                                              key.caseInsensitive);
                if (key.descending)
                    c = -c;
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }
    // Recording the store version marks the view as matching the store.
    FViewVersion = FStore->Version();
    FViewValid = true;
    reposition();
}

bool TClientDataSet::viewIsCurrent() const {
    return FStore && FViewValid && FViewVersion == FStore->Version();
}

void TClientDataSet::updateView(Record *record, bool wasCurrent, bool isNew) {
    // A change this cursor made itself to a view that was up to date: move the
    // one row instead of rebuilding the whole view.
    if (!wasCurrent) {
        // A view that was already stale needs a full rebuild anyway.
        invalidateView();
        ensureView();
        return;
    }
    if (!isNew) {
        // The current position is tried first to avoid a search.
        auto it = FPos >= 0 && FPos < int(FView.size()) && FView[size_t(FPos)] == record
                      ? FView.begin() + FPos
                      : std::find(FView.begin(), FView.end(), record);
        if (it != FView.end())
            FView.erase(it);
    }
    // The record is taken out and, if still live and still accepted, put back at its sorted place,
    // so a posted edit that no longer passes the filter or range drops out of the view.
    // lower_bound needs FView sorted by viewLess, which rebuildView and each earlier update keep.
    if (record->Live) {
        ViewContext ctx;
        prepareView(ctx);
        if (accepts(ctx, record)) {
            auto pos = std::lower_bound(FView.begin(), FView.end(), record,
                                        [this](const Record *a, const Record *b) { return viewLess(a, b); });
            pos = FView.insert(pos, record);
            if (record == FCurrent)
                FPos = int(pos - FView.begin());
        }
    }
    FViewVersion = FStore->Version();
    FViewValid = true;
    reposition();
}

void TClientDataSet::reposition() const {
    // Keeps the current record if it is still visible; otherwise the old position, clamped, picks
    // its neighbour. Example: deleting the last of five rows leaves FPos 4, clamped to 3, the new
    // last row.
    FCalcValid = false;
    const int count = int(FView.size());
    int pos = -1;
    if (FCurrent) {
        if (FPos >= 0 && FPos < count && FView[size_t(FPos)] == FCurrent) {
            pos = FPos;
        } else {
            auto it = std::find(FView.begin(), FView.end(), FCurrent);
            if (it != FView.end())
                pos = int(it - FView.begin());
        }
    }
    if (pos < 0)
        pos = count == 0 ? -1 : std::clamp(FPos, 0, count - 1);
    FPos = pos;
    FCurrent = pos >= 0 ? FView[size_t(pos)] : nullptr;
    if (count == 0)
        FBof = FEof = true;
}

// --- calculated fields ----------------------------------------------------------

void TClientDataSet::calculate(const TRowValues *data, TRowValues &calc) const {
    // Does nothing without a handler or without calculated fields. While OnCalcFields runs, data
    // field reads come from data, calculated writes go to calc and the state is dsCalcFields;
    // FCalcDepth counts nested calculations. All are restored afterwards, also on an exception.
    if (!OnCalcFields || calc.isEmpty())
        return;
    Restore<const TRowValues *> dataGuard(FCalcData, data);
    Restore<TRowValues *> targetGuard(FCalcTarget, &calc);
    Restore<TDataSetState> stateGuard(FState, dsCalcFields);
    Restore<int> depth(FCalcDepth, FCalcDepth + 1);
    OnCalcFields(const_cast<TClientDataSet *>(this));
}

void TClientDataSet::ensureCalc() const {
    // Calculated values follow the edit buffer in edit or insert and the current row otherwise;
    // with neither they stay empty.
    if (FCalcValid)
        return;
    FCalcValues.fill(QVariant());
    const TRowValues *data = nullptr;
    if (FState == dsEdit || FState == dsInsert)
        data = &FEditValues;
    else if (FCurrent)
        data = &FCurrent->Values;
    if (data)
        calculate(data, FCalcValues);
    FCalcValid = true;
}

QVariant TClientDataSet::readValue(const TField *field) const {
    // Sources in order of precedence: the calculation target for calculated fields, the row under
    // calculation or filter, the edit buffer, then the current row.
    if (!FStore)
        return QVariant();
    const int index = field->FValueIndex;
    if (field->Calculated()) {
        if (FCalcTarget)
            return FCalcTarget->value(index);
        ensureView();
        ensureCalc();
        return FCalcValues.value(index);
    }
    if (FCalcData)
        return FCalcData->value(index);
    if (FState == dsEdit || FState == dsInsert)
        return FEditValues.value(index);
    ensureView();
    return FCurrent ? FCurrent->Values.value(index) : QVariant();
}

void TClientDataSet::writeValue(TField *field, const QVariant &value) {
    // A calculated field is written into the calculation target while a handler runs, or into the
    // cached values in edit or insert; a cached value lasts only until the cache is next cleared,
    // for example by writing a data field.
    checkActive();
    const int index = field->FValueIndex;
    if (field->Calculated()) {
        if (FCalcTarget) {
            (*FCalcTarget)[index] = field->FDef.coerce(value);
            return;
        }
        if (FState != dsEdit && FState != dsInsert)
            raise(QStringLiteral("Dataset not in edit or insert mode"));
        ensureCalc();
        FCalcValues[index] = field->FDef.coerce(value);
        return;
    }
    // Data fields cannot change while FCalcData points at a row, as during OnCalcFields and
    // OnFilterRecord.
    if (FCalcData)
        raise(QStringLiteral("Field '%1' cannot be modified while calculating").arg(field->FieldName()));
    if (FState != dsEdit && FState != dsInsert)
        raise(QStringLiteral("Dataset not in edit or insert mode"));
    if (field->ReadOnly())
        raise(QStringLiteral("Field '%1' cannot be modified").arg(field->FieldName()));
    // coerce converts to the field's type and may raise; clearing FCalcValid makes calculated
    // fields follow the new value.
    FEditValues[index] = field->FDef.coerce(value);
    FModified = true;
    FCalcValid = false;
}

// --- cursor ---------------------------------------------------------------------

void TClientDataSet::moveTo(int pos) {
    // Clamps into the view and sets the current record; Bof and Eof are left to the caller.
    const int count = int(FView.size());
    FPos = count == 0 ? -1 : std::clamp(pos, 0, count - 1);
    FCurrent = FPos >= 0 ? FView[size_t(FPos)] : nullptr;
    FCalcValid = false;
}

void TClientDataSet::afterScroll() {
    fire(AfterScroll);
    dataEvent();
}

void TClientDataSet::First() {
    checkActive();
    // A pending edit is posted if modified or cancelled if not, before the cursor moves.
    CheckBrowseMode();
    ensureView();
    fire(BeforeScroll);
    moveTo(0);
    FBof = true;
    FEof = FView.empty();
    afterScroll();
}

void TClientDataSet::Last() {
    checkActive();
    CheckBrowseMode();
    ensureView();
    fire(BeforeScroll);
    moveTo(int(FView.size()) - 1);
    FEof = true;
    FBof = FView.empty();
    afterScroll();
}

// Returns the number of rows actually moved. Bof or Eof is set when the target lay beyond an end
// even if the cursor moved part of the way: with five rows at index 3, MoveBy(3) aims at 6, moves
// 1 to index 4 and sets Eof. BeforeScroll fires for any nonzero distance, AfterScroll only when
// the cursor moved; a zero distance fires nothing.
int TClientDataSet::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    ensureView();
    const int count = int(FView.size());
    if (count == 0) {
        FBof = FEof = true;
        return 0;
    }
    if (distance == 0)
        return 0;
    fire(BeforeScroll);
    const int target = FPos + distance;
    const int clamped = std::clamp(target, 0, count - 1);
    const int moved = clamped - FPos;
    if (distance > 0) {
        FBof = false;
        FEof = target > count - 1;
    } else {
        FEof = false;
        FBof = target < 0;
    }
    if (moved != 0) {
        moveTo(clamped);
        afterScroll();
    }
    return moved;
}

void TClientDataSet::Next() {
    MoveBy(1);
}

void TClientDataSet::Prior() {
    MoveBy(-1);
}

bool TClientDataSet::Eof() const {
    if (!Active())
        return true;
    ensureView();
    // An empty view counts as both Bof and Eof.
    return FEof || FView.empty();
}

bool TClientDataSet::Bof() const {
    if (!Active())
        return true;
    ensureView();
    return FBof || FView.empty();
}

int TClientDataSet::RecordCount() const {
    if (!Active())
        return 0;
    ensureView();
    return int(FView.size());
}

int TClientDataSet::RecNo() const {
    if (!Active())
        return 0;
    ensureView();
    // One-based; 0 on an empty view, where FPos is -1.
    return FPos + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
    checkActive();
    CheckBrowseMode();
    ensureView();
    if (FView.empty())
        return;
    fire(BeforeScroll);
    // Out-of-range numbers are clamped to the first or last row.
    moveTo(recNo - 1);
    FBof = FEof = false;
    afterScroll();
}

QVariant TClientDataSet::Bookmark() const {
    if (!Active())
        return QVariant();
    ensureView();
    // The bookmark is the record's address, which identifies the row while it stays in the store.
    return FCurrent ? QVariant::fromValue(quintptr(FCurrent)) : QVariant();
}

bool TClientDataSet::GotoBookmark(const QVariant &bookmark) {
    // Searches only this cursor's view, so a row hidden by filter, range or link returns false and
    // the cursor stays put.
    checkActive();
    CheckBrowseMode();
    ensureView();
    const quintptr mark = bookmark.value<quintptr>();
    for (size_t i = 0; i < FView.size(); ++i) {
        if (quintptr(FView[i]) == mark) {
            fire(BeforeScroll);
            moveTo(int(i));
            FBof = FEof = false;
            afterScroll();
            return true;
        }
    }
    return false;
}

// --- editing --------------------------------------------------------------------

void TClientDataSet::CheckBrowseMode() {
    // An edit with no changed value is cancelled, not posted, so BeforePost does not fire for it.
    if (FState != dsEdit && FState != dsInsert)
        return;
    if (FModified)
        Post();
    else
        Cancel();
}

void TClientDataSet::Edit() {
    checkActive();
    // A second Edit while editing or inserting is ignored.
    if (FState == dsEdit || FState == dsInsert)
        return;
    ensureView();
    // On an empty view Edit starts an insert instead.
    if (!FCurrent) {
        Insert();
        return;
    }
    fire(BeforeEdit);
    FEditValues = FCurrent->Values;
    FModified = false;
    setState(dsEdit);
    fire(AfterEdit);
    dataEvent();
}

void TClientDataSet::Insert() {
    doInsert(false);
}

void TClientDataSet::Append() {
    doInsert(true);
}

void TClientDataSet::doInsert(bool append) {
    // Insert remembers the current row so the new one goes before it; Append passes no such row.
    // Link fields are filled from the master values so the new row belongs to the current master
    // row. OnNewRecord runs before AfterInsert, so AfterInsert sees its defaults.
    checkActive();
    CheckBrowseMode();
    fire(BeforeInsert);
    ensureView();
    FInsertBefore = append ? nullptr : FCurrent;
    FEditValues = TRowValues(FStore->DataDefs().Count());
    const QStringList link = detailLinkFields();
    for (int i = 0; i < link.size() && i < FLastMasterValues.size(); ++i) {
        const TField *field = FieldByName(link[i]);
        FEditValues[field->FValueIndex] = field->FDef.coerce(FLastMasterValues[i]);
    }
    FModified = false;
    setState(dsInsert);
    fire(OnNewRecord);
    fire(AfterInsert);
    fire(AfterScroll);
    dataEvent();
}

void TClientDataSet::checkUnique(const TRowValues &values, const Record *self) const {
    // Checks each unique index against every live row in the store, whether this cursor shows it
    // or not, skipping the row being edited. An index that names a missing or calculated field is
    // not checked. Cost grows with rows times unique indexes.
    for (const TIndexDef &def : FIndexDefs) {
        if (!def.isUnique())
            continue;
        std::vector<std::pair<int, bool>> keys;
        for (const QString &name : def.fieldList()) {
            const TField *field = FindField(name);
            if (!field || field->Calculated()) {
                keys.clear();
                break;
            }
            keys.emplace_back(field->FValueIndex, def.isCaseInsensitive(name));
        }
        if (keys.empty())
            continue;
        for (const Record *r : FStore->Live()) {
            if (r == self)
                continue;
            bool same = true;
            for (const auto &[index, ci] : keys)
                same = same && ValueCompare::equal(r->Values.at(index), values.at(index), ci);
            if (same)
                raise(QStringLiteral("Key violation in index '%1'").arg(def.Name));
        }
    }
}

void TClientDataSet::Post() {
    checkActive();
    if (FState != dsEdit && FState != dsInsert)
        return;
    fire(BeforePost);
    // Auto-increment fields may be empty here because the insert branch fills them below.
    for (const auto &field : FFields) {
        if (!field->Calculated() && field->Required() && field->DataType() != ftAutoInc &&
            FEditValues.at(field->FValueIndex).isNull())
            raise(QStringLiteral("Field '%1' must have a value").arg(field->FieldName()));
    }
    // Taken before the store changes, since the change raises the store's version.
    const bool wasCurrent = viewIsCurrent();
    const bool inserted = FState == dsInsert;
    if (FState == dsEdit) {
        // The row may have been deleted through another cursor sharing the store.
        if (!FCurrent || !FCurrent->Live)
            raise(QStringLiteral("Record not found or changed by another user"));
        // A posted edit is logged even when no value changed: the provider
        // then sees the row, as callers that post a row expect.
        checkUnique(FEditValues, FCurrent);
        FStore->modify(FCurrent, std::move(FEditValues));
    } else {
        // An auto-increment field left empty takes the next running number.
        for (const auto &field : FFields) {
            if (!field->Calculated() && field->DataType() == ftAutoInc &&
                FEditValues.at(field->FValueIndex).isNull())
                FEditValues[field->FValueIndex] = int(FStore->nextAutoInc(field->FValueIndex));
        }
        // Uniqueness is checked before the buffer moves into the store, so a violation leaves the
        // dataset in insert with its values intact; the edit branch does the same.
        checkUnique(FEditValues, nullptr);
        // The row to insert before is used only if it is still live.
        Record *before = FInsertBefore && FInsertBefore->Live ? FInsertBefore : nullptr;
        FCurrent = FStore->insert(std::move(FEditValues), before);
        FBof = FEof = false;
    }
    FEditValues.clear();
    FModified = false;
    FInsertBefore = nullptr;
    setState(dsBrowse);
    // The cursor stays on the posted row while it is visible; otherwise reposition picks a
    // neighbour.
    updateView(FCurrent, wasCurrent, inserted);
    fire(AfterPost);
    dataEvent();
}

void TClientDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert)
        return;
    fire(BeforeCancel);
    FEditValues.clear();
    FModified = false;
    FInsertBefore = nullptr;
    setState(dsBrowse);
    FCalcValid = false;
    fire(AfterCancel);
    dataEvent();
}

void TClientDataSet::Delete() {
    checkActive();
    // In insert there is no stored row yet, so Delete just abandons the insert.
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    if (FState == dsEdit)
        Cancel();
    ensureView();
    if (!FCurrent)
        raise(QStringLiteral("Cannot perform this operation on an empty dataset"));
    fire(BeforeDelete);
    const int pos = FPos;
    const bool wasCurrent = viewIsCurrent();
    Record *record = FCurrent;
    FStore->remove(record);
    FCurrent = nullptr;
    // FPos is kept so reposition lands on the row that followed the deleted one, or on the new
    // last row; Eof is set when the deleted row was the last visible.
    FPos = pos;
    updateView(record, wasCurrent, false);
    FBof = FView.empty();
    FEof = FView.empty() || pos >= int(FView.size());
    fire(AfterDelete);
    afterScroll();
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    if (FState == dsInsert)
        return usInserted;
    if (!Active())
        return usUnmodified;
    ensureView();
    if (!FCurrent)
        return usUnmodified;
    // Only live rows are in the view, so a current row is never one deleted in the log.
    switch (FCurrent->State) {
    case TRecordStore::Inserted:
        return usInserted;
    case TRecordStore::Modified:
        return usModified;
    default:
        return usUnmodified;
    }
}

// --- filter ---------------------------------------------------------------------

void TClientDataSet::compileFilter(const QString &text) {
    if (text.trimmed().isEmpty()) {
        FFilter.reset();
        return;
    }
    QList<TFieldDef> defs;
    // Definitions are listed in FFields order, so the positions the expression reports index
    // FFields, as prepareView's getter expects.
    defs.reserve(qsizetype(FFields.size()));
    for (const auto &field : FFields)
        defs.append(field->Def());
    try {
        FFilter = std::make_unique<TFilterExpression>(text, defs);
    } catch (const EDatabaseError &e) {
        // The parser's message is raised again with this dataset's name in front; FFilter keeps
        // its old expression since the new one was never built.
        raise(e.message());
    }
}

void TClientDataSet::SetFilter(const QString &text) {
    // The text is compiled now only while active and filtered; otherwise it waits for SetFiltered
    // or the next open. It is stored only after it compiled.
    if (Active() && FFiltered) {
        CheckBrowseMode();
        compileFilter(text);
        FFilterText = text;
        invalidateView();
        First();
        return;
    }
    FFilterText = text;
}

void TClientDataSet::SetFiltered(bool on) {
    if (FFiltered == on)
        return;
    if (!Active()) {
        FFiltered = on;
        return;
    }
    CheckBrowseMode();
    // A failed compile leaves Filtered off and the view as it was.
    if (on)
        compileFilter(FFilterText);
    else
        FFilter.reset();
    FFiltered = on;
    invalidateView();
    First();
}

void TClientDataSet::SetFilterOptions(TFilterOptions options) {
    if (FFilterOptions == options)
        return;
    FFilterOptions = options;
    // Changing options rebuilds the view and goes to the first row only while a filter is on.
    if (Active() && FFiltered) {
        CheckBrowseMode();
        invalidateView();
        First();
    }
}

// --- indexes, ranges, locate ------------------------------------------------------

void TClientDataSet::SetIndexName(const QString &name) {
    setOrder(name, QString());
}

void TClientDataSet::SetIndexFieldNames(const QString &fields) {
    setOrder(QString(), fields);
}

void TClientDataSet::setOrder(const QString &indexName, const QString &indexFieldNames) {
    // IndexName and IndexFieldNames exclude each other: setting one clears the other. A bad name
    // rolls back to the previous order and rethrows; unlike a filter change, the cursor stays on
    // its record.
    const QString oldName = FIndexName, oldFields = FIndexFieldNames;
    FIndexName = indexName;
    FIndexFieldNames = indexFieldNames;
    FOrderValid = false;
    if (!Active())
        return;
    CheckBrowseMode();
    try {
        resolveOrder();
    } catch (...) {
        FIndexName = oldName;
        FIndexFieldNames = oldFields;
        FOrderValid = false;
        throw;
    }
    invalidateView();
    ensureView();
    dataEvent();
}

void TClientDataSet::SetRange(const QVariantList &startValues, const QVariantList &endValues) {
    checkActive();
    CheckBrowseMode();
    resolveOrder();
    if (FOrder.empty())
        raise(QStringLiteral("No index active for the range"));
    // Range values line up with the index fields by position.
    if (startValues.size() > qsizetype(FOrder.size()) || endValues.size() > qsizetype(FOrder.size()))
        raise(QStringLiteral("The range has more values than the index has fields"));
    // Each value is converted to the type of the index field at its position and may raise.
    // Example: with index Country;City, a range from DE to DE keeps every row whose Country is DE,
    // whatever the City.
    auto coerceAll = [this](const QVariantList &values) {
        QVariantList result;
        for (int i = 0; i < values.size(); ++i) {
            const int index = FOrder[size_t(i)].field;
            for (const auto &field : FFields) {
                if (!field->Calculated() && field->FValueIndex == index)
                    result.append(field->FDef.coerce(values[i]));
            }
        }
        return result;
    };
    FRangeStart = coerceAll(startValues);
    FRangeEnd = coerceAll(endValues);
    FRangeActive = true;
    invalidateView();
    First();
}

void TClientDataSet::CancelRange() {
    if (!FRangeActive)
        return;
    FRangeActive = false;
    FRangeStart.clear();
    FRangeEnd.clear();
    if (Active()) {
        CheckBrowseMode();
        invalidateView();
        First();
    }
}

namespace {

// Prepares Locate and Lookup keys once. Text fields compare as strings, exactly or by prefix, with
// or without case; other fields are converted to the field's type and compared by value, a null
// key matching only null values. A key that cannot be converted marks the match impossible, so the
// search finds nothing instead of raising.
struct KeyMatcher {
    struct Key {
        const TField *field;
        QVariant value;
        QString text;
        bool isText;
    };
    std::vector<Key> keys;
    bool ci = false;
    bool partial = false;
    bool usesCalc = false;
    bool impossible = false;

    KeyMatcher(TClientDataSet *ds, const QString &keyFields, const QVariant &keyValues,
               TLocateOptions options) {
        const QStringList names = TIndexDef::splitFieldNames(keyFields);
        const QVariantList values = keyList(keyValues);
        // Each key field needs exactly one value.
        if (names.isEmpty() || names.size() != values.size())
            throw EDatabaseError(ds->objectName().isEmpty()
                                     ? QStringLiteral("Locate needs one value per key field")
                                     : ds->objectName() +
                                           QStringLiteral(": Locate needs one value per key field"));
        ci = options & loCaseInsensitive;
        partial = options & loPartialKey;
        for (int i = 0; i < names.size(); ++i) {
            const TField *field = ds->FieldByName(names[i]);
            Key key{field, QVariant(), QString(), isTextFieldType(field->DataType())};
            usesCalc = usesCalc || field->Calculated();
            if (key.isText) {
                key.text = values[i].toString();
            } else {
                try {
                    key.value = field->Def().coerce(values[i]);
                } catch (const EDatabaseError &) {
                    impossible = true; // a value of the wrong kind matches no row
                }
            }
            keys.push_back(std::move(key));
        }
    }

    bool matches(const std::function<const QVariant &(const TField *)> &value) const {
        if (impossible)
            return false;
        const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
        for (const Key &key : keys) {
            const QVariant &v = value(key.field);
            if (key.isText) {
                QString buffer;
                QStringView s;
                // A string value is viewed without copying; a null value stays an empty view, so
                // an empty text key matches it.
                if (v.typeId() == QMetaType::QString) {
                    s = *static_cast<const QString *>(v.constData());
                } else if (!v.isNull()) {
                    buffer = v.toString();
                    s = buffer;
                }
                if (partial ? !s.startsWith(key.text, cs) : s.compare(key.text, cs) != 0)
                    return false;
            } else if (key.value.isNull() != v.isNull() ||
                       (!v.isNull() && !ValueCompare::equal(v, key.value, false))) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

bool TClientDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options) {
    // Searches the view from its first row in cursor order, not from the current row, and moves to
    // the first match; with none, no event fires and the cursor stays. Calculated values are
    // worked out per row only when a key field is calculated.
    checkActive();
    CheckBrowseMode();
    const KeyMatcher matcher(this, keyFields, keyValues, options);
    ensureView();
    TRowValues calc(FCalcValues.size());
    const Record *current = nullptr;
    auto value = [&](const TField *field) -> const QVariant & {
        return field->Calculated() ? calc.at(field->FValueIndex) : current->Values.at(field->FValueIndex);
    };
    for (size_t i = 0; i < FView.size(); ++i) {
        current = FView[i];
        if (matcher.usesCalc) {
            calc.fill(QVariant());
            calculate(&current->Values, calc);
        }
        if (matcher.matches(value)) {
            fire(BeforeScroll);
            moveTo(int(i));
            FBof = FEof = false;
            afterScroll();
            return true;
        }
    }
    return false;
}

// Like Locate with exact, case-sensitive matching, but the cursor does not move and no event
// fires, and it reads stored rows even while editing. Calculated values are worked out at most
// once per row, on first need. One result field gives its value, several give a list in the order
// named, and no match gives a null QVariant.
QVariant TClientDataSet::Lookup(const QString &keyFields, const QVariant &keyValues,
                                const QString &resultFields) {
    checkActive();
    const KeyMatcher matcher(this, keyFields, keyValues, {});
    QList<const TField *> results;
    for (const QString &name : TIndexDef::splitFieldNames(resultFields))
        results.append(FieldByName(name));
    ensureView();
    TRowValues calc(FCalcValues.size());
    const Record *current = nullptr;
    bool calculated = false;
    auto value = [&](const TField *field) -> const QVariant & {
        if (field->Calculated() && !calculated) {
            calc.fill(QVariant());
            calculate(&current->Values, calc);
            calculated = true;
        }
        return field->Calculated() ? calc.at(field->FValueIndex) : current->Values.at(field->FValueIndex);
    };
    for (const Record *r : FView) {
        current = r;
        calculated = false;
        if (!matcher.matches(value))
            continue;
        if (results.size() == 1)
            return value(results.first());
        QVariantList list;
        for (const TField *field : results)
            list.append(value(field));
        return list;
    }
    return QVariant();
}

// --- master/detail ------------------------------------------------------------------

void TClientDataSet::SetMasterSource(TDataSource *source) {
    // The old master's DataChange connection is dropped and one to the new master made, so each
    // master change reaches masterChanged.
    if (FMasterSource == source)
        return;
    if (FMasterConnection)
        disconnect(FMasterConnection);
    FMasterSource = source;
    if (source)
        FMasterConnection = connect(source, &TDataSource::DataChange, this, [this] { masterChanged(); });
    if (Active()) {
        CheckBrowseMode();
        FLastMasterValues = masterValues();
        invalidateView();
        First();
    }
}

void TClientDataSet::SetMasterFields(const QString &fields) {
    if (FMasterFields == fields)
        return;
    // Stored even when inactive; checked against the detail's fields only while active.
    FMasterFields = fields;
    if (Active()) {
        CheckBrowseMode();
        detailLinkFields();
        FLastMasterValues = masterValues();
        invalidateView();
        First();
    }
}

void TClientDataSet::masterChanged() {
    if (!Active())
        return;
    // An unchanged key with a valid view is ignored, so scrolling the master between rows with the
    // same key leaves the detail cursor where it is. Otherwise any pending edit is settled, the
    // view rebuilt and the cursor put on its first row.
    const QVariantList values = masterValues();
    if (values == FLastMasterValues && values.size() == FLastMasterValues.size() && FViewValid)
        return;
    CheckBrowseMode();
    FLastMasterValues = values;
    invalidateView();
    ensureView();
    moveTo(0);
    FBof = true;
    FEof = FView.empty();
    afterScroll();
}

// --- clones ---------------------------------------------------------------------------

void TClientDataSet::CloneCursor(TClientDataSet *source, bool reset, bool keepSettings) {
    // The clone shares the source's store, so rows and change log are common to both. Its view
    // settings come from one of three places: reset clears order, filter, range and master link;
    // keepSettings keeps the clone's own; otherwise the source's are copied. Index definitions the
    // clone lacks are copied from the source, and of its field definitions only the calculated
    // ones survive, the data ones coming from the store.
    if (!source)
        raise(QStringLiteral("No source dataset to clone"));
    source->checkActive();
    if (source == this)
        return;
    std::shared_ptr<TRecordStore> store = source->FStore;
    Close();
    if (reset) {
        // The clone's own filter options stay: they are how the clone was
        // made to compare (some clones filter without regard to case).
        FFilterText.clear();
        FFiltered = false;
        FIndexName.clear();
        FIndexFieldNames.clear();
        FRangeActive = false;
        FRangeStart.clear();
        FRangeEnd.clear();
        SetMasterSource(nullptr);
        FMasterFields.clear();
    } else if (!keepSettings) {
        FFilterText = source->FFilterText;
        FFiltered = source->FFiltered;
        FFilterOptions = source->FFilterOptions;
        FIndexName = source->FIndexName;
        FIndexFieldNames = source->FIndexFieldNames;
        FRangeActive = source->FRangeActive;
        FRangeStart = source->FRangeStart;
        FRangeEnd = source->FRangeEnd;
        SetMasterSource(source->FMasterSource);
        FMasterFields = source->FMasterFields;
    }
    for (const TIndexDef &def : source->FIndexDefs) {
        if (!FIndexDefs.Find(def.Name))
            FIndexDefs.Add(def);
    }
    // The store's logging setting becomes this dataset's own, so the two agree.
    FLogChanges = store->LogChanges();
    TFieldDefs own;
    for (const TFieldDef &def : FFieldDefs) {
        if (def.isCalculated())
            own.Add(def);
    }
    FFieldDefs = own;
    // BeforeOpen fires as for Open, then the clone opens on the shared store.
    fire(BeforeOpen);
    openStore(std::move(store));
}

// --- change log and apply ---------------------------------------------------------------

bool TClientDataSet::LogChanges() const {
    return FStore ? FStore->LogChanges() : FLogChanges;
}

void TClientDataSet::SetLogChanges(bool on) {
    // The setting lives in the shared store, so it applies to every clone at once.
    FLogChanges = on;
    if (FStore)
        FStore->setLogChanges(on);
}

qint64 TClientDataSet::ChangeCount() const {
    return FStore ? FStore->ChangeCount() : 0;
}

TDelta TClientDataSet::Delta() const {
    if (!FStore) {
        TDelta delta;
        delta.FieldDefs = FFieldDefs.DataFields();
        return delta;
    }
    return FStore->delta();
}

void TClientDataSet::MergeChangeLog() {
    checkActive();
    CheckBrowseMode();
    // Accepts every logged change as the new base; the view is marked stale, not rebuilt, and no
    // DataChange is sent.
    FStore->mergeAll();
    invalidateView();
}

void TClientDataSet::CancelUpdates() {
    checkActive();
    // Discards a pending edit, then undoes every logged change in the shared store.
    Cancel();
    FStore->undoAll();
    invalidateView();
    ensureView();
    dataEvent();
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
    // Returns the number of rows the provider rejected; with no logged change the provider is
    // never asked and 0 is returned.
    checkActive();
    CheckBrowseMode();
    if (FStore->ChangeCount() == 0)
        return 0;
    TCustomProvider *provider = nullptr;
    if (FRemoteServer) {
        if (FProviderName.isEmpty())
            raise(QStringLiteral("Missing data provider or data packet"));
        provider = FRemoteServer->GetProvider(FProviderName);
    } else {
        provider = FProvider;
    }
    if (!provider)
        raise(QStringLiteral("Missing data provider or data packet"));

    QVariant ownerData;
    if (BeforeApplyUpdates)
        BeforeApplyUpdates(this, ownerData);
    std::shared_ptr<TRecordStore> store = FStore; // a handler may close the dataset
    std::vector<Record *> records;
    // records lines up with delta.Rows, so a provider's error row indexes both.
    const TDelta delta = store->delta(&records);
    const TApplyResult result = provider->ApplyUpdates(delta, maxErrors, ownerData);

    QSet<int> failed;
    for (const TUpdateError &error : result.Errors)
        failed.insert(error.Row);
    // When committed, every row the provider did not reject is merged into the base; otherwise
    // nothing is, and every change stays in the log. Example: three changes with an error on row 1
    // merge rows 0 and 2 and leave row 1 for reconciliation.
    if (result.Committed) {
        for (int i = 0; i < int(records.size()); ++i) {
            if (!failed.contains(i))
                store->merge(records[size_t(i)]);
        }
    }

    bool abort = false;
    // Each error goes to OnReconcileError with the rejected row readable through the fields: old
    // values for a delete, new values otherwise. The action decides that row: raCancel undoes it,
    // raMerge accepts it, raSkip or no handler leaves it in the log, and raAbort stops handling
    // the remaining errors, whose rows stay in the log. An error without a valid row reaches the
    // handler but no action is applied.
    for (const TUpdateError &error : result.Errors) {
        if (abort)
            break;
        const bool hasRow = error.Row >= 0 && error.Row < int(records.size());
        // An error naming no row is reported as a modification.
        const TUpdateKind kind = hasRow ? delta.Rows[error.Row].UpdateKind : ukModify;
        TReconcileAction action = raSkip;
        if (OnReconcileError) {
            EReconcileError e(error);
            // The handler reads the rejected row through the fields.
            const TRowValues *row = nullptr;
            if (hasRow)
                row = kind == ukDelete ? &delta.Rows[error.Row].OldValues : &delta.Rows[error.Row].NewValues;
            Restore<const TRowValues *> data(FCalcData, row ? row : FCalcData);
            OnReconcileError(this, e, kind, action);
        }
        if (!hasRow)
            continue;
        switch (action) {
        case raAbort:
            abort = true;
            break;
        case raCancel:
            store->undo(records[size_t(error.Row)]);
            break;
        case raMerge:
            store->merge(records[size_t(error.Row)]);
            break;
        default:
            break;
        }
    }
    if (AfterApplyUpdates)
        AfterApplyUpdates(this, ownerData);
    // A handler may have closed the dataset, so DataChange is sent only when it is still open.
    if (Active())
        dataEvent();
    return int(result.Errors.size());
}
