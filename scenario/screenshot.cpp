// Screenshots: the back buffer as a JPEG in the user's screenshot folder, named after
// the local time ("cap" yymmdd_hhmmss, a number, ".jpg"), with the quality the
// configuration chooses and EXIF fields from the application information, then the
// shutter sound.
//
// A shot never replaces an earlier one: after the digits 0 to 9 of one second the
// number goes on (10, 11, ...), and a shot that finds no free name is not taken. A
// shot that could not be written is reported and plays no sound. The application's
// texts are escaped in the writer's option text, so quotes in them cannot cut it.
#include <ctime>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/sjis.h"
#include "core/string_util.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "scenario/sc_system.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/host_path.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10000000ull;
constexpr int64_t kEpochDelta = 11644473600ll;  // seconds from 1601 to 1970
// Numbers tried for the shots of one second.
constexpr int32_t kMaxShotsPerSecond = 1000;

// The text as a quoted value of the writer's options: '"' and '\' (never the second
// byte of a double-byte character) get a backslash.
std::string Escaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (sjis::IsLeadByte(text[i]) && i + 1 < text.size()) {
            out += text[i];
            out += text[++i];
            continue;
        }
        if (text[i] == '"' || text[i] == '\\') out += '\\';
        out += text[i];
    }
    return out;
}

bool FileExists(const std::string& enginePath) {
    platform::FileInfo info;
    return platform::GetFileInfo(QLibHostPath(enginePath.c_str()), &info);
}

}  // namespace

int32_t QLibScenario::ScreenshotQuality(const std::string& setting) {
    if (setting == "economy") return 20;
    if (setting == "standard") return 50;
    if (setting == "fine") return 80;
    return 100;
}

std::string QLibScenario::ScreenshotName(int64_t unixSeconds, int32_t number) {
    const time_t t = time_t(unixSeconds);
    struct tm local {};
    localtime_r(&t, &local);
    return QLibFormatString("cap%02d%02d%02d_%02d%02d%02d%d.jpg", (local.tm_year + 1900) % 100, local.tm_mon + 1,
                            local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, number);
}

std::string QLibScenario::ScreenshotOptions(int32_t quality, int64_t unixSeconds) {
    auto app = [this](const char* key) { return Escaped(ReadOrCreateCDBText(m_system.Get(), key)); };
    std::string text = QLibFormatString("<jpeg quality=%d baseline=enable method=float>", quality);
    text += "<exif description=\"'" + app(treepath::kAppProductnameA) + "' screenshot.\"";
    text += " maker=\"" + app(treepath::kAppManufacture) + "\"";
    text += " software=\"" + app(treepath::kAppProductnameA) + "\"";
    text += " copyright=\"" + app(treepath::kAppCopyright) + "\"";
    text += " artist=\"" + app("app/manufactureURL") + "\"";
    text += " usercomment=\"この画像は「" + app(treepath::kAppProductname) + "」のスクリーンキャプチャーです。\"";
    text += QLibFormatString(" time=%d>", int32_t(uint32_t(uint64_t(unixSeconds))));
    return text;
}

HRESULT QLibScenario::TakeScreenshot() {
    // Only an enable setting of exactly 1 takes shots; otherwise nothing happens.
    if (ReadOrCreateCDBLong(GetConfigCDB(), treepath::kSystemPrintscreenEnable) != 1) return QLIB_S_OK;
    IQScSystem* system = QLibIfSingleton<IQScSystem>::Get(IQScSystem::IID);
    if (!system) return QLIB_E_FAIL;

    const int64_t now = int64_t(platform::FileTimeNow() / kTicksPerSecond) - kEpochDelta;
    std::string path;
    for (int32_t number = 0; number < kMaxShotsPerSecond && path.empty(); ++number) {
        std::string candidate = system->GetScreenshotPath(ScreenshotName(now, number).c_str());
        if (!FileExists(candidate)) path = std::move(candidate);
    }
    if (path.empty()) {
        LogError(this, "スクリーンショットの名前が足りません(%s)", ScreenshotName(now, 0).c_str());
        return QLIB_E_FAIL;
    }

    const int32_t quality = ScreenshotQuality(ReadOrCreateCDBText(GetConfigCDB(), treepath::kSystemJpegQuality));
    const HRESULT r = system->SaveScreenshot(path.c_str(), ScreenshotOptions(quality, now).c_str());
    if (QLibFailed(r)) {
        LogError(this, "スクリーンショットを保存できません(%s)", path.c_str());
        return r;
    }
    system->PlaySystemSound("se/sys_shot");
    return QLIB_S_OK;
}
