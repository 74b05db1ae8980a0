// The text window's button row: ids by name, when each button may be used, the "auto"
// toggle following auto play and asking for it, and the pulse while on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/parts_picture.h"
#include "game/text_window_buttons.h"
#include "story_fixture.h"

namespace {

using namespace gametest;

class ButtonRowTest : public StoryWindowTest {
protected:
    void SetUp() override {
        StoryWindowTest::SetUp();
        ref_ptr<IQBg> sheet = LoadPartsPicture(kButtonsPicture);
        for (int32_t id = 0; id < TextWindowButton::Count; ++id) {
            buttons[id] = MakeRef<AVG_TextWindowMenuBtn>(sheet.Get(), AVG_TextWindowMenuBtn::NameOfId(id));
            buttons[id]->SetPosition(40 * id, 0, 0);
            root->AddChild(buttons[id].Get(), 0);
        }
        Frame(0);
    }
    // The enabled buttons as a string of ids after a frame, e.g. "0123456".
    std::string Enabled() {
        Frame(16);
        std::string out;
        for (int32_t id = 0; id < TextWindowButton::Count; ++id)
            if (buttons[id]->IsEnabled()) out += char('0' + id);
        return out;
    }
    ref_ptr<AVG_TextWindowMenuBtn> buttons[TextWindowButton::Count];
};

TEST_F(ButtonRowTest, IdsByName) {
    for (int32_t id = 0; id < TextWindowButton::Count; ++id) {
        EXPECT_EQ(buttons[id]->GetId(), id);
        EXPECT_EQ(AVG_TextWindowMenuBtn::IdOfName(AVG_TextWindowMenuBtn::NameOfId(id)), id);
    }
    EXPECT_EQ(AVG_TextWindowMenuBtn::IdOfName("config"), -1);
    uint32_t type = 9;
    bool onRelease = false;
    buttons[TextWindowButton::Auto]->GetType(&type, &onRelease);
    EXPECT_EQ(type, ButtonType::Toggle);
    EXPECT_FALSE(onRelease);
    buttons[TextWindowButton::Log]->GetType(&type, &onRelease);
    EXPECT_EQ(type, ButtonType::Push);
    EXPECT_TRUE(onRelease);
}

TEST_F(ButtonRowTest, WhenEachButtonMayBeUsed) {
    buttons[TextWindowButton::Voice]->SetProperty("enable", "true");
    player->historyCount = 2;
    struct Case {
        const char* what;
        int32_t backlog, skipMode, memory;
        const char* enabled;
    } cases[] = {
        {"normal", 0, 0, 0, "0123456"},
        {"backlog open: only the voice", 1, 0, 0, "6"},
        {"skipping to the next choice", 0, 5, 0, ""},
        {"skip mode below 5", 0, 4, 0, "0123456"},
        {"memory replay: no quick save or load", 0, 0, 1, "03456"},
    };
    for (const Case& c : cases) {
        SetLong(player->local.Get(), "system/history/active", c.backlog);
        player->skipMode = c.skipMode;
        SetLong(player->system.Get(), "avg/memory/ismemory", c.memory);
        EXPECT_EQ(Enabled(), c.enabled) << c.what;
    }
}

TEST_F(ButtonRowTest, LogSkipAndVoiceHaveConditionsOfTheirOwn) {
    // Never-set voice property: disabled.
    player->historyCount = 1;
    EXPECT_EQ(Enabled(), "01235");  // "log" needs two pages of history
    player->historyCount = 2;
    EXPECT_EQ(Enabled(), "012345");
    buttons[TextWindowButton::Voice]->SetProperty("enable", "false");
    EXPECT_EQ(Enabled(), "012345");
    // Skip on read pages only, when skipping is set to read text.
    player->config->CreateString("control/message_skip")->Set("readonly");
    EXPECT_EQ(Enabled(), "01234");
    SetLong(player->page.Get(), "page_setting/page_skip/readflag", 1);
    EXPECT_EQ(Enabled(), "012345");
    player->config->CreateString("control/message_skip")->Set("all");
    SetLong(player->page.Get(), "page_setting/page_skip/readflag", 0);
    EXPECT_EQ(Enabled(), "012345");
}

TEST_F(ButtonRowTest, AutoToggleAsksForAutoPlayAndFollowsIt) {
    AVG_TextWindowMenuBtn* automatic = buttons[TextWindowButton::Auto].Get();
    IQCDBDataLong* state = player->system->CreateLong("avg/auto_play/state");
    automatic->Click();  // the user turns it on: one request
    EXPECT_EQ(player->requests.size(), 1u);
    EXPECT_EQ(player->requests.back().first, "autoplay");
    Frame(16);  // until the handler runs, the toggle shows the old state again
    EXPECT_FALSE(automatic->IsOn());
    state->Set(1);  // the handler started auto play
    Frame(16);
    EXPECT_TRUE(automatic->IsOn());
    EXPECT_EQ(player->requests.size(), 1u);
    automatic->Click();  // the user turns it off
    EXPECT_EQ(player->requests.back().first, "autoplay_end");
    EXPECT_EQ(player->requests.size(), 2u);
    state->Set(0);
    Frame(16);
    EXPECT_FALSE(automatic->IsOn());
    // Auto play started and ended otherwise: the toggle follows, posting nothing and
    // playing no sound.
    se->played.clear();
    state->Set(1);
    Frame(16);
    EXPECT_TRUE(automatic->IsOn());
    state->Set(0);
    Frame(16);
    EXPECT_FALSE(automatic->IsOn());
    EXPECT_EQ(player->requests.size(), 2u);
    EXPECT_TRUE(se->played.empty());
}

TEST_F(ButtonRowTest, PulsesWhileOn) {
    EXPECT_EQ(AVG_TextWindowMenuBtn::PulseScale(0), 1.0f);
    EXPECT_NEAR(AVG_TextWindowMenuBtn::PulseScale(320), 1.08f, 0.0001f);
    EXPECT_NEAR(AVG_TextWindowMenuBtn::PulseScale(960), 0.92f, 0.0001f);
    AVG_TextWindowMenuBtn* automatic = buttons[TextWindowButton::Auto].Get();
    player->system->CreateLong("avg/auto_play/state")->Set(1);
    Frame(16);
    ASSERT_TRUE(automatic->IsOn());
    Run(320 - 16);
    Frame(16);
    EXPECT_GT(automatic->GetSpriteMatrix().scaleX, 1.07f);
    EXPECT_EQ(automatic->GetSpriteMatrix().scaleX, automatic->GetSpriteMatrix().scaleY);
    // Off: scale 1 again.
    player->system->CreateLong("avg/auto_play/state")->Set(0);
    Frame(16);
    EXPECT_EQ(automatic->GetSpriteMatrix().scaleX, 1.0f);
    EXPECT_EQ(buttons[TextWindowButton::Menu]->GetSpriteMatrix().scaleX, 1.0f);
}

TEST_F(ButtonRowTest, ButtonOfAnotherNameKeepsItsState) {
    auto other = MakeRef<AVG_TextWindowMenuBtn>(LoadPartsPicture(kButtonsPicture).Get(), "config");
    other->SetEnable(false);
    root->AddChild(other.Get(), 0);
    Frame(16);
    EXPECT_EQ(other->GetId(), -1);
    EXPECT_FALSE(other->IsEnabled());
}

}  // namespace
