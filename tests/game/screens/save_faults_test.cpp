// The game's writers of saves (the save screen over a save and as a new one, the quick
// save, the automatic save) with the player's own save code, on a disk that fails under
// them. Once the new file has its name the save is made and told as made, whatever the
// folder's sync after the rename says (one line in the system log tells that the disk
// could not confirm it); a write that fails inside the record, or a temporary file that
// cannot be made, is a failure told with that write's own cause in the box (the notice of
// an automatic save) and in one line of the system log that names the file, and the file
// the save was to be stays as it was.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/read_file.h"
#include "common/write_fault.h"
#include "game/avg_scenario_fixture.h"
#include "game/fake_services.h"
#include "game/game_player.h"
#include "game/popup_mng.h"
#include "game/save_files.h"
#include "game/screens/save_actions.h"
#include "game/system_requests.h"
#include "platform/text_encoding.h"
#include "scenario/auto_save.h"

namespace {

// 2011-01-01 00:00:00 UTC as a file time: every automatic save of a case takes digit 0.
constexpr uint64_t kNewYear2011 = 129383136000000000ull;
uint64_t NewYear() { return kNewYear2011; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line != "\r") lines.push_back(line);
    return lines;
}

size_t LinesWith(const std::vector<std::string>& lines, const std::string& text) {
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

class SaveFaults : public gametest::AvgScenarioFixture {
protected:
    void SetUp() override {
        AvgScenarioFixture::SetUp();
        for (const char* f : {"QUICKSAVE", "SAVEDATA01"}) std::filesystem::create_directories(user + f);
        services.userFolder = [] { return user; };
        autosave::SetClock(&NewYear);
        SetScenarioPlayer(player.Get());
        game::RegisterSystemRequests(player.Get(), services);
        player->SetRunDepth(1);
    }
    void TearDown() override {
        player->SetRunDepth(0);
        game::UnregisterSystemRequests(player.Get());
        SetScenarioPlayer(nullptr);
        autosave::SetClock(nullptr);
        AvgScenarioFixture::TearDown();
    }
    std::string LastPopup() { return popups->GetQueue().empty() ? "" : popups->GetQueue().back()->GetMessage(); }

    gametest::FakeServices services;
};

TEST_F(SaveFaults, EachSaveIsToldAsItEndedOnTheDisk) {
    enum class Writer { kScreen, kQuickSave, kAutoSave };
    struct Target {
        const char* what;
        Writer writer;
        const char* file;  // in the user folder
        bool replaces;     // an old file is there
        const char* made;  // the notice of a save made
        const char* failed;
    };
    const std::string autoFile = "AUTOSAVE/" + autosave::FileName("autosave", kNewYear2011, 0);
    const Target targets[] = {
        {"the save screen over a save", Writer::kScreen, "SAVEDATA01/save.sav", true, kSavedNotice, kSaveFailedNotice},
        {"the save screen, a new save", Writer::kScreen, "SAVEDATA01/new.sav", false, kSavedNotice, kSaveFailedNotice},
        {"a quick save over a slot", Writer::kQuickSave, "QUICKSAVE/qsave01.sav", true,
         "クイックセーブデータ 1番にセーブしました。", "クイックセーブデータ 1番にセーブできませんでした。"},
        {"an automatic save", Writer::kAutoSave, autoFile.c_str(), false, kAutoSavePopupText, kAutoSaveFailedText},
    };
    struct Fault {
        const char* what;
        platform::WriteStep step;
        int error;
        int passes;  // the steps done before the one that fails
        const char* cause;
        bool made;  // the save has its name
    };
    const Fault faults[] = {
        {"the folder's sync after the rename", platform::WriteStep::kFolderSync, EIO, 0,
         "ファイルの名前の変更をディスクに書き出せませんでした。ディスクの読み書きでエラーが起きました。", true},
        {"a write inside the record with EIO", platform::WriteStep::kStreamWrite, EIO, 2,
         "ファイルに書き込めませんでした。ディスクの読み書きでエラーが起きました。", false},
        {"a write inside the record with ENOSPC", platform::WriteStep::kStreamWrite, ENOSPC, 2,
         "ディスクの空き容量が足りません。", false},
        {"the temporary file on a read-only file system", platform::WriteStep::kCreate, EROFS, 0,
         "読み込み専用のファイルシステムです。", false},
    };
    const std::string unconfirmed = "保存しましたが、急に電源が切れても残ることをディスクで確かめられませんでした。";
    for (const Target& t : targets) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(t.what) + ", " + f.what);
            const std::string file = user + t.file;
            const std::string folder = file.substr(0, file.rfind('/'));
            for (const auto& e : std::filesystem::directory_iterator(folder)) std::filesystem::remove(e.path());
            if (t.replaces) std::ofstream(file, std::ios::binary) << "OLD";
            services.messages.clear();
            services.notices.clear();
            const size_t popupsBefore = popups->GetQueue().size();
            gametest::SystemLogCapture log;
            bool toldMade = false;
            {
                // The one step fails once; a step of the same kind after it is done.
                qlibtest::WriteFault fault(f.step, f.error, f.passes, 1);
                switch (t.writer) {
                    case Writer::kScreen: toldMade = SaveAction(services, file, 1); break;
                    case Writer::kQuickSave:
                        player->PostRequest("qsave", "1");
                        EXPECT_EQ(player->DispatchRequest(), QLIB_SC_SEQ_CONTINUE);
                        toldMade = services.messages.empty();
                        break;
                    case Writer::kAutoSave: toldMade = player->AutoSaveIfChanged() == QLIB_S_OK; break;
                }
                EXPECT_EQ(fault.Failures(), 1);
            }
            EXPECT_EQ(toldMade, f.made);
            const std::string shownFile = game::ShownPath(file);
            const std::vector<std::string> logged = Lines(platform::Utf8ToCp932(log.Text()));
            const size_t files = size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
            if (f.made) {
                // Told as made; the file is the whole new record, alone in its folder.
                if (t.writer == Writer::kAutoSave)
                    EXPECT_EQ(LastPopup(), t.made);
                else
                    EXPECT_EQ(services.notices, std::vector<std::string>{t.made});
                EXPECT_TRUE(services.messages.empty());
                EXPECT_EQ(player->CheckSaveFile(file.c_str()), QLIB_S_OK);
                EXPECT_EQ(files, 1u);
                EXPECT_EQ(logged.size(), 1u);
                EXPECT_EQ(LinesWith(logged, unconfirmed + f.cause + " " + shownFile), 1u);
            } else {
                // Told as failed with the cause; the old file, or none, as it was.
                if (t.writer == Writer::kAutoSave) {
                    EXPECT_EQ(LastPopup(), std::string(t.failed) + "\n" + f.cause);
                    EXPECT_EQ(popups->GetQueue().size(), popupsBefore + 1);
                    EXPECT_TRUE(services.messages.empty());
                } else {
                    EXPECT_EQ(services.messages, std::vector<std::string>{std::string(t.failed) + "\n" + f.cause +
                                                                          "\n" + game::ShownPath(folder)});
                    EXPECT_TRUE(services.notices.empty());
                }
                EXPECT_EQ(qlibtest::ReadFile(file), t.replaces ? "OLD" : "");
                EXPECT_EQ(files, t.replaces ? 1u : 0u);
                EXPECT_EQ(logged.size(), 1u);
                EXPECT_EQ(LinesWith(logged, std::string(t.failed) + f.cause + " " + shownFile), 1u);
            }
        }
    }
}

}  // namespace
