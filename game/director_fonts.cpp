// AvgDirector::SetupFonts: the game's font settings, built from the description files
// of the parts folder. The text, ruby and name settings follow the configured face
// ("view/textfont"), the text and name settings also its size adjustment
// ("view/textsize_adj"); the menu and backlog settings keep the fixed gothic face.
// Every call registers the settings again, so they reflect the configuration of the
// last call. The text window learns through the system tree whether its text has a
// blurred back layer ("font/text/blur") and how tall a text glyph cell is
// ("font/text/size").
#include <string>

#include "game/avg_director.h"
#include "game/font_sets.h"
#include "game/game_player.h"
#include "scenario/tree_paths.h"
#include "sprite/font.h"
#include "sprite/font_desc.h"
#include "sprite/font_maker.h"
#include "sprite/sprite_factories.h"

namespace {

constexpr char kDefaultFace[] = "ＭＳ ゴシック";
// The heart picture drawn in place of the black down-pointing triangle.
constexpr char kHeartPicture[] = "parts/font/heart16.png";
constexpr uint16_t kHeartCode = 0x81A5;
constexpr uint32_t kHeartLoadFlags = 5;

// The font registered under id, or empty.
ref_ptr<IQFont> SettingFont(IQFontMaker* maker, const GUID& id) {
    IQFont* raw = nullptr;
    if (!maker || maker->GetSetting(id, &raw, nullptr) != QLIB_S_OK || !raw) return {};
    return AdoptRef(raw);
}

}  // namespace

void AvgDirector::SetupFonts() {
    // The director's player while it runs, else the application's.
    IQScPlayer* player = GetPlayer() ? GetPlayer() : GetScenarioPlayer();
    std::string face;
    int32_t sizeAdjust = 0;
    if (player) {
        face = ReadTreeString(player->GetConfigCDB(), treepath::kViewTextfont);
        sizeAdjust = ReadTreeLong(player->GetConfigCDB(), treepath::kViewTextsizeAdj);
    }
    if (face.empty()) face = kDefaultFace;

    ref_ptr<IQFontMaker> maker = GetFontMaker();
    if (ref_ptr<IQFont> font = SettingFont(maker.Get(), kFontSetDefault)) {
        ref_ptr<IQBg> heart = LoadBg(kHeartPicture, kHeartLoadFlags);
        font->AddGlyph(kHeartCode, heart.Get(), nullptr);
    }

    bool blur = false;
    LoadTextFontDesc("pic/parts/font/font_text.txt", kFontSetText, kFontSetTextBlur, face.c_str(), sizeAdjust, &blur);
    LoadTextFontDesc("pic/parts/font/font_ruby.txt", kFontSetRuby, kFontSetRubyBlur, face.c_str(), 0, nullptr);
    LoadTextFontDesc("pic/parts/font/font_text.txt", kFontSetName, kFontSetTextBlur, face.c_str(), sizeAdjust, nullptr);

    if (player) {
        if (IQCDBNode* system = player->GetSystemCDB()) {
            system->CreateLong(treepath::kFontTextBlur)->Set(blur ? 1 : 0);
            ref_ptr<IQFont> text = SettingFont(maker.Get(), kFontSetText);
            const SIZE* cell = text ? text->GetCellSize() : nullptr;
            system->CreateLong(treepath::kFontTextSize)->Set(cell ? cell->cy : 0);
        }
    }

    LoadMenuFontDesc("pic/parts/font/font_menu.txt", kFontSetMenu, "");
    LoadMenuFontDesc("pic/parts/font/font_menu2.txt", kFontSetMenu2, "");
    LoadMenuFontDesc("pic/parts/font/font_history.txt", kFontSetHistory, "");
}
