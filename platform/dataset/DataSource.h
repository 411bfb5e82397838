#pragma once

#include <QObject>

class TClientDataSet;

// Links a dataset to the things that follow it (detail datasets, views): they
// hear DataChange when the dataset moves, changes rows, opens or closes, unless
// its controls are disabled.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);
    ~TDataSource() override;

    TClientDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TClientDataSet *dataSet);

Q_SIGNALS:
    void DataChange();
    // The dataset's state changed (opened, closed, edit, insert, browse).
    void StateChange();

private:
    friend class TClientDataSet;
    TClientDataSet *FDataSet = nullptr;
};
