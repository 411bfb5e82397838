/*
 * Keeps a data source listed in its current dataset's FDataSources, moving the entry whenever the
 * dataset changes and signalling both state and data change.
 */
#include "DataSource.h"

#include "ClientDataSet.h"

TDataSource::TDataSource(QObject *parent)
    : QObject(parent) {}

TDataSource::~TDataSource() {
    // Detaching here takes this source out of its dataset's list before the object goes away.
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TClientDataSet *dataSet) {
    if (FDataSet == dataSet)
        return;
    if (FDataSet)
        FDataSet->FDataSources.removeAll(this);
    FDataSet = dataSet;
    if (FDataSet)
        FDataSet->FDataSources.append(this);
    Q_EMIT StateChange();
    Q_EMIT DataChange();
}
