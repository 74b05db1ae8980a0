/*
 * Registers the box sprite's factory row under number 23, once the sprite library's rows are in.
 */
#include "sprite/widget_factories.h"

#include "core/engine_factories.h"
#include "sprite/box_sprite.h"
#include "sprite/sprite_factories.h"

void QLibAddWidgetFactoryRows() {
    QLibAddSpriteFactoryRows();
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibSpriteBox>(23),
    };
    QLibAddEngineFactoryRows(rows);
}
