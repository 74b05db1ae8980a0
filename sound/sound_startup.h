// Start-up and frame step of the sound services, for the application: the device, the
// music manager and the sound-effect manager are made by their class GUIDs through the
// interface manager, the device is opened on the main window (a device without output
// is registered all the same and hands out silent sounds), both managers are attached
// to it, and the three are registered as the process-wide IQPcmDevice, IQMusicMng and
// IQSeMng. The frame step updates the effects first, then the music.
#pragma once
#include "core/result.h"

class IQWindow;

// Creates, opens, attaches and registers the three services. Returns the result of the
// device's Init (the application goes on whatever it is); E_FAIL when the services
// could not be made at all.
HRESULT QLibStartSound(IQWindow* window);
// Once per frame: the sound-effect manager's Update, then the music manager's.
void QLibUpdateSound();
// Stops everything, shuts the device down and removes the registrations.
void QLibStopSound();
