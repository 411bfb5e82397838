#pragma once

#include <QPointer>

class TdmCStuff;

// Groups the log-list lines that the calling thread adds while it lives into
// one write and one sync to disk, when the outermost batch of the thread
// ends. Lines of other threads are written as they come (with the held ones
// before them, so the file keeps the list's order). Keep a batch short: its
// lines reach the disk only when it ends.
//
//     {
//         TLogListBatch batch;
//         for (const QString &line : lines)
//             dmCStuff->AddLogList(line);
//     } // written and synced here
class TLogListBatch {
public:
    // The batch of CStuff, or of the program's dmCStuff when none is given;
    // none at all when there is neither.
    explicit TLogListBatch(TdmCStuff *CStuff = nullptr);
    ~TLogListBatch();
    TLogListBatch(const TLogListBatch &) = delete;
    TLogListBatch &operator=(const TLogListBatch &) = delete;

private:
    QPointer<TdmCStuff> FCStuff;
};
