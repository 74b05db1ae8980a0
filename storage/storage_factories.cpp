/*
 * Registers the library's factory rows by calling two registration functions in turn.
 */
#include "storage/storage_factories.h"

#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

void QLibAddStorageFactoryRows() {
    RegisterCDBFactoryRows();
    RegisterArchiveFactoryRows();
}
