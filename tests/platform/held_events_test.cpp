#include "platform/sdl/held_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::HeldEvents;

SDL_Event Motion(int x, Uint32 state = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = 1;
    e.motion.x = x;
    e.motion.y = 2 * x;
    e.motion.xrel = 1;
    e.motion.yrel = 2;
    e.motion.state = state;
    return e;
}

SDL_Event Button(bool down, int x) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = 1;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    return e;
}

SDL_Event Key(bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = 1;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    return e;
}

// What an event handed on was, shortly: "press 5", "move 7 +3", "key", "key up".
std::string Said(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            return "move " + std::to_string(e.motion.x) + " +" + std::to_string(e.motion.xrel) +
                   (e.motion.state ? " held" : "") +
                   (e.motion.y == 2 * e.motion.x && e.motion.yrel == 2 * e.motion.xrel ? "" : " torn");
        case SDL_MOUSEBUTTONDOWN: return "press " + std::to_string(e.button.x);
        case SDL_MOUSEBUTTONUP: return "release " + std::to_string(e.button.x);
        case SDL_KEYDOWN: return "key";
        case SDL_KEYUP: return "key up";
        default: return "other";
    }
}

// A press waits for the layer's next frame (the layer holds a key it took) while a fast
// mouse and a long frame pile events up behind it: however many, the press and what
// follows wait for that frame, nothing is handed on before it, and every press, release
// and key comes out after it in its order, the moves between them merged into one each.
TEST(HeldEvents, EverythingBehindAWaitingPressWaitsAndNothingPressedIsDropped) {
    struct Case {
        int moves;  // between the waiting press and its release, and again after it
    };
    const Case cases[] = {{1}, {255}, {256}, {257}, {300}, {20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        HeldEvents held;
        bool frameBuilt = false;
        std::vector<std::string> out;
        const auto waits = [&](const SDL_Event& e) { return !frameBuilt && e.type == SDL_MOUSEBUTTONDOWN; };
        const auto deliver = [&](const SDL_Event& e) { out.push_back(Said(e)); };

        held.Add(Motion(1));
        held.Add(Button(true, 1));
        for (int i = 0; i < c.moves; ++i) {
            held.Add(Motion(2 + i, SDL_BUTTON_LMASK));
            held.Release(waits, deliver);  // each frame's drain, the layer's frame still to come
        }
        held.Add(Button(false, 5));
        for (int i = 0; i < c.moves; ++i) held.Add(Motion(2 + c.moves + i));
        held.Add(Key(true));
        held.Add(Key(false));
        held.Add(Button(true, 9));
        held.Add(Button(false, 9));
        held.Release(waits, deliver);
        EXPECT_EQ(out, std::vector<std::string>{"move 1 +1"}) << "handed on before the layer's frame";
        EXPECT_LE(held.Size(), 10u) << "the moves were kept one by one";

        frameBuilt = true;
        out.clear();
        held.Release(waits, deliver);
        const std::string m = std::to_string(c.moves);
        EXPECT_EQ(out, (std::vector<std::string>{"press 1", "move " + std::to_string(1 + c.moves) + " +" + m + " held",
                                                 "release 5", "move " + std::to_string(1 + 2 * c.moves) + " +" + m,
                                                 "key", "key up", "press 9", "release 9"}));
        EXPECT_TRUE(held.Empty());
    }
}

}  // namespace
