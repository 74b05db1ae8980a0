/*
 * Runs the title as a blocking loop that steps game frames until a button or a named command gives
 * a code, or the frame step fails. The transition is prepared before the new sprites go under the
 * root job, so the cross fade can lead from the old picture to the new one. Only after the fade is
 * the exec key set, and from then on the system tree is the mailbox through which other code hands
 * in commands.
 */
#include "game/screens/title_screen.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/if_singleton.h"
#include "core/ref_ptr.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/parts_picture.h"
#include "game/screens/opening.h"
#include "game/screens/screen_transitions.h"
#include "game/screens/title_parts.h"
#include "sound/music_mng.h"
#include "sound/sc_voice_mng.h"
#include "sprite/box_sprite.h"
#include "sprite/root_job.h"
#include "stage/transition.h"
#include "storage/cdb_node.h"

namespace {

// A null tree, or a null item from the create call, turns the write into a silent no-op, so
// callers need no check of their own.
void WriteLong(IQCDBNode* tree, const char* path, int32_t value) {
    if (IQCDBDataLong* item = tree ? tree->CreateLong(path) : nullptr) item->Set(value);
}

void WriteString(IQCDBNode* tree, const char* path, const char* value) {
    if (IQCDBDataString* item = tree ? tree->CreateString(path) : nullptr) item->Set(value);
}

}  // namespace

int32_t TitleCommandCode(const char* name) {
    if (!name) return 0;
    if (std::strcmp(name, "newgame") == 0) return title::kNewGame;
    if (std::strcmp(name, "continue") == 0) return title::kContinue;
    if (std::strcmp(name, "load") == 0) return title::kLoadScreen;
    if (std::strcmp(name, "loadfile") == 0) return title::kLoadFile;
    if (std::strcmp(name, "gallery") == 0) return title::kGallery;
    // An unknown name gives the same 0 as a null one, and the title loop takes 0 as no command and
    // keeps waiting.
    return 0;
}

int32_t RunTitleScreen(int32_t previousCode, const std::function<void()>& refreshMenu) {
    if (!HasCurrentApp()) return 0;
    const bool first = previousCode == 0;
    QLibRootJob* root = QLibGetRootJob();

    auto voice = std::make_unique<QLibScVoiceMng>(GetScenarioPlayer());
    voice->Load(title::kVoice, "", 0);
    if (IQMusicMng* music = QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID))
        music->PlayByName(title::kMusic, true, 0, 0, 0, title::kMusicLoopStart);

    PrepareTransition();

    ref_ptr<IQBg> layout = LoadPartsPicture(title::kLayoutPicture);
    ref_ptr<QLibSpriteBox> blank(new QLibSpriteBox);
    const SIZE screen = GetGameScreenSize();
    blank->SetSize(screen.cx, screen.cy);
    blank->SetColor(opening::kBlankColour);
    ref_ptr<TitleParts> picture(new TitleParts(LoadPartsPicture(title::kTitlePicture).Get()));
    ref_ptr<TitleButtonManager> buttons(new TitleButtonManager);
    RECT place{};
    if (!FindLayerRect(layout.Get(), "%button", 0, &place)) place = RECT{};
    // A second "%button" layer gives the step from button to button; a button with a
    // "%button" layer of its own stands there.
    RECT next = place;
    if (!FindLayerRect(layout.Get(), "%button", 1, &next)) next = place;
    buttons->SetButtonPlacement(place.left, place.top, next.left - place.left, next.top - place.top);
    // Layers 0 and 1 already gave the origin and the step, so the search for places of their own
    // starts at button 2.
    for (int32_t i = 2; i < buttons->GetButtonCount(); ++i)
        if (RECT own{}; FindLayerRect(layout.Get(), "%button", i, &own)) buttons->SetButtonPlace(i, own.left, own.top);
    if (root) {
        root->AddChild(blank.Get(), 0);
        root->AddChild(picture.Get(), 100);
        root->AddChild(buttons.Get(), 500);
    }

    RunCrossFade(first ? title::kFirstFadeMs : title::kLaterFadeMs);
    WaitFrame();
    voice->Play();
    picture->StartFadeIn(first ? 1000 : 200, 0);
    buttons->StartFadeIn(first ? 1000 : 0, first ? 800 : 0);

    IQCDBNode* system = GameSystemTree();
    WriteLong(system, title::kExecKey, 1);
    if (refreshMenu) refreshMenu();
    // The loop never clears the name it acts on, so without this write a command taken by an
    // earlier pass would end this one on its first turn.
    WriteString(system, title::kCommandNameKey, "");

    int32_t result = 0;
    for (;;) {
        const std::string pressed = buttons->GetPressedCommand();
        if (pressed == TitleButtonManager::kStartCommand) {
            result = title::kNewGame;
            buttons->SetButtonsOn(false);
        } else if (pressed == TitleButtonManager::kGalleryCommand) {
            result = title::kGallery;
            buttons->SetButtonsOn(false);
        } else if (pressed == TitleButtonManager::kLoadCommand) {
            result = title::kLoadScreen;
            buttons->SetButtonsOn(false);
        }
        // A forwarded command wins over a press in the same frame.
        const int32_t command = TitleCommandCode(ReadTreeString(system, title::kCommandNameKey).c_str());
        // Leaves without another frame step and replaces a button's code: start pressed while
        // "load" is waiting returns 4, not 1.
        if (command != 0) {
            result = command;
            break;
        }
        // A button press still gets one more frame before the loop ends. If the step fails with
        // nothing chosen, the result stays 0.
        if (!StepGameFrame() || result != 0) break;
    }

    // From here AppClass::HandleCommand posts its commands to the player as requests instead of
    // writing them as title commands.
    WriteLong(system, title::kExecKey, 0);
    PrepareTransition();
    voice->Stop(0);
    return result;
}
