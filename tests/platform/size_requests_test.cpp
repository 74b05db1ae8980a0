#include "platform/size_requests.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::SizeRequests;
using platform::WindowSize;

// Sizes asked and taken in turn, as a window manager answers them: each size taken is the
// program's own or not, and the size the program wants afterwards.
TEST(SizeRequests, ASizeTakenIsTheProgramsWhenItAnswersARequestLateOrNot) {
    struct Event {
        bool asked;  // the program asked for the size; else the window took it
        WindowSize size;
        bool programs;  // for a size taken: whether it answers a request
    };
    constexpr WindowSize kPlaced{800, 600}, kGrown{800, 622}, kDragged{1000, 772}, kOther{640, 480};
    struct Case {
        const char* what;
        std::vector<Event> events;
        WindowSize wanted;  // with the window at kOther
    };
    const Case cases[] = {
        {"answered in turn",
         {{true, kPlaced, false}, {false, kPlaced, true}, {true, kGrown, false}, {false, kGrown, true}},
         kOther},
        {"the placement answered after the bar grew the window",
         {{true, kPlaced, false}, {true, kGrown, false}, {false, kPlaced, true}},
         kGrown},
        {"both answered late, in turn",
         {{true, kPlaced, false}, {true, kGrown, false}, {false, kPlaced, true}, {false, kGrown, true}},
         kOther},
        {"an earlier request's answer after the latest's is the user's own",
         {{true, kPlaced, false}, {true, kGrown, false}, {false, kGrown, true}, {false, kPlaced, false}},
         kOther},
        {"the user's drag while a request waits", {{true, kGrown, false}, {false, kDragged, false}}, kOther},
        {"the same request twice is answered once",
         {{true, kGrown, false}, {true, kGrown, false}, {false, kGrown, true}, {false, kGrown, false}},
         kOther},
        {"no request", {{false, kPlaced, false}}, kOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SizeRequests requests;
        for (size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            if (e.asked) {
                requests.Asked(e.size);
                continue;
            }
            EXPECT_EQ(requests.Took(e.size), e.programs) << "event " << i;
            EXPECT_EQ(requests.LastWasAsked(), e.programs) << "event " << i;
        }
        EXPECT_EQ(requests.Wanted(kOther), c.wanted);
    }
}

// A manager that never answers leaves no more than the most requests kept behind: the
// oldest are let go, the latest wanted.
TEST(SizeRequests, UnansweredRequestsAreKeptUpToTheirLimit) {
    SizeRequests requests;
    const int32_t asked = int32_t(SizeRequests::kMostUnanswered) + 3;
    for (int32_t i = 0; i < asked; ++i) requests.Asked(WindowSize{800, 600 + i});
    EXPECT_EQ(requests.Wanted(WindowSize{1, 1}), (WindowSize{800, 600 + asked - 1}));
    EXPECT_FALSE(requests.Took(WindowSize{800, 600}));  // let go: the user's size now
    EXPECT_EQ(requests.Wanted(WindowSize{1, 1}), (WindowSize{1, 1}));
}

}  // namespace
