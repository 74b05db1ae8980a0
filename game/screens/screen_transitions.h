// The cross fades the title, the opening and the game flow run between their screens,
// all with the cosine ease-in-out cross fade, and the close of a route: the music fades
// out over 4000 ms while the screen cross-fades over 700 ms. Main thread only; they
// step the current application's frames.
#pragma once
#include <cstdint>

// Fades the process-wide music out over fadeMs (nothing without a music manager).
void StopGameMusic(int32_t fadeMs);

// Frames until a new cross fade (cosine ease-in-out) of ms has run from the captured
// scene to the stage as it is now.
void RunCrossFade(uint32_t ms);

// Music fade-out over 4000 ms (it runs on after the return), the screen captured, a
// 700 ms cross fade, then the scene fader prepared again for the caller's next
// transition.
void RouteEndTransition();
