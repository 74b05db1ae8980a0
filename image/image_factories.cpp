/*
 * Fills the factory table by chaining helpers that add their own rows; only the QLibBg row, number
 * 30, is made here.
 */
#include "image/image_factories.h"

#include "core/engine_factories.h"
#include "image/bg.h"
#include "image/bg_loader.h"
#include "image/bg_mng.h"
#include "storage/storage_factories.h"

void QLibAddImageFactoryRows() {
    QLibAddStorageFactoryRows();
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibBg>(30),
    };
    QLibAddEngineFactoryRows(rows);
    QLibAddImageMngFactoryRows();
    QLibAddPictureFileFactoryRows();
}
