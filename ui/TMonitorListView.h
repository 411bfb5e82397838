#pragma once

#include <QAbstractScrollArea>

class TMonitorModel;

// The bus monitor list: one line of fixed height per telegram, drawn
// straight from the model. Appending a line costs the same whatever the
// length of the list (no per-line layout), and while the last line is in
// view the list follows the new lines.
class TMonitorListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMonitorListView(QWidget *parent = nullptr);

    void setModel(TMonitorModel *model);
    TMonitorModel *model() const { return FModel; }
    int itemHeight() const { return FItemHeight; }
    void setItemHeight(int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rowsInserted(const QModelIndex &parent, int first, int last);
    void modelReset();
    void updateScrollRange();

    TMonitorModel *FModel = nullptr;
    int FItemHeight = 17;
};
