// The sound library's rows of the engine factory table: the WAVE decoder (25), the Ogg
// Vorbis decoder (26), the sound device (27), the music manager (28) and the
// sound-effect manager (29). Call before the interface manager starts.
#pragma once

void QLibAddSoundFactoryRows();
