/*
 * Registers the shell's window, mouse, input, display and draw-target classes with the engine,
 * each row pairing a class with its number. The image rows go in first.
 */
#include "shell/shell_factories.h"

#include "core/engine_factories.h"
#include "image/image_factories.h"
#include "shell/display.h"
#include "shell/draw_target.h"
#include "shell/input.h"
#include "shell/mouse.h"
#include "shell/window.h"

void QLibAddShellFactoryRows() {
    QLibAddImageFactoryRows();
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibWindow>(2),      QLibEngineRow<QLibMouse>(9),         QLibEngineRow<QLibInput>(10),
        QLibEngineRow<QLibDisplayDx9>(20), QLibEngineRow<QLibDrawTarget2D>(21),
    };
    QLibAddEngineFactoryRows(rows);
}
