#include "game/jump_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "core/ref_ptr.h"
#include "game/list_parts_workers.h"
#include "game/save_files.h"
#include "game/save_scan.h"
#include "game/system_requests.h"
#include "platform/file_info.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/engine_path.h"
#include "storage/file_facts_cache.h"
#include "storage/host_path.h"
#include "storage/stream.h"

AvgJumpList::AvgJumpList(const char* appUserModelId)
    : m_appId(appUserModelId ? appUserModelId : ""), m_backend(std::make_unique<RecordingJumpListBackend>()) {}

bool AvgJumpList::ReadCommandLine(std::string* text) { return m_reader && m_reader(text); }

JumpListCategory& AvgJumpList::Category(const char* name) {
    for (JumpListCategory& c : m_categories)
        if (c.name == name) return c;
    m_categories.push_back(JumpListCategory{name, {}});
    return m_categories.back();
}

void AvgJumpList::AddItem(const char* category, const char* title, const char* arguments, int32_t icon,
                          uint32_t flags) {
    if (!category || !title) return;
    auto& items = Category(category).items;
    const auto sameTitle = [&](const JumpListItem& item) { return item.title == title; };
    if ((flags & kJumpListKeepSameTitle) && std::any_of(items.begin(), items.end(), sameTitle)) return;
    if (flags & kJumpListReplaceSameTitle) std::erase_if(items, sameTitle);
    JumpListItem item{title, arguments ? arguments : "", icon};
    if (flags & kJumpListAtFront)
        items.insert(items.begin(), std::move(item));
    else
        items.push_back(std::move(item));
}

void AvgJumpList::RemoveItemByArgs(const char* arguments) {
    const std::string args = arguments ? arguments : "";
    for (JumpListCategory& c : m_categories)
        std::erase_if(c.items, [&](const JumpListItem& item) { return item.arguments == args; });
}

void AvgJumpList::ClearCategory(const char* category) {
    for (JumpListCategory& c : m_categories)
        if (category && c.name == category) c.items.clear();
}

void AvgJumpList::Commit() {
    if (m_backend) m_backend->Commit(m_categories);
}

std::vector<JumpListItem> AvgJumpList::GetItems(const char* category) const {
    for (const JumpListCategory& c : m_categories)
        if (category && c.name == category) return c.items;
    return {};
}

void AvgJumpList::SetBackend(std::unique_ptr<JumpListBackend> backend) {
    m_backend = backend ? std::move(backend) : std::make_unique<RecordingJumpListBackend>();
}

namespace {

// printf into a string, whatever the length of the text.
template <class... Args>
std::string Format(const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return std::string();
    std::string text(size_t(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(size_t(n));
    return text;
}

}  // namespace

std::string ResumeTaskTitle(const platform::CalendarTime& t) {
    return std::string(kResumeTaskTitle) + Format("%d/%02d/%02d %2d:%02d", t.year, t.month, t.day, t.hour, t.minute) +
           ")";
}

std::string ResumeTaskTitleNow(const platform::CalendarTime& t) {
    return std::string(kResumeTaskTitle) + Format("%d/%d/%d %d:%d", t.year, t.month, t.day, t.hour, t.minute) + ")";
}

FileSaveLists::FileSaveLists(IQScPlayer* player, std::string userFolder, std::function<bool()> stop)
    : m_player(player), m_userFolder(std::move(userFolder)), m_stop(std::move(stop)) {
    AppendEngineSeparator(m_userFolder);
}

namespace {

// What a save file holds for its entry: whether the load screen shows it as a usable save
// of the game, and its title.
struct SaveLook {
    bool usable = false;
    std::string title;
};

// Any thread: touches nothing shared (appName is read beforehand on the main thread).
SaveLook LookAtSave(const std::string& appName, const std::string& path) {
    SaveLook look;
    // Only what the load screen lists as loadable is offered: the one judgement of a save
    // file (a link is never followed). An information part that fits but does not load
    // as a tree only takes the title away; the save is offered without one.
    if (!JudgeSaveFile(path, appName).empty()) return look;
    ref_ptr<QLibFileStream> file = OpenSaveFile(path);
    saverecord::SaveRecordHeader header;
    if (!file || !JudgeSaveRecord(file.Get(), appName, &header).empty()) return look;
    look.usable = true;
    ref_ptr<IQCDBNode> tree;
    std::string damage;  // the load screen's list notes it in the log; nothing to tell here
    if (QLibSucceeded(saverecord::ReadSaveInfoPart(file.Get(), header, false, &tree, &damage)) && tree)
        if (IQCDBDataString* name = GetCDBString(tree.Get(), treepath::kGameName))
            look.title = name->Get() ? name->Get() : "";
    return look;
}

// What each save looked at showed, while the file stays as it was: the list is built
// again after every save, and reads only the saves that are new or changed.
FileFactsCache<SaveLook> g_looks(200000);

}  // namespace

std::vector<SaveListEntry> FileSaveLists::ReadEntries(const std::vector<std::string>& paths) {
    std::vector<SaveListEntry> entries;
    if (!m_player) return entries;
    const std::string appName = ReadCDBText(m_player->GetSystemCDB(), treepath::kAppName);
    // The files are read on workers (a folder may hold thousands of automatic saves), the
    // entries made here in the order given.
    std::vector<platform::FileInfo> infos(paths.size());
    std::vector<SaveLook> looks(paths.size());
    const auto look = [&](size_t i) {
        // Given up: what is left is not read (the lists are not used).
        if (m_stopped || (m_stop && m_stop())) {
            m_stopped = true;
            return;
        }
        const std::string host = QLibHostPath(paths[i].c_str());
        // A link is judged as itself (never followed): it is no save to offer.
        if (!platform::GetLinkInfo(host, &infos[i]) || !infos[i].isRegular) return;
        if (std::optional<SaveLook> known = g_looks.Find(host, infos[i], appName)) {
            looks[i] = std::move(*known);
            return;
        }
        looks[i] = LookAtSave(appName, paths[i]);
        g_looks.Keep(host, infos[i], appName, looks[i]);
    };
    AvgListWorkers::ForEachOnce(paths.size(), look);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!looks[i].usable) continue;
        SaveListEntry entry;
        entry.title = std::move(looks[i].title);
        game::FileStamp stamp(platform::ToFileTime(infos[i].writeTime));
        entry.fileTime = stamp.fileTime;
        stamp.ToLocal();
        entry.month = stamp.calendar.month;
        entry.day = stamp.calendar.day;
        entry.hour = stamp.calendar.hour;
        entry.minute = stamp.calendar.minute;
        entry.path = paths[i];
        entry.valid = true;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool FileSaveLists::ReadEntry(const std::string& path, SaveListEntry* entry) {
    std::vector<SaveListEntry> read = ReadEntries({path});
    if (read.empty()) return false;
    *entry = std::move(read.front());
    return true;
}

std::vector<SaveListEntry> FileSaveLists::NormalSaves(int32_t folderIndex) {
    std::vector<SaveListEntry> entries;
    if (m_userFolder.empty() || folderIndex < 0 || folderIndex > 9) return entries;
    // The files the load screen lists: those with a save's name.
    // Given up part way (a folder of thousands of saves takes a second to list on a busy
    // machine): the list is not used.
    const auto stop = [this] { return m_stopped || (m_stop && m_stop()); };
    std::vector<std::string> paths;
    for (const SaveFileEntry& file :
         ListSaveFiles(m_userFolder + game::kSaveFolderNames[2 + folderIndex], nullptr, true, stop))
        paths.push_back(file.path);
    if (stop()) {
        m_stopped = true;
        return entries;
    }
    return ReadEntries(paths);
}

std::vector<SaveListEntry> FileSaveLists::QuickSaves() {
    std::vector<SaveListEntry> entries;
    if (m_userFolder.empty()) return entries;
    for (int32_t slot = 1; slot <= 10; ++slot) {
        SaveListEntry entry;
        const std::string path = game::QuickSavePath(m_userFolder, slot);
        if (!ReadEntry(path, &entry)) {
            entry = SaveListEntry{};
            entry.path = path;
            entry.valid = false;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<SaveListEntry> FileSaveLists::AutoSaves() {
    std::vector<SaveListEntry> entries;
    // Only the saves of the kind "autosave": the interrupted game's ("abort") has a task
    // of its own, and the other kinds are the game's business.
    if (!m_player || QLibFailed(m_player->BeginFindAutoSave("autosave"))) return entries;
    std::vector<std::string> paths;
    QLibAutoSaveResult found{};
    while (m_player->FindNextAutoSave(&found)) paths.emplace_back(found.path, strnlen(found.path, sizeof found.path));
    m_player->EndFindAutoSave();
    return ReadEntries(paths);
}

namespace {

std::string Bracketed(const std::string& title) { return title.empty() ? std::string() : "「" + title + "」"; }

struct Found {
    uint64_t time;
    JumpListItem item;
};

}  // namespace

std::vector<JumpListItem> RecentSaveItems(SaveLists& lists) {
    std::vector<Found> found;
    for (int32_t index = 0; index < 10; ++index)
        for (const SaveListEntry& e : lists.NormalSaves(index))
            found.push_back(
                {e.fileTime,
                 {Format("%s %02d/%02d %02d:%02d", Bracketed(e.title).c_str(), e.month, e.day, e.hour, e.minute),
                  "load:n00" + e.path, 2}});
    // A quick save is listed under its slot's number, the one its load command asks for
    // (the list holds the ten slots in order, empty ones too).
    int32_t slot = 0;
    for (const SaveListEntry& e : lists.QuickSaves()) {
        ++slot;
        if (!e.valid) continue;
        found.push_back(
            {e.fileTime,
             {Format("%02d:%s %02d/%02d %02d:%02d", slot, Bracketed(e.title).c_str(), e.month, e.day, e.hour, e.minute),
              Format("load:q%2d", slot) + e.path, 3}});
    }
    for (const SaveListEntry& e : lists.AutoSaves())
        found.push_back(
            {e.fileTime,
             {Format("%s %02d/%02d %02d:%02d", Bracketed(e.title).c_str(), e.month, e.day, e.hour, e.minute),
              "load:a00" + e.path, 4}});
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time < b.time; });
    std::vector<JumpListItem> items;
    items.reserve(found.size());
    for (auto it = found.rbegin(); it != found.rend(); ++it) items.push_back(std::move(it->item));
    return items;
}

bool FillRecentSaves(AvgJumpList* list, SaveLists& lists) {
    if (!list) return false;
    const std::vector<JumpListItem> items = RecentSaveItems(lists);
    // Lists whose read was given up may lack saves: the list stays as it was.
    if (lists.Incomplete()) return false;
    list->ClearCategory(kJumpListRecentSaves);
    // Newest first: of the saves that share a title (one story's saves of one minute)
    // the newest stays. The titles taken are kept here, so that thousands of saves are
    // not each compared with every entry before them.
    std::unordered_set<std::string> titles;
    for (const JumpListItem& item : items)
        if (titles.insert(item.title).second)
            list->AddItem(kJumpListRecentSaves, item.title.c_str(), item.arguments.c_str(), item.icon, 0);
    return true;
}

std::string FirstAbortSavePath(IQScPlayer* player) {
    std::string path;
    if (!player || QLibFailed(player->BeginFindAutoSave("abort"))) return path;
    QLibAutoSaveResult found{};
    if (player->FindNextAutoSave(&found)) path.assign(found.path, strnlen(found.path, sizeof found.path));
    player->EndFindAutoSave();
    return path;
}
