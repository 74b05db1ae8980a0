// The rename dialog on the dummy video driver: the text field is fed directly and the
// dialog's handlers run as its events would run them.
#include "game/rename_dialog.h"

#include <gtest/gtest.h>

#include "platform/window.h"
#include "platform/window_messages.h"

namespace {

// One full-width character in code page 932: two bytes, so byte limits and character counts
// differ.
const std::string kWide = "\x82\xA0";

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class RenameDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::VideoAvailable())
            GTEST_FAIL() << "no video driver: SDL could not start its video (SDL_VIDEODRIVER=dummy for headless runs)";
        window = platform::CreateNativeWindow("rename", 0, 0, 640, 480, WS_CAPTION);
        ASSERT_NE(window, nullptr);
    }
    // Takes every waiting message off the queue so that none reaches the next test. The window is
    // still alive here; it goes with the fixture object afterwards.
    void TearDown() override {
        platform::Message m;
        while (platform::PeekMessage(&m, true)) {}
    }
    std::unique_ptr<platform::NativeWindow> window;
};

TEST_F(RenameDialogTest, TypedTextIsFilteredAndAnEmptyFieldDisablesOk) {
    game::RenameDialog dialog;
    ASSERT_TRUE(dialog.Open(window.get(), "old"));
    platform::Dialog* d = dialog.GetDialog();
    EXPECT_EQ(d->GetText(game::kRenameEditId), "old");
    EXPECT_TRUE(d->IsEnabled(platform::kDialogOk));
    // 14 characters are 28 bytes; the field keeps 13, which is the limit of 26 bytes.
    d->SetText(game::kRenameEditId, (Repeat(kWide, 14)).c_str());
    dialog.OnEditChanged();
    EXPECT_EQ(d->GetText(game::kRenameEditId), Repeat(kWide, 13));
    d->SetText(game::kRenameEditId, "a\tb");
    dialog.OnEditChanged();
    EXPECT_EQ(d->GetText(game::kRenameEditId), "ab");
    d->SetText(game::kRenameEditId, "");
    dialog.OnEditChanged();
    EXPECT_FALSE(d->IsEnabled(platform::kDialogOk));
    dialog.OnOk();  // nothing to accept
    EXPECT_TRUE(dialog.IsOpen());
    dialog.OnCancel();
    EXPECT_FALSE(dialog.IsOpen());
    // Once closed, the dialog has no more steps to run, and cancelling returns the old name
    // although the field was left empty.
    EXPECT_FALSE(dialog.Step());
    EXPECT_EQ(dialog.Text(), "old");
}

TEST_F(RenameDialogTest, OverLongTextIsCutByWholeCharactersAndOkAcceptsTheName) {
    game::RenameDialog dialog;
    ASSERT_TRUE(dialog.Open(window.get(), "old"));
    platform::Dialog* d = dialog.GetDialog();
    d->SetText(game::kRenameEditId, (std::string(25, 'a') + kWide + "bb").c_str());
    dialog.OnEditChanged();  // a full-width character that would make 27 bytes is dropped
    EXPECT_EQ(d->GetText(game::kRenameEditId), std::string(25, 'a'));
    // Edits stay in the field; the result changes only when OK accepts it.
    EXPECT_EQ(dialog.Text(), "old");
    // OnEditChanged is not called this time, so OnOk has to read the field itself.
    d->SetText(game::kRenameEditId, "new name");
    dialog.OnOk();
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_EQ(dialog.Text(), "new name");
}

// With no window to open on, the caller gets the name it passed in, so a failed dialog never loses
// a name.
TEST(RenameDialogNoWindowTest, WithoutADialogTheOldNameStays) {
    EXPECT_EQ(game::RunRenameDialog(nullptr, "old"), "old");
}

}  // namespace
