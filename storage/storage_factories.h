// Rows of the engine factory table for the classes of the storage library: the
// configuration tree, the archive reader and creators, the object caches and the
// stream manager. A program calls this (or the function of a library above, which
// calls it) before the interface manager starts.
#pragma once

void QLibAddStorageFactoryRows();
