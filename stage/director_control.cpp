// The page control record (how a page may be skipped, advanced and closed), the
// automatic advance delay of a text, and the music of a page.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/if_singleton.h"
#include "core/sjis.h"
#include "sound/music_mng.h"
#include "stage/director.h"
#include "storage/stream_mng.h"

namespace {

// The wait time of a "wait" page without a time of its own.
constexpr int32_t kWaitPageTime = 700;

// The items of a page flag: up to ten comma-terminated runs, then an eleventh read up
// to the first blank; the first empty item ends the list. Items of any length.
std::vector<std::string> SplitPageFlag(const char* text) {
    std::vector<std::string> items;
    const char* p = text;
    for (int i = 0; i < 10; ++i) {
        const char* q = p;
        while (*q && *q != ',') ++q;
        if (q == p) return items;
        items.emplace_back(p, q);
        if (*q != ',') return items;
        p = q + 1;
    }
    const char* q = p;
    while (*q && *q != ' ' && *q != '\t' && *q != '\n' && *q != '\r') ++q;
    if (q != p) items.emplace_back(p, q);
    return items;
}

bool Is(const std::string& item, const char* keyword) { return strcasecmp(item.c_str(), keyword) == 0; }

// Leading decimal digits after optional blanks and an optional sign; none gives 0.
int32_t ItemNumber(const std::string& item) { return int32_t(std::strtol(item.c_str(), nullptr, 10)); }

}  // namespace

void QLibScDirector::EvalPageFlags(IQCDBNode* page) {
    PageControl pc;
    bool autoPlayApplies = true;
    IQScPlayer* player = m_player.Get();
    IQCDBNode* config = player ? player->GetConfigCDB() : nullptr;
    IQCDBNode* system = player ? player->GetSystemCDB() : nullptr;

    if (config && page && std::strcmp(config->CreateString("control/message_skip")->Get(), "readonly") == 0 &&
        page->CreateLong("page_setting/page_skip/readflag")->Get() == 0)
        pc.skipLimit = 2;
    const bool autoPlay = system && system->CreateLong("avg/auto_play/state")->Get() != 0;

    IQCDBData* flag = page ? page->GetData("page_setting/page_skip/pageflag") : nullptr;
    if (flag && flag->GetType() == QLIB_CDB_STRING) {
        const std::vector<std::string> items = SplitPageFlag(static_cast<IQCDBDataString*>(flag)->Get());
        auto item = [&items](size_t i) -> const std::string* { return i < items.size() ? &items[i] : nullptr; };
        // "auto" or a time in the item at index i.
        auto timeOrAuto = [&pc](const std::string* it) {
            if (!it) return;
            if (Is(*it, "auto")) {
                pc.autoAdvance = 1;
                pc.waitTime = 0;
            } else {
                pc.waitTime = ItemNumber(*it);
            }
        };
        auto limit = [&pc](int32_t value) {
            if (value < pc.skipLimit) pc.skipLimit = value;
        };
        const std::string* first = item(0);
        if (first && Is(*first, "page")) {
            timeOrAuto(item(1));
        } else if (first && (Is(*first, "s") || Is(*first, "stop"))) {
            limit(1);
            timeOrAuto(item(1));
        } else if (first && (Is(*first, "p") || Is(*first, "pause"))) {
            const bool noSkip = item(1) && Is(*item(1), "false");
            pc.fastForward = noSkip ? 0 : 1;
            limit(noSkip ? 1 : 6);
            pc.closesText = 0;
            timeOrAuto(item(2));
        } else if (first && (Is(*first, "w") || Is(*first, "wait"))) {
            pc.fastForward = 0;
            limit(0);
            pc.userAdvance = 0;
            pc.waitTime = kWaitPageTime;
            timeOrAuto(item(1));
            autoPlayApplies = false;
        } else if (first && (Is(*first, "a") || Is(*first, "auto"))) {
            const bool skippable = item(1) && Is(*item(1), "true");
            pc.fastForward = skippable ? 1 : 0;
            limit(skippable ? 6 : 0);
            pc.userAdvance = 0;
            pc.autoAdvance = 1;
            pc.waitTime = 0;
            autoPlayApplies = false;
        }
    }
    // A negative time means no time at all (compared unsigned it would never end the
    // page). A page that neither the user nor the automatic advance may end would then
    // wait for ever: it ends after the wait page's own time instead.
    if (pc.waitTime < 0) pc.waitTime = 0;
    if (autoPlay && autoPlayApplies && pc.waitTime == 0) pc.autoAdvance = 1;
    if (!pc.userAdvance && !pc.autoAdvance && pc.waitTime == 0) pc.waitTime = kWaitPageTime;
    m_pageControl = pc;
}

int32_t QLibScDirector::GetEffectiveSkipMode() {
    const int32_t mode = m_player ? m_player->GetSkipMode() : 0;
    return mode < m_pageControl.skipLimit ? mode : m_pageControl.skipLimit;
}

int32_t QLibScDirector::AutoPlayDelay(const char* text) {
    int32_t s = 0;
    if (IQCDBNode* config = m_player ? m_player->GetConfigCDB() : nullptr)
        s = config->CreateLong("control/autoplay_speed")->Get();
    if (s < -5) s = -5;
    if (s > 5) s = 5;
    int32_t total = 1700 + 300 * s;
    for (const char* p = text ? text : ""; *p; p = sjis::NextCharPtr(p)) {
        const uint32_t c = sjis::CharCodeAt(p);
        if (c < 0xFF)
            total += (s + 8) * 5 + (s + 10) * 5;
        else if (c < 0x824F)
            total += (s + 10) * 5;
        else if (c < 0x829E)
            total += (s + 8) * 5;
        else if (c < 0x939E)
            total += (s + 7) * 10;
        else
            total += (s + 14) * 10;
    }
    return total;
}

void QLibScDirector::OnConfigChanged() {
    if (m_player) EvalPageFlags(m_player->GetPageCDB());
}

IQMusicMng* QLibScDirector::GetMusic() { return QLibIfSingleton<IQMusicMng>::Get(IQMusicMng::IID); }

void QLibScDirector::PlayPageMusic(IQCDBNode* page, IQCDBNode* previous) {
    if (!page) return;
    IQMusicMng* music = GetMusic();
    const int32_t n = page->CreateLong("music/no")->Get();
    const int32_t m = previous ? previous->CreateLong("music/no")->Get() : -1;
    const int32_t fadeOut = page->CreateLong("page_setting/music_fade/fadeout_time")->Get();
    auto stop = [&] {
        if (music) music->Stop(fadeOut);
    };
    if (n == 0) {
        if (m != 0) stop();
        return;
    }
    const int32_t v = page->CreateLong("music/volume")->Get();
    if (n == m) {
        const int32_t w = previous->CreateLong("music/volume")->Get();
        if (v != w && m_musicMng)
            m_musicMng->FadeVolume(w, v, page->CreateLong("page_setting/music_fade/volchange_time")->Get());
        return;
    }
    IQCDBNode* table = m_player ? m_player->GetTableCDB() : nullptr;
    IQCDBNode* entry = table ? table->FindNode(("music/" + std::to_string(n)).c_str()) : nullptr;
    if (!entry) {
        stop();
        return;
    }
    const std::string file = entry->CreateString("filename")->Get();
    // The table and the page come from data files and saves: a name that climbs out of
    // the music folder is refused like a missing entry.
    const std::string path = ConfinedDataPath("music", file);
    if (path.empty()) {
        ReportError("music/%d: filename \"%s\"", n, file.c_str());
        stop();
        return;
    }
    const int32_t fadeIn = page->CreateLong("page_setting/music_fade/fadein_time")->Get();
    const bool loop = entry->CreateLong("loop")->Get() != 0;
    const int32_t loopStart =
        (loop && entry->CreateLong("loopposauto")->Get() == 0) ? entry->CreateLong("looppos")->Get() : -1;
    int32_t start = page->CreateLong("music/from")->Get();
    if (start == 0) start = entry->CreateLong("start_pos")->Get();
    if (music) music->PlayByName(path.c_str(), loop, fadeIn, fadeOut, start, loopStart);
    if (m_musicMng) m_musicMng->FadeVolume(v, v, 0);
}
