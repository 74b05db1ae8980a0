// The save submenus of the game's menu bar (quick save, quick load, automatic saves),
// the check that keeps them in step with the files, and the two lookups the refresh and
// the load commands share: the suspended game's save and the last automatic save.
#include <cstdio>
#include <cstring>

#include "core/string_util.h"
#include "game/game_player.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "game/screens/save_items.h"
#include "game/shell/menubar.h"
#include "game/shell/menubar_internal.h"
#include "game/system_requests.h"
#include "platform/clock.h"
#include "platform/file_info.h"
#include "platform/file_open.h"
#include "scenario/saves.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_node.h"
#include "storage/host_path.h"

using namespace menubar;

namespace {

constexpr const char* kNoData = "no.%2d    [データなし]";
constexpr const char* kUnusable = "no.%2d    [使用不可]";
constexpr const char* kUnreadable = "no.%2d    [%04d/%02d/%02d %02d:%02d:%02d] %s %s";
constexpr const char* kDated = "no.%2d    [%04d/%02d/%02d %02d:%02d:%02d]";
constexpr const char* kAutoDatedNewest = "[%04d/%02d/%02d %02d:%02d:%02d]<最新>";
constexpr const char* kAutoDated = "[%04d/%02d/%02d %02d:%02d:%02d]";
constexpr const char* kAutoUnreadable = "[%04d/%02d/%02d %02d:%02d:%02d] %s %s";

uint64_t TimeOf(const QLibAutoSaveResult& record) { return (uint64_t(record.timeHigh) << 32) | record.timeLow; }

enum class SlotKind { Missing, Unusable, Usable };

// A slot's file as the submenus show it: missing, unusable (a folder, a file that
// cannot be written to, or no readable time) or usable.
SlotKind ClassifySlot(const std::string& path, uint64_t watchedTime) {
    platform::FileInfo info;
    if (path.empty() || !platform::GetFileInfo(QLibHostPath(path.c_str()), &info)) return SlotKind::Missing;
    if (info.isFolder || !info.isRegular || (info.permissions & 0222) == 0) return SlotKind::Unusable;
    return watchedTime == 0 ? SlotKind::Unusable : SlotKind::Usable;
}

// A slot's file for the quick-load menu, as every list judges it: why it cannot be
// loaded (empty when it can), with its own last-write time and change time (a link's
// own, never followed). False when there is no file or a folder is in its place.
bool JudgeSlot(const std::string& path, std::string* problem, uint64_t* written, uint64_t* changed) {
    platform::FileInfo info;
    if (path.empty() || !platform::GetLinkInfo(QLibHostPath(path.c_str()), &info) || info.isFolder) return false;
    *written = platform::ToFileTime(info.writeTime);
    *changed = platform::ToFileTime(info.changeTime);
    *problem = JudgeSaveFile(path);
    return true;
}

// The local calendar of a file time; false for the time 0.
bool LocalCalendar(uint64_t fileTime, platform::CalendarTime* out) {
    if (fileTime == 0) return false;
    game::FileStamp stamp(fileTime);
    stamp.ToLocal();
    *out = stamp.calendar;
    return true;
}

}  // namespace

// The file is opened before its time is read, and the open itself refuses what is not a
// regular file without waiting: a check made before the open could be overtaken by a
// pipe put in the file's place, on which an ordinary open would wait for a writer.
uint64_t menubar::detail::ReadableWriteTime(const std::string& path) {
    if (path.empty()) return 0;
    const std::string host = QLibHostPath(path.c_str());
    std::FILE* file = platform::OpenRegularFile(host, "rb");
    if (!file) return 0;
    std::fclose(file);
    platform::FileInfo info;
    if (!platform::GetFileInfo(host, &info) || !info.isRegular) return 0;
    return platform::ToFileTime(info.writeTime);
}

std::vector<AVGMenubar::AutoSaveRecord> AVGMenubar::ListAutoSaves(const char* kind, bool firstOnly) {
    std::vector<AutoSaveRecord> records;
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return records;
    // The folder's time, when the player's folder is known.
    std::string folder;
    platform::FileInfo info;
    if (auto* scenario = dynamic_cast<QLibScenario*>(player)) {
        folder = QLibHostPath(scenario->GetAutoSaveFolder().c_str());
        if (folder.empty() || !platform::GetFileInfo(folder, &info) || !info.isFolder) folder.clear();
    }
    const std::string key = std::string(kind) + (firstOnly ? "/first" : "/all");
    if (!folder.empty() && folder == m_listings.folder && info.writeTime.seconds == m_listings.seconds &&
        info.writeTime.nanoseconds == m_listings.nanoseconds) {
        if (auto it = m_listings.byKind.find(key); it != m_listings.byKind.end()) return it->second;
    } else {
        m_listings = AutoSaveListings{};
    }
    if (QLibSucceeded(player->BeginFindAutoSave(kind))) {
        QLibAutoSaveResult record{};
        while (player->FindNextAutoSave(&record)) {
            records.push_back({std::string(record.path, strnlen(record.path, sizeof record.path)), TimeOf(record)});
            if (firstOnly) break;
        }
    }
    player->EndFindAutoSave();
    constexpr uint64_t kSettled = 2 * 10000000ull;  // 2 s in file-time ticks
    if (!folder.empty() && platform::FileTimeNow() > platform::ToFileTime(info.writeTime) + kSettled) {
        m_listings.folder = folder;
        m_listings.seconds = info.writeTime.seconds;
        m_listings.nanoseconds = info.writeTime.nanoseconds;
        m_listings.byKind[key] = records;
    }
    return records;
}

std::string AVGMenubar::FindSuspendedSave(uint64_t* time) {
    const std::vector<AutoSaveRecord> first = ListAutoSaves("abort", true);
    if (first.empty()) return {};
    if (time) *time = first.front().time;
    return first.front().path;
}

std::string AVGMenubar::FindLastAutoSave(uint64_t* time) {
    IQScPlayer* player = GetScenarioPlayer();
    if (!player) return {};
    // By path, byte-wise.
    std::map<std::string, uint64_t> records;
    for (const AutoSaveRecord& r : ListAutoSaves("autosave", false)) records[r.path] = r.time;

    IQCDBNode* local = player->GetLocalCDB();
    const std::string gameUid = ReadTreeString(local, treepath::kGameUid);
    IQCDBDataString* last = local ? GetCDBString(local, treepath::kGameLastautosaveSaveUid) : nullptr;
    const std::string saveUid = last && last->Get() ? last->Get() : "";
    // Without both ids any save without them would match: none is the current game's.
    if (gameUid.empty() || saveUid.empty()) return {};
    const std::string ids = gameUid + '\0' + saveUid;
    // The same folder as the listings kept: the match found then stands.
    const bool kept = !m_listings.folder.empty();
    if (kept)
        if (auto it = m_listings.lastByIds.find(ids); it != m_listings.lastByIds.end()) {
            if (time && !it->second.path.empty()) *time = it->second.time;
            return it->second.path;
        }
    AutoSaveRecord found;
    for (const auto& [path, written] : records) {
        IQCDBNode* raw = nullptr;
        if (QLibFailed(player->ReadSaveInfoFile(path.c_str(), nullptr, nullptr, &raw)) || !raw) continue;
        ref_ptr<IQCDBNode> info(raw);
        raw->Release();
        if (ReadTreeString(info.Get(), treepath::kGameUid) != gameUid ||
            ReadTreeString(info.Get(), treepath::kSaveUid) != saveUid)
            continue;
        found = {path, written};
        break;
    }
    if (kept) m_listings.lastByIds[ids] = found;
    if (time && !found.path.empty()) *time = found.time;
    return found.path;
}

bool AVGMenubar::Watch(int32_t key, uint64_t time) {
    auto [it, added] = m_watchedTimes.try_emplace(key, 0);
    const bool changed = it->second != time;
    it->second = time;
    return changed;
}

void AVGMenubar::BuildSubmenus() {
    if (!GetScenarioPlayer()) return;
    bool changed = m_watchedTimes.empty();
    for (int32_t slot = 1; slot <= kQuickSlots; ++slot) {
        changed |= Watch(slot, detail::ReadableWriteTime(QuickSaveFile(slot)));
        // The file's own change time too: a file made unreadable, or a link put in its
        // place, is judged again.
        platform::FileInfo info;
        const bool there = platform::GetLinkInfo(QLibHostPath(QuickSaveFile(slot).c_str()), &info);
        changed |=
            Watch(-slot, there ? platform::ToFileTime(info.changeTime) ^ platform::ToFileTime(info.writeTime) : 0);
    }
    uint64_t time = 0;
    if (!FindSuspendedSave(&time).empty()) changed |= Watch(kSuspendedSave, time);
    time = 0;
    if (!FindLastAutoSave(&time).empty()) changed |= Watch(kLastAutoSave, time);
    if (!changed) return;
    RebuildQuickMenu(false);
    RebuildQuickMenu(true);
    RebuildAutoSaveMenu();
}

void AVGMenubar::AddEntry(IQCDBNode* submenu, std::vector<uint32_t>& ids, size_t place, const char* text,
                          int32_t status, Command command, int32_t param) {
    const int32_t number = AddItem(submenu, text, "", QLIB_MENU_COMMAND, status, nullptr, param);
    IQCDBNode* item = number >= 0 ? FindItemById(submenu, number) : nullptr;
    if (!item || !command) return;
    if (ids.size() <= place) ids.resize(place + 1, 0);
    if (ids[place] == 0) ids[place] = RegisterCallback(MakeCallback(this, command).Get());
    item->CreateLong("callback_handle")->Set(int32_t(ids[place]));
}

void AVGMenubar::RebuildQuickMenu(bool load) {
    IQCDBNode* submenu = AddSubmenu(nullptr, load ? kQuickLoadMenu : kQuickSaveMenu);
    if (!submenu) return;
    ClearItems(submenu);
    IQCDBNode* system = GetScenarioPlayer()->GetSystemCDB();
    IQCDBNode* flags = system ? system->GetNode("savedata/quicksave") : nullptr;
    std::vector<uint32_t>& ids = load ? m_quickLoadIds : m_quickSaveIds;
    const Command command = load ? &AVGMenubar::OnQuickLoadSlot : &AVGMenubar::OnQuickSaveSlot;
    constexpr int32_t kDisabled = QLIB_MENU_GRAYED;
    constexpr int32_t kEnabled = QLIB_MENU_ENABLED | QLIB_MENU_UNCHECKED;
    for (int32_t slot = 1; slot <= kQuickSlots; ++slot) {
        const std::string flagKey = QLibFormatString("%d/exist", slot);
        if (flags && !load) flags->CreateLong(flagKey.c_str())->Set(0);
        const size_t place = size_t(slot - 1);
        const uint64_t watched = m_watchedTimes[slot];
        platform::CalendarTime t;
        if (load) {
            AddLoadEntry(submenu, ids, place, slot);
            continue;
        }
        switch (ClassifySlot(QuickSaveFile(slot), watched)) {
            case SlotKind::Missing:
                AddEntry(submenu, ids, place, QLibFormatString(kNoData, slot).c_str(), load ? kDisabled : kEnabled,
                         load ? nullptr : command, slot);
                break;
            case SlotKind::Usable:
                if (LocalCalendar(watched, &t)) {
                    const std::string text =
                        QLibFormatString(kDated, slot, t.year, t.month, t.day, t.hour, t.minute, t.second);
                    AddEntry(submenu, ids, place, text.c_str(), kEnabled, command, slot);
                    if (flags && !load) flags->CreateLong(flagKey.c_str())->Set(1);
                    break;
                }
                [[fallthrough]];
            case SlotKind::Unusable:
                AddEntry(submenu, ids, place, QLibFormatString(kUnusable, slot).c_str(), kDisabled, nullptr, slot);
                break;
        }
    }
}

void AVGMenubar::AddLoadEntry(IQCDBNode* submenu, std::vector<uint32_t>& ids, size_t place, int32_t slot) {
    std::string problem;
    uint64_t written = 0, changed = 0;
    platform::CalendarTime t;
    if (!JudgeSlot(QuickSaveFile(slot), &problem, &written, &changed)) {
        // No file, or a folder in its place.
        platform::FileInfo info;
        const bool folder = platform::GetLinkInfo(QLibHostPath(QuickSaveFile(slot).c_str()), &info);
        AddEntry(submenu, ids, place, QLibFormatString(folder ? kUnusable : kNoData, slot).c_str(), QLIB_MENU_GRAYED,
                 nullptr, slot);
        return;
    }
    if (!LocalCalendar(written, &t)) t = platform::CalendarTime{};
    if (!problem.empty()) {
        // A file that cannot be loaded says so and why, as the load screen's entry does.
        const std::string text = QLibFormatString(kUnreadable, slot, t.year, t.month, t.day, t.hour, t.minute, t.second,
                                                  kUnreadableSaveTitle, problem.c_str());
        AddEntry(submenu, ids, place, text.c_str(), QLIB_MENU_GRAYED, nullptr, slot);
        return;
    }
    const std::string text = QLibFormatString(kDated, slot, t.year, t.month, t.day, t.hour, t.minute, t.second);
    AddEntry(submenu, ids, place, text.c_str(), QLIB_MENU_ENABLED | QLIB_MENU_UNCHECKED, &AVGMenubar::OnQuickLoadSlot,
             slot);
}

void AVGMenubar::RebuildAutoSaveMenu() {
    m_autoSavePaths.clear();
    IQCDBNode* submenu = AddSubmenu(nullptr, kAutoSaveMenu);
    if (!submenu) return;
    ClearItems(submenu);
    // By last-write time, newest last; saves written at the same moment are all kept,
    // in listing order.
    std::multimap<uint64_t, std::pair<int32_t, std::string>> byTime;
    int32_t listed = 0;
    std::vector<std::string> listedNames;
    for (const AutoSaveRecord& r : ListAutoSaves("autosave", false)) {
        byTime.emplace(r.time, std::make_pair(listed++, r.path));
        listedNames.push_back(r.path.substr(r.path.find_last_of("\\/") + 1));
    }
    // The files named as automatic saves that the listing passes over (no header of the
    // game reads from them) are listed too, as the load screen lists them: unloadable.
    if (IQScPlayer* player = GetScenarioPlayer()) {
        const std::string folder = GetAutoSaveFolderPath(SaveStoreOf(m_services), false);
        for (const SaveFileEntry& e : PassedOverAutoSaves(folder, std::move(listedNames),
                                                          ReadCDBText(player->GetSystemCDB(), treepath::kAppName))) {
            platform::FileInfo info;
            if (platform::GetLinkInfo(QLibHostPath(e.path.c_str()), &info))
                byTime.emplace(platform::ToFileTime(info.writeTime), std::make_pair(listed++, e.path));
        }
    }
    // A menu shows its first QLIB_MENU_ITEMS items (and clears no more): the newest that
    // many are listed, the older ones stay in the load screen's list.
    size_t place = 0;
    for (auto it = byTime.rbegin(); it != byTime.rend() && place < size_t(kAutoSaveEntries); ++it) {
        platform::CalendarTime t;
        if (!LocalCalendar(it->first, &t)) continue;
        const auto& [number, path] = it->second;
        // A save that cannot be loaded is listed as the load screen lists it: its time,
        // that it cannot be read and why; it loads nothing.
        if (const std::string problem = JudgeSaveFile(path); !problem.empty()) {
            const std::string text = QLibFormatString(kAutoUnreadable, t.year, t.month, t.day, t.hour, t.minute,
                                                      t.second, kUnreadableSaveTitle, problem.c_str());
            AddEntry(submenu, m_autoSaveIds, place++, text.c_str(), QLIB_MENU_GRAYED, nullptr, number);
            continue;
        }
        m_autoSavePaths[number] = path;
        const std::string text = QLibFormatString(place == 0 ? kAutoDatedNewest : kAutoDated, t.year, t.month, t.day,
                                                  t.hour, t.minute, t.second);
        AddEntry(submenu, m_autoSaveIds, place++, text.c_str(), QLIB_MENU_ENABLED | QLIB_MENU_UNCHECKED,
                 &AVGMenubar::OnLoadAutoSave, number);
    }
    // Clearing and adding entries has marked the menu for its next rebuild.
}
