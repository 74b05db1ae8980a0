/*
 * Keeps one process-wide table of factory rows, sorted by row number and seeded with core's own
 * classes on first use. Libraries add their rows under the table's lock. Registration walks a copy
 * of the table, makes a new factory for each row and hands it to the manager in row order.
 */
#include "core/engine_factories.h"

#include <algorithm>
#include <cassert>
#include <mutex>

#include "core/buffer.h"
#include "core/counter.h"
#include "core/interface_mng.h"

namespace {

// Rows of the classes core itself implements.
const QLibEngineFactoryRow kCoreRows[] = {
    QLibEngineRow<QLibBuffer>(1),
    QLibEngineRow<QLibCounter>(7),
};

struct RowTable {
    std::mutex lock;
    std::vector<QLibEngineFactoryRow> rows;  // sorted by row number
    RowTable() {
        for (const auto& r : kCoreRows) Insert(r);
    }
    void Insert(const QLibEngineFactoryRow& r) {
        auto it = std::lower_bound(rows.begin(), rows.end(), r.row,
                                   [](const QLibEngineFactoryRow& a, int row) { return a.row < row; });
        // With rows 1 and 7 present, adding 5 stops at 7 and inserts before it; adding 7 again
        // keeps the first entry.
        if (it != rows.end() && it->row == r.row) {
            assert(it->clsid == r.clsid && "two classes claim one row of the engine factory table");
            return;
        }
        rows.insert(it, r);
    }
};

RowTable& Table() {
    static RowTable table;
    return table;
}

}  // namespace

void QLibAddEngineFactoryRows(const QLibEngineFactoryRow* rows, size_t count) {
    RowTable& t = Table();
    std::lock_guard<std::mutex> lock(t.lock);
    for (size_t i = 0; i < count; ++i) t.Insert(rows[i]);
}

std::vector<QLibEngineFactoryRow> QLibGetEngineFactoryRows() {
    RowTable& t = Table();
    std::lock_guard<std::mutex> lock(t.lock);
    // The copy is made while the lock is held, so registration can call the manager without
    // holding it.
    return t.rows;
}

HRESULT RegisterEngineFactories(IQInterfaceMng* mng) {
    if (!mng) mng = QLibGetInterfaceMng();
    if (!mng) return QLIB_E_FAIL;
    for (const auto& r : QLibGetEngineFactoryRows()) {
        IQFactory* f = r.make();
        f->AddRef();  // held across the call: a manager that keeps another factory drops this one
        mng->RegisterFactory(r.clsid, f);
        f->Release();
    }
    return QLIB_S_OK;
}
