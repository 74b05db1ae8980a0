// The application shell's rows of the engine factory table: window (2), mouse (9),
// input (10), display (20) and draw target (21), together with the picture rows they
// build on. Call before the interface manager starts.
#pragma once

void QLibAddShellFactoryRows();
