// The engine's table of creatable classes. Each row names a class by its class GUID
// and a row number that fixes the order of registration (rows 1-36 are the engine
// table; a program may add rows of its own after them).
//
// The table grows with the libraries: core knows only its own classes. A higher
// library exposes a function that adds its rows, e.g.
//     void RegisterStorageFactoryRows() {
//         static const QLibEngineFactoryRow rows[] = {
//             QLibEngineRow<QLibCDBNode>(14), QLibEngineRow<QLibArchive>(15), ... };
//         QLibAddEngineFactoryRows(rows);
//     }
// and the program calls it before the interface manager starts. RegisterEngineFactories
// then registers every known row in row order.
#pragma once
#include <cstddef>
#include <vector>

#include "core/factory.h"
#include "core/guid.h"

class IQInterfaceMng;

struct QLibEngineFactoryRow {
    int row;
    GUID clsid;
    IQFactory* (*make)();  // a new factory with count 0
};

template <class T>
constexpr QLibEngineFactoryRow QLibEngineRow(int row) {
    return {row, T::CLSID, []() -> IQFactory* { return new QLibFactory<T>(); }};
}

// Adds rows to the table. A row number that is known already keeps its first entry
// (adding the same rows twice changes nothing). Thread-safe.
void QLibAddEngineFactoryRows(const QLibEngineFactoryRow* rows, size_t count);
template <size_t N>
void QLibAddEngineFactoryRows(const QLibEngineFactoryRow (&rows)[N]) {
    QLibAddEngineFactoryRows(rows, N);
}

// The known rows in row order.
std::vector<QLibEngineFactoryRow> QLibGetEngineFactoryRows();

// Registers a new factory for every known row, in row order, with the given manager
// (the process-wide one by default). The manager keeps the factory's only reference.
// Returns 0.
HRESULT RegisterEngineFactories(IQInterfaceMng* mng = nullptr);
