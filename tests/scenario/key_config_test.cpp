/*
 * Checks which buttons each key ends up bound to after the player has read its key configuration,
 * by asking a fake system that takes the player's place for the real one. The fake is installed
 * before the player is opened, because opening already loads the bindings. The tests then edit the
 * configuration tree, have the player load it again and compare the whole set of buttons of a key,
 * so a binding too many fails as well as one too few.
 */
#include "fake_sc_system.h"
#include "scenario/sc_buttons.h"
#include "scenario_fixture.h"

namespace {
using namespace sctest;

class KeyConfigTest : public ScenarioTest {
protected:
    ref_ptr<FakeScSystem> fake = MakeRef<FakeScSystem>();
    void SetUp() override {
        fake->Install();
        ASSERT_EQ(OpenPlayer(false), QLIB_S_OK);
    }
    IQCDBNode* Config() { return player->GetConfigCDB(); }
    using Set = std::set<uint32_t>;
};

TEST_F(KeyConfigTest, DefaultBindings) {
    // Open loaded the key configuration of the defaults.
    struct Case {
        uint32_t key;
        Set buttons;
    } cases[] = {
        {13, {ScButton::Advance}},                            // Enter
        {ScKey::MouseLeft, {ScButton::Advance}},              //
        {ScKey::Shift, {ScButton::SkipHeld}},                 //
        {17, {ScButton::CtrlSkip}},                           // Ctrl
        {107, {ScButton::CtrlSkip}},                          // keypad +
        {ScKey::Escape, {ScButton::Menu, ScButton::Cancel}},  //
        {96, {ScButton::Menu}},                               // keypad 0
        {ScKey::MouseRight, {ScButton::Cancel, ScButton::SystemMenu}},
        {ScKey::MouseMiddle, {ScButton::AutoPlay}},
        {ScKey::PageDown, {ScButton::History, ScButton::PageDown}},
        {ScKey::PageUp, {ScButton::History, ScButton::PageUp}},
        {ScKey::WheelUp, {ScButton::History, ScButton::PageUp}},
        {ScKey::WheelDown, {ScButton::PageDown}},
        {32, {ScButton::HideWindow}},   // Space
        {9, {ScButton::SkipToMenu}},    // Tab
        {109, {ScButton::SkipToMenu}},  // keypad -
        {80, {ScButton::AutoPlay}},     // P
        {8, {ScButton::BackLastAuto}},  // Backspace
        {44, {ScButton::Screenshot}},   // Print Screen
        {112, {ScButton::QuickSave}},   // F1
        {116, {ScButton::QuickLoad}},   // F5
        {122, {}},                      // F11: the window's, not bound here
    };
    // The key code is streamed so that a failing row can be told from the others.
    for (const Case& c : cases) EXPECT_EQ(fake->ButtonsOf(c.key), c.buttons) << c.key;
    // Repeat flags of the buttons made up front; the others come from their first binding.
    EXPECT_TRUE(fake->buttons[ScButton::Advance].repeat);
    EXPECT_TRUE(fake->buttons[ScButton::PageUp].repeat);
    EXPECT_TRUE(fake->buttons[ScButton::PageDown].repeat);
    EXPECT_FALSE(fake->buttons[ScButton::Cancel].repeat);
    EXPECT_FALSE(fake->buttons[ScButton::Menu].repeat);
    // The table above names 16 different buttons, so one of the 17 has no row there.
    EXPECT_EQ(fake->buttons.size(), 17u);
}

TEST_F(KeyConfigTest, ReboundKeysReplaceTheOldOnesAndComeBack) {
    Config()->CreateLong("control/keyconf_qsave")->Set(113);  // F2
    Config()->CreateLong("control/second/keyconf_push")->Set(90);
    // Applying the configuration is enough to rebind the keys; LoadKeyConfig is not called for
    // these first edits.
    player->ApplySystemConfig(false);
    EXPECT_EQ(fake->ButtonsOf(113), Set{ScButton::QuickSave});
    // F1 held quick save by default. A load has to take the old key away, not just add F2 beside
    // it.
    EXPECT_TRUE(fake->ButtonsOf(112).empty());
    EXPECT_EQ(fake->ButtonsOf(90), Set{ScButton::Advance});
    // A key set to 0 or taken out binds nothing; the defaults come back with a reset.
    Config()->CreateLong("control/keyconf_push")->Set(0);
    // Escape carries two buttons from separate items. Removing the menu item takes away Menu and
    // leaves Cancel.
    Config()->RemoveData("control/keyconf_menu");
    player->LoadKeyConfig();
    EXPECT_EQ(fake->ButtonsOf(13), Set{});
    EXPECT_EQ(fake->ButtonsOf(ScKey::Escape), Set{ScButton::Cancel});
    player->ResetConfig();
    player->LoadKeyConfig();
    EXPECT_EQ(fake->ButtonsOf(112), Set{ScButton::QuickSave});
    EXPECT_EQ(fake->ButtonsOf(13), Set{ScButton::Advance});
    // The edits from the first half, the second key for Advance included, must be gone after the
    // reset too.
    EXPECT_TRUE(fake->ButtonsOf(113).empty());
    EXPECT_TRUE(fake->ButtonsOf(90).empty());
}

TEST_F(KeyConfigTest, MouseButtonFunctions) {
    struct Case {
        const char* function;
        // Cancel stands in each row, since the right button keeps it whatever function is set.
        Set rightButtons;
    } cases[] = {
        {"system_menu", {ScButton::Cancel, ScButton::SystemMenu}},
        {"window_hide", {ScButton::Cancel, ScButton::HideWindow}},
        {"message_skip", {ScButton::Cancel, ScButton::CtrlSkip}},
        {"skip_to_menu", {ScButton::Cancel, ScButton::SkipToMenu}},
        {"autoplay", {ScButton::Cancel, ScButton::AutoPlay}},
        {"mute_switch", {ScButton::Cancel, ScButton::Mute}},
        {"nothing", {ScButton::Cancel}},  // outside the six: the right button only cancels
    };
    // The rows share one player, so a function left bound from the previous row would show up as
    // an extra button.
    for (const Case& c : cases) {
        Config()->CreateString("control/right_button")->Set(c.function);
        Config()->CreateString("control/middle_button")->Set(c.function);
        player->LoadKeyConfig();
        EXPECT_EQ(fake->ButtonsOf(ScKey::MouseRight), c.rightButtons) << c.function;
        // The middle button gets the same function without Cancel: "autoplay" gives it AutoPlay
        // alone, and "nothing" leaves it with an empty set.
        Set middle = c.rightButtons;
        middle.erase(ScButton::Cancel);
        EXPECT_EQ(fake->ButtonsOf(ScKey::MouseMiddle), middle) << c.function;
    }
}

}  // namespace
