// player_check's steps of loads that do not take place:
//
//   damage          damages the game state of every save in the first save folder
//                   ("SAVEDATA01") in place: the first bytes of each one's enciphered game
//                   state changed, its sizes kept, so the save lists as before (the
//                   lists look at sizes) but will not load ("damaged <n>", counting the
//                   saves a load then refuses)
//   handover:WHAT   on the page at rest, a later start of the player (the `player`
//                   program) hands "load:n00" and a save over to the running game, as
//                   the desktop's entry of a save does: WHAT "save" names the first save
//                   of the first save folder, "outside" a copy of it in a folder of a
//                   save folder's name outside the game's save folders (as a folder the
//                   saves were moved away from). The game's message box must come up ("box <text>", CP932,
//                   and the capture handover_<what>_box); a click answers it, and the
//                   same page must rest again ("after the box <text>", capture
//                   handover_<what>_after)
//
// The later start's output goes to handover_<what>.txt in the output folder.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "game/common_msg_box.h"
#include "game/game_player.h"
#include "game/save_files.h"
#include "game/shell/app_class.h"
#include "game/text_window.h"
#include "game/wait_cursor.h"
#include "platform/text_encoding.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "storage/host_path.h"
#include "storage/stream.h"
#include "tools/player_check_driver.h"
#include "tools/player_check_stage.h"
#include "tools/player_check_steps.h"

extern char** environ;

namespace playercheck {

// The game's message box once it is open and at rest, else null.
inline AvgCommonMsgBox* RestingMessageBox(Driver* d, uint32_t ms = 300) {
    AvgCommonMsgBox* box = FindJob<AvgCommonMsgBox>(d->Root());
    if (!box || !box->IsAttached() || box->IsEffectRunning()) return nullptr;
    // A page's wait cursor may go on turning under a box the game shows by itself.
    AVG_TextWindow* text = FindJob<AVG_TextWindow>(d->Root());
    AvgWaitCursor* cursor = text && text->IsAttached() && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
    d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
    return d->RestFor(ms) ? box : nullptr;
}

// Logs and captures the resting box (as "box <text>" and <name>) and answers it with a
// click; false while it is not there yet.
inline bool AnswerMessageBox(Driver* d, const std::string& name) {
    AvgCommonMsgBox* box = RestingMessageBox(d);
    if (!box || ScreenCentre(box->GetWindowSprite()) == kNowhere) return false;
    d->Log("box " + ShownText(box->GetTextSprite()));
    d->Capture(name);
    const POINT c = ScreenCentre(box->GetWindowSprite());
    d->Click(c.x, c.y);
    return true;
}

class LoadRefusalSteps {
public:
    static void Register(StepRegistry* steps) {
        steps->Add("damage", [](Driver* d, const std::string&) {
            return [d] {
                int n = 0;
                for (const std::string& path : SavesOfTheFirstFolder())
                    if (DamageGameState(path)) ++n;
                d->Log("damaged " + std::to_string(n));
                if (n == 0) d->ok = false;
                return true;
            };
        });
        steps->Add("handover", [](Driver* d, const std::string& arg) {
            auto walk = std::make_shared<HandOver>();
            walk->what = arg.empty() ? "save" : arg;
            return [d, walk] { return Step(d, walk.get()); };
        });
    }

private:
    struct HandOver {
        std::string what;
        int32_t phase = 0;
        int32_t frames = 0;
        pid_t child = -1;
        std::string text;  // the page before the hand-over
    };

    // The save files of "SAVEDATA01" (host paths), in name order.
    // Changes the first 8 bytes of a save's game state (host path) in place; true when
    // the record then no longer loads.
    static bool DamageGameState(const std::string& path) {
        std::vector<uint8_t> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (bytes.size() < saverecord::kHeaderSize) return false;
        saverecord::SaveRecordHeader header;
        std::memcpy(header.bytes, bytes.data(), saverecord::kHeaderSize);
        const uint64_t thumbnailAt = uint64_t(saverecord::kHeaderSize) + header.InfoSize();
        if (thumbnailAt + 4 > bytes.size()) return false;
        const uint8_t* t = bytes.data() + thumbnailAt;
        const uint64_t bodyAt =
            thumbnailAt + 4 + (uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24);
        if (header.StoredBodySize() < 8 || bodyAt + header.StoredBodySize() > bytes.size()) return false;
        for (uint64_t i = bodyAt; i < bodyAt + 8; ++i) bytes[i] ^= 0x5A;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out.good()) return false;
        }
        ref_ptr<QLibMemStream> record = MakeRef<QLibMemStream>();
        record->Write(bytes.data(), uint32_t(bytes.size()));
        return !game::SaveRecordProblem(GetScenarioPlayer(), record.Get()).empty();
    }

    static std::vector<std::string> SavesOfTheFirstFolder() {
        std::vector<std::string> saves;
        AppClass* app = GetAppClass();
        const std::string user = app && app->GetServices().userFolder ? app->GetServices().userFolder() : "";
        if (user.empty()) return saves;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(QLibHostPath((user + "SAVEDATA01").c_str()), ec))
            if (entry.path().extension() == ".sav") saves.push_back(entry.path().string());
        std::sort(saves.begin(), saves.end());
        return saves;
    }

    static bool TooLong(Driver* d, HandOver* w, const char* what) {
        if (++w->frames < 60 * 30) return false;
        d->Log(std::string("handover: gave up waiting for ") + what);
        d->Capture("handover_gave_up");
        d->ok = false;
        return true;
    }

    // Starts the player with the command line; false when it could not start.
    static bool StartLaterPlayer(Driver* d, HandOver* w, const std::string& commandLine) {
        const std::string output = d->OutFolder() + "/handover_" + w->what + ".txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string program = QLIB_PLAYER_PROGRAM;
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(commandLine.c_str()), nullptr};
        const int failed = posix_spawn(&w->child, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) {
            d->Log("handover: cannot start " + program);
            d->ok = false;
        }
        return !failed;
    }

    static bool Step(Driver* d, HandOver* w) {
        switch (w->phase) {
            case 0: {  // the page at rest, then the later start
                AVG_TextWindow* text = ShownTextWindow(d->Root());
                AvgWaitCursor* cursor = text && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
                d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
                if (!text || !d->RestFor(300) || PopupShown(d->Root())) return TooLong(d, w, "the page");
                const std::vector<std::string> saves = SavesOfTheFirstFolder();
                if (saves.empty()) {
                    d->Log("handover: no save in the first folder");
                    d->ok = false;
                    return true;
                }
                std::string path = saves[0];
                if (w->what == "outside") {
                    // As the saves of a save folder the game no longer uses.
                    const std::filesystem::path old = std::filesystem::path(d->OutFolder()) / "old" / "SAVEDATA01";
                    std::error_code ec;
                    std::filesystem::create_directories(old, ec);
                    path = (old / std::filesystem::path(saves[0]).filename()).string();
                    std::filesystem::copy_file(saves[0], path, std::filesystem::copy_options::overwrite_existing, ec);
                }
                w->text = text->GetLastText();
                d->Log("handover load:n00" + path);
                if (!StartLaterPlayer(d, w, "load:n00" + path)) return true;
                ++w->phase;
                w->frames = 0;
                return false;
            }
            case 1: {  // the later start ends at once, handing over
                if (w->child > 0) {
                    int status = 0;
                    if (waitpid(w->child, &status, WNOHANG) == 0) return TooLong(d, w, "the later start");
                    w->child = -1;
                    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                    d->Log("handover: the later start ended with " + std::to_string(code));
                    if (code != 0) d->ok = false;
                }
                if (!AnswerMessageBox(d, "handover_" + w->what + "_box")) return TooLong(d, w, "the message box");
                ++w->phase;
                w->frames = 0;
                return false;
            }
            default: {  // the same page, at rest again
                if (FindJob<AvgCommonMsgBox>(d->Root())) return TooLong(d, w, "the box to close");
                AVG_TextWindow* text = ShownTextWindow(d->Root());
                AvgWaitCursor* cursor = text && text->IsTextVisible() ? text->GetWaitCursor() : nullptr;
                d->IgnoreWhileResting(cursor ? ScreenRect(cursor) : RECT{});
                if (!text || !d->RestFor(400)) return TooLong(d, w, "the page after the box");
                if (cursor && cursor->GetFrame() != 0) return TooLong(d, w, "the wait cursor");
                d->Log("after the box " + text->GetLastText());
                if (text->GetLastText() != w->text) {
                    d->Log("handover: expected the page " + w->text);
                    d->ok = false;
                }
                d->Capture("handover_" + w->what + "_after");
                return true;
            }
        }
    }
};

}  // namespace playercheck
