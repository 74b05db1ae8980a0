// The debug window: the game window becomes a test bench that plays blocks of
// scenario rows a developer tool sends it, or plays from a position in a scenario
// file, then waits for the next block.
//
// Blocks arrive over the private local message channel (platform/message_channel.h),
// which is open only while the window is: only processes of the same user can send,
// and a message is size-capped and taken as bytes, never as a NUL-terminated text.
// The channel is read on the main thread: by the waiting loop, and once per frame by
// the window's job while a block plays.
//
// A block (CP932, lines ending in CR LF):
//   ###AVG_DEBUG_EXCEL_DATA_BEGIN###
//   exec_this             a scenario table follows, between "begin" and "end" lines
//   exec_from,<file>,<n>  play the named file from table row n (1: column names)
//   ...
//   ###AVG_DEBUG_EXCEL_DATA_END###
//
// Keys (logical buttons, default bindings in brackets): in the waiting screen Escape
// (0x1B) ends the window; while a block plays, Backspace (8) or the middle mouse button
// (4) ends the block and the window waits again.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "core/job.h"
#include "core/sjis.h"
#include "platform/message_channel.h"
#include "scenario/debug_block.h"
#include "scenario/dev_host.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

constexpr char kBeginMarker[] = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
constexpr char kEndMarker[] = "###AVG_DEBUG_EXCEL_DATA_END###";
constexpr int32_t kExitButton = 0x1B;
constexpr int32_t kStopButtons[] = {8, 4};

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
    size_t n = std::strlen(prefix);
    return at <= text.size() && text.size() - at >= n && text.compare(at, n, prefix) == 0;
}

// Per frame while the window is open: takes blocks from the channel and ends a
// playing block on a stop button. Holds its player without a reference; the window
// cuts the link before it returns.
class DebugJob : public QLibJob {
public:
    DebugJob(QLibScenario* player, platform::MessageChannel* channel) : m_player(player), m_channel(channel) {}
    void Update() override {
        QLibJob::Update();
        if (!m_player) return;
        QLibScDebugChannelPoll(*m_player, *m_channel);
        if (IQScDevHost* host = GetScDevHost()) {
            for (int32_t button : kStopButtons) {
                if (host->IsReleased(button)) m_player->PostRequest("quit", nullptr);
            }
        }
    }
    void Detach() { m_player = nullptr; }

private:
    QLibScenario* m_player;
    platform::MessageChannel* m_channel;
};

// What the window sets up and puts back on every way out (also a quit): the title,
// the channel, the job in the job tree.
class DebugSession {
public:
    DebugSession(QLibScenario& player, IQScDevHost* host) : m_host(host) {
        if (m_host) {
            m_title = m_host->GetWindowTitle();
            m_host->SetWindowTitle("QLibScenarioTest");
        }
        m_listen = m_channel.Listen(QLibScenario::DebugChannelFolder(),
                                    QLibScenario::DebugChannelEndpoint(player.GetSystemCDB()));
        m_job = MakeRef<DebugJob>(&player, &m_channel);
        if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
            ref_ptr<QLibJob> root;
            if (QLibSucceeded(mng->GetInstance(IID_QLibRootJob, root.OutPtr())) && root) root->AddChild(m_job.Get(), 0);
        }
    }
    ~DebugSession() {
        m_job->Detach();
        m_job->Close();
        m_channel.Close();
        if (m_host) {
            m_host->SetWindowOnTop(false);
            m_host->SetWindowTitle(m_title.c_str());
        }
    }
    DebugSession(const DebugSession&) = delete;
    DebugSession& operator=(const DebugSession&) = delete;

    platform::ChannelResult ListenResult() const { return m_listen; }
    platform::MessageChannel& Channel() { return m_channel; }

private:
    IQScDevHost* m_host;
    std::string m_title;
    platform::MessageChannel m_channel;
    platform::ChannelResult m_listen;
    ref_ptr<DebugJob> m_job;
};

// Keeps the game window on top while rows play; ends the director on every way out.
class PlayScope {
public:
    PlayScope(IQScDevHost* host, IQScDirector* director) : m_host(host), m_director(director) {
        if (m_host) m_host->SetWindowOnTop(true);
    }
    ~PlayScope() {
        if (m_director) m_director->End();
        if (m_host) m_host->SetWindowOnTop(false);
    }
    PlayScope(const PlayScope&) = delete;
    PlayScope& operator=(const PlayScope&) = delete;

private:
    IQScDevHost* m_host;
    IQScDirector* m_director;
};

}  // namespace

void QLibScDebugChannelPoll(QLibScenario& player, platform::MessageChannel& channel) {
    std::string message;
    for (;;) {
        platform::ChannelResult r = channel.Receive(&message);
        if (r == platform::ChannelResult::kOk) {
            player.OnDebugData(message.data(), message.size());
        } else if (r == platform::ChannelResult::kRefused) {
            QLibErrorChannel().Printf("%s", "デバッグ情報を受け取れません（大きすぎるか、他のユーザーからです）");
        } else {
            return;
        }
    }
}

std::string QLibScenario::DebugChannelFolder() { return platform::ChannelFolder("qlib"); }

std::string QLibScenario::DebugChannelEndpoint(IQCDBNode* system) {
    const std::string app = ReadCDBText(system, treepath::kAppName);
    std::string endpoint = "debug";
    if (!app.empty()) endpoint += '_';
    for (char c : app.substr(0, 40)) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        endpoint += plain ? c : '_';
    }
    return endpoint;
}

bool QLibScenario::OnDebugData(const char* data, size_t size) {
    if (!data) return false;
    // The block is a text: it ends at a NUL byte, whatever the message's length.
    std::string text(data, strnlen(data, size));
    if (!StartsWith(text, 0, kBeginMarker)) return false;
    bool ended = false;
    for (size_t at = std::strlen(kBeginMarker); at < text.size();) {
        if (StartsWith(text, at, kEndMarker)) {
            ended = true;
            break;
        }
        at += sjis::IsLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
    }
    if (!ended) return false;
    m_debugData = std::move(text);
    PostRequest("quit", nullptr);
    return true;
}

bool CollectDebugRows(const std::string& text, size_t at, std::string* rows) {
    rows->clear();
    bool lineStart = true;
    while (at < text.size()) {
        if (lineStart && text.size() - at >= 5 && sctext::EqualsNoCase(text.substr(at, 3), "end") &&
            text.compare(at + 3, 2, "\r\n") == 0)
            return true;
        char c = text[at];
        if (c == '\r' || c == '\n') {
            while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) ++at;
            *rows += "\r\n";
            lineStart = true;
            continue;
        }
        size_t n = sjis::IsLeadByte(c) && at + 1 < text.size() ? 2 : 1;
        rows->append(text, at, n);
        at += n;
        lineStart = false;
    }
    return false;
}

HRESULT QLibScenario::OpenDebugWindow(IQScDirector* director) {
    // The window waits frame by frame: without an application nothing would ever come.
    if (!GetCurrentApp()) return QLIB_E_FAIL;
    IQScDevHost* host = GetScDevHost();
    {
        DebugSession session(*this, host);
        if (session.ListenResult() != platform::ChannelResult::kOk) {
            LogError(this, "%s", "デバッグ情報の受信口が開けません");
            return QLIB_E_FAIL;
        }
        StepFrame();
        for (;;) {
            ref_ptr<IQScDevText> waiting = host ? host->CreateText(640, 480, 10000, true) : ref_ptr<IQScDevText>();
            if (waiting)
                waiting->Add(
                    "デバグ情報待ちうけ中です。\nESCで終了します。\n \n"
                    "中ボタン（またはBackSpace）で、待ち受け画面に戻ります");
            bool exit = false;
            for (;;) {
                QLibScDebugChannelPoll(*this, session.Channel());
                if (!m_debugData.empty()) break;
                StepFrame();
                if (host && host->IsReleased(kExitButton)) {
                    exit = true;
                    break;
                }
            }
            if (waiting) waiting->Close();
            StepFrame();
            if (exit) break;

            ResetPageInfo();
            ClearPendingRequest();
            std::string block = std::move(m_debugData);
            m_debugData.clear();
            if (!PlayDebugBlock(director, block)) break;
            if (host) host->StopMusic();
            StepFrame();
        }
    }
    // The project as it was before the first block.
    m_dataTables.Load(this);
    LoadProjectScenarios(false);
    NewGame(nullptr);
    return QLIB_S_OK;
}

bool QLibScenario::PlayDebugBlock(IQScDirector* director, const std::string& block) {
    const std::string beginLine = std::string(kBeginMarker) + "\r\n";
    if (!StartsWith(block, 0, beginLine.c_str())) {
        QLibErrorChannel().Printf("%s", "異常データ");
        return false;
    }
    size_t at = beginLine.size();
    IQScDevHost* host = GetScDevHost();

    if (StartsWith(block, at, "exec_this\r\n")) {
        at += std::strlen("exec_this\r\n");
        if (!StartsWith(block, at, "begin\r\n")) {
            QLibErrorChannel().Printf("%s", "コマンドエラー(0)");
            return true;
        }
        std::string rows;
        if (!CollectDebugRows(block, at + std::strlen("begin\r\n"), &rows)) {
            QLibErrorChannel().Printf("%s", "コマンドエラー(1)");
            return true;
        }
        PlayScope onTop(host, nullptr);
        ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
        stream->Write(rows.data(), uint32_t(rows.size()));
        stream->Seek(0);
        m_dataTables.Load(this);
        LoadProjectScenarios(true);
        // "tmp" goes again on every way out (also a quit passing through the run);
        // frames point into the files, so none may stand in it when it goes.
        struct RemoveTemporary {
            QLibScenario& p;
            ~RemoveTemporary() {
                p.ClearFrames();
                p.RemoveFile("tmp");
            }
        } removeTemporary{*this};
        if (QLibSucceeded(AppendFile(stream.Get(), "tmp"))) {
            NewGame(nullptr);
            DebugJumpTo("tmp", 1);
            CopyNameMods();
            if (director) Run(director);
        }
        return true;
    }

    if (StartsWith(block, at, "exec_from,")) {
        at += std::strlen("exec_from,");
        size_t comma = block.find(',', at);
        std::string file = block.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        int32_t row = comma == std::string::npos ? 0 : sctext::ParseDecimal(block.substr(comma + 1));
        PlayFromPosition(director, file, row);
        return true;
    }

    QLibErrorChannel().Printf("%s", "異常コマンド");
    return true;
}

void QLibScenario::CopyNameMods() {
    if (!m_system || !m_local) return;
    IQCDBNode* source = m_system->GetNode("namemod");
    IQCDBNode* dest = m_local->GetNode("namemod");
    if (source && dest) dest->CopyFrom(source);
}

void QLibScenario::PlayFromPosition(IQScDirector* director, const std::string& fileName, int32_t row) {
    IQScDevHost* host = GetScDevHost();
    if (host) host->SetWindowOnTop(true);
    m_dataTables.Load(this);
    LoadProjectScenarios(false);
    NewGame(nullptr);
    CopyNameMods();
    if (QLibFailed(DebugJumpTo(fileName.c_str(), row - 1))) {
        LogError(this, "exec_from:指定位置が見つかりません(%s,%d)", fileName.c_str(), row);
        if (host) host->SetWindowOnTop(false);
        return;
    }
    RestoreStageAbove();
    StepFrame();
    if (!director) {
        if (host) host->SetWindowOnTop(false);
        return;
    }
    SetDirector(director);
    struct DirectorScope {
        ref_ptr<IQScDirector>& held;
        ~DirectorScope() { held.Reset(); }
    } directorScope{m_director};
    PlayScope scope(host, director);
    director->Start(this);
    StepFrame();
    director->PlayPage();
    StepFrame();
    {
        ++m_runDepth;
        struct Depth {
            int32_t& depth;
            ~Depth() { --depth; }
        } depth{m_runDepth};
        RunScenarioLoop();
    }
    StepFrame();
}

void QLibScenario::RestoreStageAbove() {
    ExecFrame* frame = m_current;
    if (!frame || !frame->file) return;
    const ScriptFile& file = *frame->file;
    IQCDBNode* page = m_pageInfo.page.Get();
    bool foundBg = false, foundMusic = false;
    int32_t bg = -1, music = -1, volume = 0;
    std::map<std::string, std::string> clothes;  // stand name -> cloth
    for (int32_t r = frame->row; r >= 1; --r) {
        std::string seq = GetCell(file, COL_SEQ, r);
        if (!seq.empty() && (seq[0] == '@' || seq[0] == '&')) break;
        if (!seq.empty() && (seq[0] == '*' || seq[0] == '#')) continue;
        if (!foundMusic) {
            std::string cell = GetCell(file, COL_MUSIC, r);
            if (!cell.empty()) {
                foundMusic = true;
                std::vector<std::string> parts = sctext::SplitComma(ExpandDefines(cell));
                music = sctext::ParseDecimal(parts[0]);
                if (parts.size() > 1) volume = sctext::ParseDecimal(parts[1]);
            }
        }
        if (!foundBg) {
            std::string cell = GetCell(file, COL_BG, r);
            if (!cell.empty()) {
                foundBg = true;
                bg = sctext::ParseDecimal(ExpandDefines(cell));
            }
        }
        for (int32_t slot = 0; slot < kStandSlots; ++slot) {
            if (file.columns[size_t(COL_ST_NAME + slot)] == kNoColumn) break;
            std::vector<std::string> parts = sctext::SplitCommaLimited(GetCell(file, COL_ST_NAME + slot, r), 2);
            if (parts.size() < 2) continue;
            clothes.emplace(parts[0], parts[1]);  // the nearest row keeps its cloth
        }
    }
    if (!page) return;
    if (foundBg) {
        page->CreateLong(treepath::kPlaneBgNo)->Set(bg);
        page->CreateLong(treepath::kPlaneBgPlaneInfoAlpha)->Set(255);
    }
    if (foundMusic) {
        page->CreateLong(treepath::kMusicNo)->Set(music);
        page->CreateLong(treepath::kMusicVolume)->Set(volume);
    }
    for (const auto& [name, cloth] : clothes) {
        // A name from a cell becomes a key of the tree: one holding a separator is not used.
        if (!keyName::IsValid(name)) continue;
        page->CreateString(("cloth_info/" + name).c_str())->Set(cloth.c_str());
    }
}
