#include "image/image_factories.h"

#include "core/engine_factories.h"
#include "image/bg.h"

void QLibAddImageFactoryRows() {
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibBg>(30),
    };
    QLibAddEngineFactoryRows(rows);
}
