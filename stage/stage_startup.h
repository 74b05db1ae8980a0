// What a program does around the scenario director, in one place: the factory rows of
// the libraries it needs, and in a running application the font maker, the sound
// services (updated once per frame by a job under the root job), the scenario player's
// system services with its user-folder lookup (stage/system_services.h) and default
// bindings of the scenario's logical input buttons (the player's key configuration
// replaces them when it opens). Check tools, benchmarks and the player call these.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/result.h"

class QLibApp;

// The rows of the stage, widget and sound libraries (and those below them). Call
// before the interface manager starts.
void QLibAddDirectorFactoryRows();

// In an initialised application: registers a new font maker and the plain windows'
// fonts, starts the sound services on the application's window and adds the job that
// updates them every frame, starts the scenario player's system services (with the
// user-folder lookup on the application's special folder) and binds the scenario
// buttons that nothing has bound yet. The result of starting the sound (the program
// goes on whatever it is).
HRESULT QLibStartStage(QLibApp* app);
// Undoes QLibStartStage: the update job leaves, sound stops, the font maker and the
// scenario player's system services are removed.
void QLibStopStage();
// Binds the scenario buttons on the process-wide input where they have no keys yet.
void QLibBindScenarioButtons();
