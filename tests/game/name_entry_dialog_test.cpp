// The protagonist's names: the checks as a table over CP932 names, and the dialog on
// the dummy video driver, its fields fed directly and its handlers run as its events
// would run them.
#include "game/name_entry_dialog.h"

#include <gtest/gtest.h>

#include "platform/window.h"
#include "platform/window_messages.h"
#include "widget_harness.h"

namespace {

using game::NameCheck;
using Texts = std::vector<std::string>;

TEST(PlayerNameChecks, Table) {
    const auto* given = &game::ReservedGivenNames();
    const auto* family = &game::ReservedFamilyNames();
    struct Case {
        std::string name;
        const std::vector<std::string>* reserved;
        NameCheck expected;
    } cases[] = {
        {"太郎", given, NameCheck::Ok},
        {"山田", nullptr, NameCheck::Ok},
        {"abc", given, NameCheck::HalfWidth},
        {"太a", given, NameCheck::HalfWidth},
        {"ｱｲｳ", given, NameCheck::HalfWidth},     // half-width katakana
        {"太\x88", given, NameCheck::HalfWidth},  // a lead byte without its trail byte
        {"太＜", given, NameCheck::Symbol},
        {"＞", given, NameCheck::Symbol},
        {"太＠郎", given, NameCheck::Symbol},
        {"＝", given, NameCheck::Symbol},
        {"≪太", given, NameCheck::Symbol},
        {"≫", given, NameCheck::Symbol},
        {"葵", given, NameCheck::Reserved},
        {"青葵子", given, NameCheck::Reserved},  // contains a reserved name
        {"ももこ", given, NameCheck::Reserved},
        {"桜井", given, NameCheck::Ok},  // a family name is free as a given name
        {"桜井", family, NameCheck::Reserved},
        {"葵", family, NameCheck::Ok},
        {"葵", nullptr, NameCheck::Ok},
        // "モ" 83 82, E0 82, E0 40: the bytes 82 E0 82 E0 spell "もも" across characters.
        {"\x83\x82\xE0\x82\xE0\x40", given, NameCheck::Ok},
        {"\x82\xE0\x82\xE0", given, NameCheck::Reserved},
        {"", given, NameCheck::Ok},
    };
    for (const Case& c : cases) EXPECT_EQ(game::ClassifyPlayerName(c.name, c.reserved), c.expected) << c.name;
    EXPECT_STREQ(game::NameCheckText(NameCheck::Symbol), "次の記号は名前に使用できません\n  ＜＞≪≫＠＝");
    EXPECT_STREQ(game::NameCheckCaption(NameCheck::HalfWidth), "半角文字が含まれています");
    EXPECT_STREQ(game::NameCheckText(NameCheck::Ok), "");
}

TEST(PlayerNameChecks, CutOnWholeCharacters) {
    EXPECT_EQ(game::CutPlayerName("太郎花"), "太郎花");  // 6 bytes stay
    EXPECT_EQ(game::CutPlayerName("太郎花子"), "太郎花");
    EXPECT_EQ(game::CutPlayerName("ab太郎花"), "ab太郎");
    EXPECT_EQ(game::CutPlayerName("abcde太"), "abcde");  // the double-byte character is not split
    EXPECT_EQ(game::CutPlayerName("abcdefgh"), "abcdef");
}

class NameEntryDialogTest : public gametest::GameWidgetTest {
protected:
    void SetUp() override {
        if (!platform::VideoAvailable())
            GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
        GameWidgetTest::SetUp();
        window = platform::CreateNativeWindow("names", 0, 0, 640, 480, WS_CAPTION);
        ASSERT_NE(window, nullptr);
        game::SetPlayerNames("山田", "太郎");
    }
    void TearDown() override {
        if (!window) return;
        if (game::NameEntryDialog* d = game::ActiveNameEntryDialog()) d->OnCancel();
        platform::Message m;
        while (platform::PeekMessage(&m, true)) {}
        window.reset();
        GameWidgetTest::TearDown();
    }
    void Enter(game::NameEntryDialog& dialog, const std::string& family, const std::string& given) {
        dialog.GetDialog()->SetText(game::kNameFamilyEditId, family.c_str());
        dialog.GetDialog()->SetText(game::kNameGivenEditId, given.c_str());
        dialog.UpdateOk();
    }
    std::string Field(game::NameEntryDialog& dialog, int32_t id) { return dialog.GetDialog()->GetText(id); }
    std::unique_ptr<platform::NativeWindow> window;
};

TEST_F(NameEntryDialogTest, OkOnlyWithBothNamesAndTheDefaultButtonEmptiesThem) {
    game::NameEntryDialog dialog;
    ASSERT_TRUE(dialog.Open(window.get()));
    platform::Dialog* d = dialog.GetDialog();
    EXPECT_EQ(Field(dialog, game::kNameFamilyEditId), "山田");
    EXPECT_EQ(Field(dialog, game::kNameGivenEditId), "太郎");
    EXPECT_TRUE(d->IsEnabled(platform::kDialogOk));
    dialog.OnDefault();
    EXPECT_EQ(Field(dialog, game::kNameFamilyEditId), "");
    EXPECT_EQ(Field(dialog, game::kNameGivenEditId), "");
    EXPECT_FALSE(d->IsEnabled(platform::kDialogOk));
    Enter(dialog, "佐藤", "");
    EXPECT_FALSE(d->IsEnabled(platform::kDialogOk));
    dialog.OnOk();  // nothing to accept
    EXPECT_TRUE(dialog.IsOpen());
    Enter(dialog, "佐藤", "花子");
    EXPECT_TRUE(d->IsEnabled(platform::kDialogOk));
    dialog.OnOk();
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(game::PlayerNames().family, "佐藤");
    EXPECT_EQ(game::PlayerNames().given, "花子");
    EXPECT_TRUE(dialog.Messages().empty());
}

TEST_F(NameEntryDialogTest, RefusalsExplainAndStoreNothing) {
    game::NameEntryDialog dialog;
    ASSERT_TRUE(dialog.Open(window.get()));
    // Too long alone: the field keeps its first three characters, nothing is stored.
    Enter(dialog, "佐藤", "太郎花子");
    dialog.OnOk();
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_EQ(dialog.Messages(), Texts{"名は3文字以内で入力してください"});
    EXPECT_NE(dialog.GetMessageBox(), nullptr);
    EXPECT_EQ(Field(dialog, game::kNameGivenEditId), "太郎花");
    EXPECT_EQ(Field(dialog, game::kNameFamilyEditId), "佐藤");
    EXPECT_EQ(game::PlayerNames().given, "太郎");
    // Both names wrong: only the given name's refusal; both fields back to the stored names.
    Enter(dialog, "山＝", "太a");
    dialog.OnOk();
    EXPECT_EQ(dialog.Messages().back(), "名前は全角文字で入力してください");
    EXPECT_EQ(dialog.Messages().size(), 2u);
    EXPECT_EQ(Field(dialog, game::kNameGivenEditId), "太郎");
    EXPECT_EQ(Field(dialog, game::kNameFamilyEditId), "山田");
    // Too long and reserved: both explained, the stored names come back.
    Enter(dialog, "桜井桜井", "花子");
    dialog.OnOk();
    EXPECT_EQ(dialog.Messages(), (Texts{"名は3文字以内で入力してください", "名前は全角文字で入力してください",
                                        "姓は3文字以内で入力してください", "この名前は使用できません"}));
    EXPECT_EQ(Field(dialog, game::kNameFamilyEditId), "山田");
    EXPECT_EQ(game::PlayerNames().family, "山田");
    // The shortened entry is accepted by a second OK.
    Enter(dialog, "佐藤", "太郎花子");
    dialog.OnOk();
    dialog.OnOk();
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(game::PlayerNames().given, "太郎花");
    EXPECT_EQ(dialog.GetMessageBox(), nullptr);  // the boxes go with the dialog
}

TEST_F(NameEntryDialogTest, CancelKeepsTheNames) {
    game::NameEntryDialog dialog;
    ASSERT_TRUE(dialog.Open(window.get()));
    Enter(dialog, "佐藤", "花子");
    dialog.OnCancel();
    EXPECT_FALSE(dialog.Step());
    EXPECT_EQ(game::PlayerNames().family, "山田");
    EXPECT_EQ(game::PlayerNames().given, "太郎");
}

TEST_F(NameEntryDialogTest, RunStepsFramesUntilTheDialogHasClosed) {
    EXPECT_EQ(game::ActiveNameEntryDialog(), nullptr);
    game::RunNameEntryDialog();  // nothing open: returns at once
    EXPECT_EQ(frames, 0);
    const int32_t id = game::OpenNameEntryDialog(window.get());
    EXPECT_NE(id, 0);
    int closedAt = 0;
    onFrame = [&] {
        game::NameEntryDialog* d = game::ActiveNameEntryDialog();
        if (frames == 3 && d) {
            Enter(*d, "鈴木", "一郎");
            d->OnOk();
            closedAt = frames;
        }
    };
    game::RunNameEntryDialog();
    onFrame = nullptr;
    EXPECT_EQ(closedAt, 3);
    EXPECT_EQ(frames, 3 + 3);  // three more frames after the dialog closed
    EXPECT_EQ(game::PlayerNames().family, "鈴木");
    EXPECT_EQ(game::PlayerNames().given, "一郎");
    EXPECT_EQ(game::ActiveNameEntryDialog(), nullptr);
    // Another dialog gets another id.
    EXPECT_NE(game::OpenNameEntryDialog(window.get()), id);
}

TEST(NameEntryNoWindowTest, WithoutADialogLayerNothingOpens) {
    game::SetPlayerNames("山田", "太郎");
    EXPECT_EQ(game::OpenNameEntryDialog(nullptr), 0);
    game::RunNameEntryDialog();
    EXPECT_EQ(game::PlayerNames().family, "山田");
}

}  // namespace
