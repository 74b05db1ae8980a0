// The scene fade of a page: the fade plug-in its "page_setting/scene_fade" items ask
// for, run through the display's scene fader over the page's time (or a default
// chosen by what changed), shortened or skipped by the player's "view/screen_effect".
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/string_util.h"
#include "scenario/tree_paths.h"
#include "shell/scene_fader.h"
#include "sprite/sprite_factories.h"
#include "stage/block_fade.h"
#include "stage/cross_fade.h"
#include "stage/director.h"
#include "stage/panel_fade.h"
#include "stage/plane_pictures.h"
#include "stage/raster_fade.h"
#include "stage/rotate_fade.h"
#include "stage/sc_effect.h"
#include "stage/shading_off_fade.h"
#include "stage/stand_mng.h"
#include "stage/transition.h"
#include "stage/wipe.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

constexpr const char* kFadeKeys = "page_setting/scene_fade/";

// A fade parameter: the text item under "param/", else the default.
std::string Param(IQCDBNode* page, const char* name, const std::string& fallback) {
    // The name "file" reads "page_setting/scene_fade/param/file".
    const std::string path = std::string(kFadeKeys) + "param/" + name;
    return ReadCDBText(page, path.c_str(), fallback);
}

// Text after the digits is ignored and a text without digits gives 0. Values beyond 32 bits clamp
// instead of wrapping: "32px" gives 32, "9999999999" gives 2147483647.
int32_t ToInt(const std::string& text) {
    return int32_t(std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT32_MIN, INT32_MAX));
}

// A text that does not start with a number gives 0.
float ToFloat(const std::string& text) { return float(std::strtod(text.c_str(), nullptr)); }

// Lowers ASCII letters only and returns a zero character for an empty text, so callers can compare
// the result without a length test.
char FirstLower(const std::string& text) {
    if (text.empty()) return '\0';
    const char c = text[0];
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The page may be null; ReadPlaneInfo then gets a null node. The picture may be empty too, and is
// passed on as it is.
ZoomPlane ToZoomPlane(IQCDBNode* page, const char* infoPath, ref_ptr<IQBg> picture) {
    PlaneInfo info;
    ReadPlaneInfo(page ? page->GetNode(infoPath) : nullptr, &info);
    ZoomPlane plane;
    plane.x = info.x;
    plane.y = info.y;
    // Plane zoom is stored in 4096ths: 4096 becomes 1.0 and 8192 becomes 2.0.
    plane.zoomX = float(info.zoomX) / 4096.0f;
    plane.zoomY = float(info.zoomY) / 4096.0f;
    plane.picture = picture;
    return plane;
}

}  // namespace

// Picks the plug-in by the exact, case-sensitive type and reads that type's parameters from the
// page, each with its own default. Every branch creates one, so the result is never empty; an
// unknown type gets the plain cross fade.
ref_ptr<IQFaderPlugin> QLibScDirector::CreateSceneFadePlugin(IQCDBNode* page, const std::string& type, uint32_t* time) {
    int32_t screenWidth = 0, screenHeight = 0;
    GetStageScreenSize(&screenWidth, &screenHeight);
    // Kept as text because Param takes its fallback as text; it is the default for the wipe's
    // "width" and the raster's "ad".
    const std::string widthText = std::to_string(screenWidth);
    ref_ptr<IQFaderPlugin> plugin;
    if (type == "cross") {
        const std::string file = Param(page, "file", "");
        const int32_t curve = ToInt(Param(page, "trans", "1"));
        bool invert = false;
        // The call fills in invert as well as the softness, so it must come before the plug-ins
        // that take both.
        const uint8_t softness = FadeSoftness(ToInt(Param(page, "range", "32")), &invert);
        // Without a rule file the fade is uniform and follows the "trans" curve alone.
        if (file.empty()) {
            plugin.Reset(new SfCrossFade(curve));
        } else {
            const std::string path = "pic/" + file;
            // A rule that cannot be read falls back to the plain fade without a report.
            const bool confined = IsConfinedDataName(file);
            // Tried in order: an alpha map, then an ordinary picture, then the plain fade. A name
            // that IsConfinedDataName refuses is not loaded at all and ends at the plain fade,
            // which ignores "trans" and "range".
            ref_ptr<IQAlphaMap> map;
            if (confined) map = LoadAlphaMap(path.c_str());
            ref_ptr<IQBg> picture;
            if (confined && !map) picture = LoadBg(path.c_str(), 5);
            if (map) {
                plugin.Reset(new SfCrossFade(map.Get(), softness, invert, curve));
            } else if (picture) {
                plugin.Reset(new SfCrossFade(picture.Get(), softness, invert, curve));
            } else {
                plugin.Reset(new SfCrossFade(4));
            }
        }
    } else if (type == "shadeoff") {
        const char c = FirstLower(Param(page, "type", "normal"));
        // Only the first letter counts, in either case: "Normal" gives 0, "r" gives 1, and
        // anything else gives 2.
        const int32_t mode = c == 'n' ? 0 : c == 'r' ? 1 : 2;
        plugin.Reset(new SfShadingOffFade(mode, QLibEqualsNoCase(Param(page, "flush", "false"), "true")));
    } else if (type == "rotate") {
        const int32_t flags =
            SfRotateFade::ParseFlags(Param(page, "zoom", "n").c_str(), Param(page, "rotate", "n").c_str(),
                                     Param(page, "reverce", "f").c_str(), Param(page, "interpol", "n").c_str());
        const std::string round = Param(page, "round", "180");
        // Degrees to turns: 180 gives 0.5 and 90 gives 0.25. An empty text counts as half a turn,
        // where ToFloat would have made it 0.
        const float turns = round.empty() ? 0.5f : ToFloat(round) / 360.0f;
        plugin.Reset(new SfRotateFade(flags, turns));
    } else if (type == "zoom") {
        // The zoom needs both the page being left and the one being entered, so it asks the player
        // for them. The page argument is used only when there is no player, and then there is no
        // previous page.
        IQCDBNode* previous = m_player ? m_player->GetPrevPageCDB() : nullptr;
        IQCDBNode* current = m_player ? m_player->GetPageCDB() : page;
        const int32_t prevCg = ReadOrCreateCDBLong(previous, treepath::kPlaneCgNo),
                      prevBg = ReadOrCreateCDBLong(previous, treepath::kPlaneBgNo);
        const int32_t cg = ReadOrCreateCDBLong(current, treepath::kPlaneCgNo),
                      bg = ReadOrCreateCDBLong(current, treepath::kPlaneBgNo);
        ZoomPlane left, entered;
        // A CG number other than 0 takes precedence over the background, on the page being left
        // and on the one being entered.
        if (prevCg != 0) {
            // The picture stays empty when both pages show the same CG; only its position and zoom
            // are handed over.
            left = ToZoomPlane(previous, "plane/cg/plane_info",
                               prevCg != cg ? LoadCgPicture(prevCg, false, nullptr) : ref_ptr<IQBg>());
        } else {
            // The background may stay empty only if it is unchanged and no CG covers it now. With
            // background 5 on both pages and a new CG 3, picture 5 is loaded for the side being
            // left.
            left = ToZoomPlane(previous, "plane/bg/plane_info",
                               prevBg == bg && cg == 0 ? ref_ptr<IQBg>() : LoadBgPicture(prevBg));
        }
        if (cg != 0)
            entered = ToZoomPlane(current, "plane/cg/plane_info", LoadCgPicture(cg, false, nullptr));
        else
            entered = ToZoomPlane(current, "plane/bg/plane_info", LoadBgPicture(bg));
        // The entered side has its picture loaded in every case, even when the number did not
        // change.
        plugin.Reset(new SfZoomFade(left, entered));
    } else if (type == "panel") {
        plugin.Reset(new SfPanelFade(ToInt(Param(page, "type", "0"))));
    } else if (type == "block") {
        // Here "rotate" must be exactly "true", while the "flush" of shadeoff accepts any case.
        plugin.Reset(new SfBlockFade(ToInt(Param(page, "size", "10")), ToInt(Param(page, "move", "100")),
                                     ToInt(Param(page, "float", "20")), ToFloat(Param(page, "time_ratio", "0.5")),
                                     Param(page, "rotate", "true") == "true", Param(page, "dir", "").c_str()));
    } else if (type == "wipe") {
        plugin.Reset(new SfWipe(ToInt(Param(page, "width", widthText)), Param(page, "dir", "").c_str(),
                                ToInt(Param(page, "sudare", "0"))));
    } else if (type == "raster") {
        plugin.Reset(new SfRasterFade(ToInt(Param(page, "t", "1500")), ToInt(Param(page, "l", "150")),
                                      ToInt(Param(page, "as", "500")), ToInt(Param(page, "ad", widthText))));
    } else {
        // The one branch that changes the caller's time: 0 becomes 700, any other value stays.
        if (*time == 0) *time = 700;
        plugin.Reset(new SfCrossFade(4));
    }
    return plugin;
}

// Settles the time first, then applies the player's effect setting, and creates the plug-in last,
// since that step may still change the time. Without a page there is no fade and the call
// succeeds.
HRESULT QLibScDirector::SceneFade(IQCDBNode* page, uint32_t changeMask) {
    if (!page) return QLIB_S_OK;
    const std::string type = page->CreateString(treepath::kPageSettingSceneFadeType)->Get();
    const bool nonwait = page->CreateLong(treepath::kPageSettingSceneFadeNonwait)->Get() != 0;
    int32_t pageTime = page->CreateLong(treepath::kPageSettingSceneFadeTime)->Get();
    // A negative time counts as 0 and so gets the default below, instead of turning into a huge
    // unsigned value.
    uint32_t time = uint32_t(pageTime < 0 ? 0 : pageTime);
    if (time == 0) {
        // True when stands changed but neither the CG nor the background did. A mask with none of
        // these bits takes the longer default.
        const bool standsOnly =
            (changeMask & (kPlaneChangeCg | kPlaneChangeBg)) == 0 && (changeMask & kPlaneChangeStand);
        time = standsOnly ? 400 : 1000;
    }
    IQCDBNode* config = m_player ? m_player->GetConfigCDB() : nullptr;
    const std::string effect = config ? config->CreateString(treepath::kViewScreenEffect)->Get() : "";
    if (effect == "none") {
        // The new scene at once; the page's own fade below then finds the fader done.
        if (nonwait)
            StartTransition(new SfCrossFade(4), 0);
        else
            RunTransition(new SfCrossFade(4), 0);
    } else if (effect == "high") {
        // Halves the page's own time as well as the defaults: 1000 becomes 500 and 400 becomes
        // 200.
        time /= 2;
    }
    ref_ptr<IQFaderPlugin> plugin = CreateSceneFadePlugin(page, type, &time);
    // With nonwait the page goes on while the fade runs; otherwise RunTransition is used for the
    // whole fade. A shadeoff that is not waited for still gets three frames before this returns.
    if (nonwait) {
        StartTransition(plugin.Get(), time);
        if (type == "shadeoff")
            for (int i = 0; i < 3; ++i) WaitFrame();
    } else {
        RunTransition(plugin.Get(), time);
    }
    return QLIB_S_OK;
}
