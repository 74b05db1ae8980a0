// What a program does around the scenario director, in one place: the factory rows of
// the libraries it needs, and in a running application the font maker, the sound
// services (updated once per frame by a job under the root job), the user-folder
// lookup of the scenario player and default bindings of the scenario's logical input
// buttons. Check tools, benchmarks and the player call these. Main thread only.
#pragma once
#include <cstdint>

#include "core/result.h"

class QLibApp;

// The logical buttons a page waits on.
namespace ScenarioButton {
inline constexpr uint32_t kAdvance = 0x10000010;     // click, Return, Space
inline constexpr uint32_t kHoldSkip = 0x10000012;    // Control held
inline constexpr uint32_t kHistory = 0x10000015;     // Page Up, wheel away from the user
inline constexpr uint32_t kNextPage = 0x10000016;    // Page Down, wheel toward the user
inline constexpr uint32_t kToggleSkip = 0x10000018;  // Tab
inline constexpr uint32_t kCancel = 0x10000020;      // Escape, right mouse button
}  // namespace ScenarioButton

// The rows of the stage, widget and sound libraries (and those below them). Call
// before the interface manager starts.
void QLibAddDirectorFactoryRows();

// In an initialised application: registers a new font maker and the plain windows'
// fonts, starts the sound services on the application's window and adds the job that
// updates them every frame, installs the user-folder lookup (the application's special
// folder) and binds the scenario buttons that nothing has bound yet. The result of
// starting the sound (the program goes on whatever it is).
HRESULT QLibStartStage(QLibApp* app);
// Undoes QLibStartStage: the update job leaves, sound stops, the font maker and the
// lookup are removed.
void QLibStopStage();
// Binds the scenario buttons on the process-wide input where they have no keys yet.
void QLibBindScenarioButtons();
