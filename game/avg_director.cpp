// The game director's life cycle, windows, requests, save summary, chapter title,
// sequence commands and voice replay.
#include "game/avg_director.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/callback.h"
#include "core/sjis.h"
#include "game/backlog_flow.h"
#include "game/game_env.h"
#include "game/game_player.h"
#include "game/history_thumbnail_cache.h"
#include "game/system_menu.h"
#include "game/system_requests.h"
#include "scenario/tree_paths.h"
#include "stage/stand_mng.h"
#include "stage/text_markup.h"
#include "stage/transition.h"
#include "storage/cdb_access.h"

namespace {

// The director's own request handlers, by name: "system" goes before the system
// requests, "repvoc" after them.
using DirectorRequest = QLIB_SC_SEQ_RESULT (AvgDirector::*)(const char*, const char*, IQScPlayer*);
struct OwnRequest {
    const char* name;
    DirectorRequest handler;
};
const OwnRequest kOwnRequests[] = {
    {game::request::kSystemMenu, &AvgDirector::OnSystemCommand},
    {game::request::kRepeatVoice, &AvgDirector::OnRepeatVoice},
};

// The sequence commands this director knows.
const char* const kSequenceCommands[] = {"$warning", "$name_entry", "$clear_history", "$set_title", "$staffroll"};

}  // namespace

namespace request = game::request;
const char* const AvgDirector::kGameRequestNames[14] = {
    request::kSystemMenu, request::kSave,     request::kLoad,         request::kConfig,     request::kVolume,
    request::kSaveConfig, request::kReturn,   request::kQuickSave,    request::kQuickLoad,  request::kQuickLoadFile,
    request::kLoadAbort,  request::kLoadFile, request::kBackLastAuto, request::kRepeatVoice};

AvgDirector::AvgDirector(game::GameServices& services) : m_services(services) {}

AvgDirector::AvgDirector()
    : m_ownServices(std::make_unique<game::GameServices>(game::MakeGameServices())), m_services(*m_ownServices) {}

AvgDirector::~AvgDirector() {
    // No request may reach this director once it is gone, whether End ran or not.
    UnregisterGameRequests();
    if (m_historyJob && m_historyJob->IsAttached()) m_historyJob->Close();
    m_historyJob.Release();
    m_avgMenuWindow.Release();
    m_avgTextWindow.Release();
}

// ---- Life cycle ----

HRESULT AvgDirector::Start(IQScPlayer* player) {
    const HRESULT hr = QLibScDirector::Start(player);
    if (hr != QLIB_S_OK) return hr;
    RegisterGameRequests(player);
    // The stands keep the arrangement's fixed places whatever the screen: a game places
    // them on its screen through its stands' plane values.
    SetupFonts();
    return QLIB_S_OK;
}

HRESULT AvgDirector::End() {
    UnregisterGameRequests();
    return QLibScDirector::End();
}

void AvgDirector::RegisterGameRequests(IQScPlayer* player) {
    UnregisterGameRequests();
    m_gameRequestPlayer.Reset(player);
    auto registerOwn = [this, player](const OwnRequest& request) {
        // A pointer to a virtual member dispatches virtually: a derived director's
        // override is the one that runs.
        ref_ptr<QLibScRequestHandler> cb(
            new QLibClassCallBackProc_mr3<AvgDirector, QLIB_SC_SEQ_RESULT, const char*, const char*, IQScPlayer*>(
                this, request.handler));
        player->RegisterRequest(request.name, cb.Get());
    };
    registerOwn(kOwnRequests[0]);
    game::RegisterSystemRequests(player, m_services);
    registerOwn(kOwnRequests[1]);
}

void AvgDirector::UnregisterGameRequests() {
    if (!m_gameRequestPlayer) return;
    for (const OwnRequest& request : kOwnRequests) m_gameRequestPlayer->RegisterRequest(request.name, nullptr);
    game::UnregisterSystemRequests(m_gameRequestPlayer.Get());
    m_gameRequestPlayer.Release();
}

HRESULT AvgDirector::OnOpen() {
    QLibScDirector::OnOpen();
    WaitFrame();
    m_avgTextWindow.Reset(new AVG_TextWindow(this));
    m_avgTextWindow->SetMarkupExpander(ExpandTextMarkup);
    SetTextWindow(m_avgTextWindow.Get());
    m_avgTextWindow->SetVisible(false);
    m_avgMenuWindow.Reset(new AVG_MenuWindow(this));
    SetMenuWindow(m_avgMenuWindow.Get());
    return QLIB_S_OK;
}

HRESULT AvgDirector::OnClose() {
    if (m_avgTextWindow) m_avgTextWindow->SetVisible(false);
    SetTextWindow(nullptr);
    SetMenuWindow(nullptr);
    QLibScDirector::OnClose();
    GetHistoryThumbnailCache().Clear();
    return QLIB_S_OK;
}

// ---- Save summary and chapter title ----

HRESULT AvgDirector::OnSaveInfo(IQCDBNode* info) {
    IQScPlayer* player = GetPlayer();
    if (!info || !player) return QLIB_S_OK;
    IQCDBNode* local = player->GetLocalCDB();
    if (local) info->GetNode("save")->CopyFrom(local->GetNode("game/save"));
    if (IQCDBNode* page = player->GetPageCDB()) info->GetNode("page")->CopyFrom(page);
    if (local) info->GetNode("game")->CopyFrom(local->GetNode("game"));
    // The names in use, so that the save lists show the page text as it was shown.
    if (IQCDBNode* names = local ? local->FindNode("namemod") : nullptr) info->GetNode("namemod")->CopyFrom(names);
    // The save lists show the chapter title as the save's name.
    const std::string title = ReadCDBText(info, treepath::kGameChaptorTitle);
    info->CreateString(treepath::kGameName)->Set(title.c_str());
    return QLIB_S_OK;
}

HRESULT AvgDirector::OnEnterLabel(const char* label) {
    IQScPlayer* player = GetPlayer();
    IQCDBNode* table = player ? player->GetTableCDB() : nullptr;
    IQCDBNode* chapters = table ? table->FindNode("chapter") : nullptr;
    IQCDBNode* local = player ? player->GetLocalCDB() : nullptr;
    if (label && chapters && local) {
        // Every matching entry is applied in order: the last one wins.
        QLibCDBEnum* it = chapters->BeginChild();
        while (IQCDBNode* chapter = chapters->NextChild(it))
            if (EqualsIgnoreAsciiCase(chapter->GetName(), label))
                local->CreateString(treepath::kGameChaptorTitle)->Set(ReadCDBText(chapter, "title").c_str());
        chapters->EndChild(it);
    }
    return QLibScDirector::OnEnterLabel(label);
}

void AvgDirector::SetTitle(const char* title) {
    IQScPlayer* player = GetPlayer();
    if (IQCDBNode* local = player ? player->GetLocalCDB() : nullptr)
        local->CreateString(treepath::kGameChaptorTitle)->Set(title ? title : "");
}

// ---- Sequence commands ----

HRESULT AvgDirector::ExecSequence(IQCDBNode* command, bool checkOnly) {
    const std::string name = ReadCDBText(command, treepath::kSequenceCommand);
    bool known = false;
    for (const char* listed : kSequenceCommands) known = known || name == listed;
    if (checkOnly) return known ? 1 : 0;
    if (name == "$name_entry") {
        RunNameEntry();
    } else if (name == "$clear_history") {
        ClearHistory();
    } else if (name == "$set_title") {
        IQCDBData* data = command ? command->GetData(treepath::kSequenceParam) : nullptr;
        const char* title = nullptr;
        if (data && data->GetType() == QLIB_CDB_STRING_ARRAY) {
            auto* params = static_cast<IQCDBDataStringArray*>(data);
            if (params->GetCount() > 0) title = params->Get(0);
        }
        SetTitle(title);
    }
    // "$warning" and "$staffroll" are accepted without effect; unknown commands are
    // ignored while playing (the script check reports them).
    return 1;
}

void AvgDirector::ClearHistory() {
    IQScPlayer* player = GetPlayer();
    if (!player) return;
    const int32_t limit = ReadTreeLong(player->GetConfigCDB(), treepath::kControlHistoryNum);
    player->SetHistoryLimits(limit, limit);
}

// ---- Operations passed to the base ----

QLIB_SC_SEQ_RESULT AvgDirector::ShowMenu(IQCDBNode* menu) {
    // A choice stands over the text window's band and buttons, as the pages before it left
    // them. A game loaded at a choice has played no page with text yet, which is what
    // shows them: the choice shows them itself.
    if (m_avgTextWindow && m_avgTextWindow->IsVisible()) m_avgTextWindow->ShowBackgroundAndButtons();
    return QLibScDirector::ShowMenu(menu);
}

HRESULT AvgDirector::ShowHistory(IQCDBNode* backlog, int32_t mode) {
    (void)mode;
    return game::RunBacklogFlow(this, backlog);
}

QLIB_SC_SEQ_RESULT AvgDirector::OnAutoPlayBegin(const char* name, const char* param, IQScPlayer* player) {
    return QLibScDirector::OnAutoPlayBegin(name, param, player);
}

QLIB_SC_SEQ_RESULT AvgDirector::OnAutoPlayEnd(const char* name, const char* param, IQScPlayer* player) {
    return QLibScDirector::OnAutoPlayEnd(name, param, player);
}

void AvgDirector::OnConfigChanged() {
    QLibScDirector::OnConfigChanged();
    SetupFonts();
    if (auto* window = dynamic_cast<AVG_TextWindow*>(GetTextWindow())) window->ApplyFontSettings();
}

// ---- The game's requests ----

QLIB_SC_SEQ_RESULT AvgDirector::OnSystemCommand(const char*, const char* param, IQScPlayer*) {
    const bool fixed = !(param && std::strcmp(param, "free") == 0);
    if (m_services.systemMenu)
        m_services.systemMenu(this, fixed);
    else
        ShowSystemMenu(fixed, &m_services);
    return QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT AvgDirector::OnRepeatVoice(const char*, const char* param, IQScPlayer*) {
    RepeatVoiceParam voice;
    if (ParseRepeatVoiceParam(param, &voice))
        if (QLibScVoiceMng* voices = GetVoiceMng()) {
            voices->Load(voice.voice.c_str(), voice.name.c_str(), voice.offset);
            voices->Play();
        }
    return QLIB_SC_SEQ_CONTINUE;
}

// ---- Free helpers ----

bool ParseRepeatVoiceParam(const char* param, RepeatVoiceParam* out) {
    if (!param || !out) return false;
    // The voice field (at least one byte) and the speaker's name field, each ended by
    // "|". The name may be empty: a voiced page whose speaker has no true name.
    const char* voiceEnd = std::strchr(param, '|');
    if (!voiceEnd || voiceEnd == param) return false;
    const char* name = voiceEnd + 1;
    const char* nameEnd = std::strchr(name, '|');
    if (!nameEnd) return false;
    // Then a decimal number (leading blanks and a sign allowed, anything after it
    // ignored) that fits in 32 bits.
    const char* number = nameEnd + 1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(number, &end, 10);
    if (end == number || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    out->voice.assign(param, voiceEnd);
    out->name.assign(name, nameEnd);
    out->offset = int32_t(value);
    return true;
}

bool EqualsIgnoreAsciiCase(const char* a, const char* b) {
    if (!a || !b) return a == b;
    while (*a && *b) {
        if (sjis::IsLeadByte(*a)) {
            // A double-byte character matches only byte for byte: its second byte may
            // look like an ASCII letter but is not one.
            if (*a != *b) return false;
            ++a, ++b;
            if (!*a || !*b) break;
            if (*a != *b) return false;
        } else if (sjis::FoldCase(*a) != sjis::FoldCase(*b)) {
            return false;
        }
        ++a, ++b;
    }
    return *a == *b;
}
