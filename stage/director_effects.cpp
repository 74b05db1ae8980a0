// Effect lines and continual effects.
//
// A page carries its effect lines under "effect/line/<n>" (a "command" and a "param"
// node of String items). ExecEffectLine checks a line's parameters against the rules
// of its command (required, default, numeric, list), reports what is wrong through
// the player, and then acts: it plays a one-shot sound, writes a page setting, starts
// a stand move, waits, runs a macro, or registers a continual effect with the player
// ("effect/continual/<id>" in the page). RunContinualEffects runs the page's lines and
// then keeps one effect job per continual id in the effect table: new entries get a
// job, entries that stay set their job up again, and jobs whose entry has gone end.
//
// Continual entries carry the command's defaults: the line is copied into the page
// with every defaulted parameter filled in, so the job reads the same values the
// checks saw (a "se" without "fadeout" fades out over 700 ms, not 0).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "scenario/tree_paths.h"
#include "sound/se_mng.h"
#include "stage/director.h"
#include "stage/effect_params.h"
#include "stage/effect_se.h"
#include "stage/effect_shake.h"
#include "stage/effect_yugami.h"
#include "stage/sc_effect.h"
#include "stage/stand_mng.h"
#include "stage/transition.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

// The director as its effect jobs see it. Jobs hold it by reference, so a resident job
// that outlives its director finds an owner that answers null.
class DirectorEffectOwner : public QLibUnknown<QLibScEffectOwner> {
public:
    explicit DirectorEffectOwner(QLibScDirector* director) : m_director(director) {}
    IQScPlayer* GetEffectPlayer() override { return m_director ? m_director->GetPlayer() : nullptr; }
    QLibSprite* GetEffectLayer(const char* name) override { return m_director ? m_director->GetLayer(name) : nullptr; }
    void Detach() { m_director = nullptr; }

private:
    QLibScDirector* m_director;
};

enum class Rule { Required, Default, Free };

// One parameter rule of a command: required, or defaulted, or neither; then numeric
// and list checks on the value.
struct ParamRule {
    const char* name;
    Rule rule;
    const char* fallback;  // the default text (Rule::Default)
    bool numeric;
    bool list;
};

// One effect line being run: the director, the line and its page, its command and its
// parameters after the checks (defaults filled in).
struct EffectCall {
    QLibScDirector& director;
    IQCDBNode* line;
    IQCDBNode* page;
    const std::string& command;
    EffectParamTable& params;
    const std::vector<std::string>& defaulted;  // names whose default was filled in
    QLibScEffectOwner* owner;                   // the owner the director's effect jobs get

    const std::string& Text(const char* name) { return params[name]; }
    int32_t Number(const char* name) { return EffectNumber(Text(name).c_str()); }
    IQScPlayer* Player() { return director.GetPlayer(); }
};

using EffectHandler = HRESULT (*)(EffectCall&);

struct CommandRules {
    const char* command;
    std::vector<ParamRule> params;
    EffectHandler run;
};

constexpr ParamRule Req(const char* name, bool numeric = false) { return {name, Rule::Required, "", numeric, false}; }
constexpr ParamRule Def(const char* name, const char* value, bool numeric = false, bool list = false) {
    return {name, Rule::Default, value, numeric, list};
}

// The default time of a stand move line ("st_move" without "time"), in ms.
constexpr const char* kStandMoveTime = "500";

void SetLong(IQCDBNode* node, const char* path, int32_t value) {
    if (IQCDBDataLong* item = node ? node->CreateLong(path) : nullptr) item->Set(value);
}

void SetString(IQCDBNode* node, const char* path, const char* value) {
    if (IQCDBDataString* item = node ? node->CreateString(path) : nullptr) item->Set(value);
}

// A node holding a copy of source (an empty node when there is none).
ref_ptr<IQCDBNode> CopyOf(IQCDBNode* source) {
    ref_ptr<IQCDBNode> copy = CreateCDBNode();
    if (copy && source) copy->CopyFrom(source);
    return copy;
}

// The target takes the content of source; an empty source empties the target.
void Replace(IQCDBNode* target, IQCDBNode* source) {
    if (!target) return;
    if (source) {
        target->CopyFrom(source);
    } else if (ref_ptr<IQCDBNode> empty = CreateCDBNode()) {
        target->CopyFrom(empty.Get());
    }
}

// The skip mode from which a waiting line gives up: without "skip" only a skip to the
// next menu (5), with it text skipping (1) or any skipping (2).
int32_t WaitSkipLevel(EffectCall& call) {
    if (call.Text("skip") != "true") return 5;
    return call.Text("level") == "text" ? 1 : 2;
}

// Registers the line as the continual effect id with the player: a copy of the line
// with the defaults filled in.
void RegisterContinual(EffectCall& call, const std::string& id) {
    IQScPlayer* player = call.Player();
    if (!player) return;
    ref_ptr<IQCDBNode> entry = CopyOf(call.line);
    if (IQCDBNode* param = entry ? entry->GetNode("param") : nullptr)
        for (const std::string& name : call.defaulted) SetString(param, name.c_str(), call.Text(name.c_str()).c_str());
    player->AddContinualEffect(id.c_str(), entry.Get());
}

HRESULT RunStop(EffectCall& call) {
    if (IQScPlayer* player = call.Player()) player->RemoveContinualEffect(call.Text("id").c_str());
    return QLIB_S_OK;
}

HRESULT RunContinue(EffectCall& call) {
    if (IQScPlayer* player = call.Player()) player->MarkContinualEffect(call.Text("id").c_str());
    return QLIB_S_OK;
}

HRESULT RunSeStop(EffectCall& call) {
    const std::string& id = call.Text("id");
    if (id.empty()) return QLIB_S_OK;
    QLibScEffect* job = call.director.FindEffect(id.c_str());
    if (job && (job->GetCommand() == "se" || job->GetCommand() == "se_loop"))
        if (auto* sound = dynamic_cast<Effect_Se*>(job)) sound->SetStopFadeTime(call.Number("fadeout"));
    if (IQScPlayer* player = call.Player()) player->RemoveContinualEffect(id.c_str());
    return QLIB_S_OK;
}

// A "se" with an id is continual; without, a one-shot sound (not while skipping fast).
HRESULT RunSe(EffectCall& call) {
    if (!call.Text("id").empty()) {
        RegisterContinual(call, call.Text("id"));
    } else if (call.director.GetEffectiveSkipMode() < 3) {
        if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID)) {
            const std::string path = "se/" + call.Text("file");
            int32_t handle = 0;
            if (se->PlayByName(path.c_str(), false, &handle) >= 0) se->SetHandleVolume(handle, call.Number("vol"));
        }
    }
    return QLIB_S_OK;
}

HRESULT RunRegistering(EffectCall& call) {
    RegisterContinual(call, call.Text("id"));
    return QLIB_S_OK;
}

HRESULT RunYugami(EffectCall& call) {
    // The entry carries every value explicitly, in the line itself too.
    IQCDBNode* param = call.line->GetNode("param");
    for (const char* name : {"lx", "ly", "rad_rate", "spd_rate", "fadein_time", "fadeout_time"})
        SetString(param, name, call.Text(name).c_str());
    return RunRegistering(call);
}

HRESULT RunShake(EffectCall& call) {
    if (!call.Text("id").empty()) return RunRegistering(call);
    // A shake without id holds the page until it has run out.
    ref_ptr<QLibScEffect> job(new Effect_ShakeLayer);
    job->SetId(call.command.c_str(), call.owner);
    job->Setup(call.line, call.page);
    if (QLibSprite* stage = call.director.GetStageSprite()) {
        stage->AddChild(job.Get(), 0);
        while (job->IsAttached() && HasCurrentApp()) WaitFrame();
    }
    return QLIB_S_OK;
}

HRESULT RunStandMove(EffectCall& call) {
    if (QLibStandMng* stands = call.director.GetStandMng())
        stands->AddMove(call.Text("char").c_str(), call.Text("pos").c_str(), call.Text("time").c_str(), 2,
                        QLibStandMng::kPlainMove);
    return QLIB_S_OK;
}

HRESULT RunWaitStandMove(EffectCall& call) {
    const int32_t level = WaitSkipLevel(call);
    if (QLibStandMng* stands = call.director.GetStandMng()) stands->SetWaitLevel(level);
    return QLIB_S_OK;
}

HRESULT RunStandFade(EffectCall& call) {
    if (QLibStandMng* stands = call.director.GetStandMng()) stands->SetMode(call.Text("type").c_str());
    return QLIB_S_OK;
}

HRESULT RunSceneFade(EffectCall& call) {
    EffectParamTable nested;
    const EffectReportFn report = [&call](const char* message) { call.director.ReportError("%s", message); };
    if (ParseEffectParams(report, call.Text("param").c_str(), &nested) < 0) {
        QLibErrorChannel().Printf("パラメータ解析エラー(%s :%s)", call.Text("name").c_str(),
                                  call.Text("param").c_str());
        return QLIB_E_FAIL;
    }
    IQCDBNode* page = call.page;
    SetString(page, treepath::kPageSettingSceneFadeType, call.Text("type").c_str());
    SetLong(page, treepath::kPageSettingSceneFadeTime, call.Number("time"));
    const int32_t nonWait = call.Text("nw") == "true" ? 1 : (call.Text("wa") == "true" ? 0 : 1);
    SetLong(page, treepath::kPageSettingSceneFadeNonwait, nonWait);
    if (IQCDBNode* fadeParams = page ? page->GetNode("page_setting/scene_fade/param") : nullptr)
        for (const auto& [name, value] : nested)
            if (IQCDBDataString* item = fadeParams->CreateString(name.c_str())) item->Set(value.c_str());
    return QLIB_S_OK;
}

HRESULT RunWait(EffectCall& call) {
    // A negative time waits for nothing (compared unsigned it would be ~49 days).
    const uint32_t time = uint32_t(std::max(call.Number("time"), 0));
    const int32_t level = WaitSkipLevel(call);
    IQScPlayer* player = call.Player();
    WaitFrame();
    QLibTimeCounter clock;
    clock.Start(0, 0);
    while (uint32_t(clock.GetTime()) < time && HasCurrentApp()) {
        if (player && player->GetSkipMode() >= level) break;
        WaitFrame();
    }
    return QLIB_S_OK;
}

HRESULT RunMusicFade(EffectCall& call) {
    SetLong(call.page, treepath::kPageSettingMusicFadeFadeinTime, call.Number("fadein"));
    SetLong(call.page, treepath::kPageSettingMusicFadeFadeoutTime, call.Number("fadeout"));
    SetLong(call.page, treepath::kPageSettingMusicFadeVolchangeTime, call.Number("voltime"));
    return QLIB_S_OK;
}

HRESULT RunVoiceVolume(EffectCall& call) {
    SetLong(call.page, treepath::kPageSettingVoiceSettingVolume, call.Number("vol"));
    return QLIB_S_OK;
}

HRESULT RunHide(EffectCall& call) {
    SetLong(call.page, treepath::kPageSettingWindowHide, 1);
    return QLIB_S_OK;
}

HRESULT RunMacro(EffectCall& call) {
    IQScPlayer* player = call.Player();
    if (!player) return QLIB_S_OK;
    IQCDBNode* local = player->GetLocalCDB();
    IQCDBNode* current = player->GetPageCDB();
    IQCDBNode* previous = player->GetPrevPageCDB();
    // The macro's pages are built on the previous page; afterwards the previous page
    // is where the macro left the stage, and "macro_ref" is as it was.
    ref_ptr<IQCDBNode> savedRef = CopyOf(local ? local->GetNode("macro_ref") : nullptr);
    if (local) {
        Replace(local->GetNode("macro_ref/page/prior"), previous);
        Replace(local->GetNode("macro_ref/page/next"), current);
    }
    ref_ptr<IQCDBNode> savedPage = CopyOf(current);
    Replace(current, previous);
    const std::array<std::string, 9> args = SplitMacroArgs(call.Text("param").c_str());
    player->CallMacro(nullptr, call.Text("label").c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str(),
                      args[3].c_str(), args[4].c_str(), args[5].c_str(), args[6].c_str(), args[7].c_str(),
                      args[8].c_str());
    // The player's trees are looked up again: the macro may have moved its pages.
    current = player->GetPageCDB();
    Replace(player->GetPrevPageCDB(), current);
    Replace(current, savedPage.Get());
    if (IQCDBNode* localNow = player->GetLocalCDB()) Replace(localNow->GetNode("macro_ref"), savedRef.Get());
    return QLIB_S_OK;
}

// The commands in the order they are matched, with their rules in the order they run
// and the handler that acts on a line that passed them.
const std::vector<CommandRules>& Commands() {
    static const std::vector<CommandRules> commands = {
        {"stop", {Req("id")}, RunStop},
        {"continue", {Req("id")}, RunContinue},
        {"se_stop", {Req("id"), Def("fadeout", "1500", true)}, RunSeStop},
        {"se",
         {Req("file"), Def("vol", "0", true), Def("id", ""), Def("fadein", "0", true), Def("fadeout", "700", true)},
         RunSe},
        {"se_loop",
         {Req("file"), Def("vol", "0", true), Def("fadein", "0", true), Def("fadeout", "700", true),
          Def("id", "env_se")},
         RunRegistering},
        {"se_auto_mute", {Req("target_id"), Req("true_name"), Def("id", "se_auto_mute")}, RunRegistering},
        {"shake",
         {Def("id", ""), Def("target", "sc"), Def("time", "", false, true), Def("x", "", false, true),
          Def("y", "", false, true), Def("edge", "0", true)},
         RunShake},
        {"yugami",
         {Req("id"), Def("lx", "100", true), Def("ly", "100", true), Def("rad_rate", "100", true),
          Def("spd_rate", "100", true), Def("fadein_time", "0", true), Def("fadeout_time", "0", true)},
         RunYugami},
        {"st_move", {Req("char"), Req("pos"), Def("time", kStandMoveTime, true)}, RunStandMove},
        // Without "skip" the page waits until a skip to the next menu (level 5).
        {"wait_st_move", {Def("skip", "false"), {"level", Rule::Free, "", false, false}}, RunWaitStandMove},
        {"s_fade",
         {Def("time", "700", true), Def("type", "cross"), Def("param", ""), Def("nw", "false"), Def("wa", "false")},
         RunSceneFade},
        {"st_fade", {Def("type", "scene")}, RunStandFade},
        // Checked only: nothing more to do here.
        {"text_effect", {Def("type", "fade"), Def("time", "150", true)}, nullptr},
        {"text_speed", {Req("time", true)}, nullptr},
        {"wait", {Req("time", true), Def("skip", "true"), Def("level", "pause")}, RunWait},
        {"m_fade", {Def("fadein", "0", true), Def("fadeout", "2000", true), Def("voltime", "0", true)}, RunMusicFade},
        {"voice_volume", {Def("vol", "0", true)}, RunVoiceVolume},
        {"hide", {}, RunHide},
        {"macro", {Req("label"), Def("param", "")}, RunMacro},
    };
    return commands;
}

// The String items of a line's "param" node.
EffectParamTable ReadEffectParams(IQCDBNode* line) {
    EffectParamTable params;
    if (IQCDBNode* param = line->GetNode("param")) {
        QLibCDBEnum* it = param->BeginData();
        while (IQCDBData* item = param->NextData(it))
            if (item->GetType() == QLIB_CDB_STRING)
                params[item->GetName()] = static_cast<IQCDBDataString*>(item)->Get();
        param->EndData(it);
    }
    return params;
}

// The lines of "effect/line" in script order: names that are numbers by their value,
// others after them in the node's order.
std::vector<ref_ptr<IQCDBNode>> LinesInOrder(IQCDBNode* lines) {
    struct Line {
        bool numbered;
        long long number;
        size_t index;
        ref_ptr<IQCDBNode> node;
    };
    std::vector<Line> found;
    QLibCDBEnum* it = lines->BeginChild();
    while (IQCDBNode* child = lines->NextChild(it)) {
        const char* name = child->GetName();
        char* end = nullptr;
        const long long number = std::strtoll(name, &end, 10);
        const bool numbered = name[0] >= '0' && name[0] <= '9' && end && *end == '\0';
        found.push_back(Line{numbered, numbered ? number : 0, found.size(), ref_ptr<IQCDBNode>(child)});
    }
    lines->EndChild(it);
    std::stable_sort(found.begin(), found.end(), [](const Line& a, const Line& b) {
        if (a.numbered != b.numbered) return a.numbered;
        return a.numbered && a.number < b.number;
    });
    std::vector<ref_ptr<IQCDBNode>> out;
    for (Line& line : found) out.push_back(line.node);
    return out;
}

std::vector<ref_ptr<IQCDBNode>> ChildrenOf(IQCDBNode* node) {
    std::vector<ref_ptr<IQCDBNode>> out;
    QLibCDBEnum* it = node->BeginChild();
    while (IQCDBNode* child = node->NextChild(it)) out.push_back(ref_ptr<IQCDBNode>(child));
    node->EndChild(it);
    return out;
}

}  // namespace

struct QLibScDirector::EffectState {
    struct EffectSlot {
        bool mark = false;
        ref_ptr<QLibScEffect> effect;
    };

    explicit EffectState(QLibScDirector* director) : owner(new DirectorEffectOwner(director)) {}
    ~EffectState() { owner->Detach(); }

    ref_ptr<DirectorEffectOwner> owner;
    std::map<std::string, EffectSlot> table;
};

void QLibScDirector::EffectStateDeleter::operator()(EffectState* state) const { delete state; }

QLibScDirector::EffectState& QLibScDirector::Effects() {
    if (!m_effectState) m_effectState.reset(new EffectState(this));
    return *m_effectState;
}

namespace {

// The creating step for a continual entry: a new job for its command, told its command
// and owner, set up with the entry, attached under the stage sprite and entered in the
// table with its mark set. Nothing when the command has no job.
void StartEffectJob(QLibScDirector& director, QLibScDirector::EffectState& state, IQCDBNode* entry, IQCDBNode* page) {
    ref_ptr<QLibScEffect> job = director.NewEffectJob(entry);
    if (!job) return;
    job->SetId(EffectCommandOf(entry).c_str(), state.owner.Get());
    job->Setup(entry, page);
    if (QLibSprite* stage = director.GetStageSprite()) stage->AddChild(job.Get(), 0);
    QLibScDirector::EffectState::EffectSlot& slot = state.table[entry->GetName()];
    slot.effect = job;
    slot.mark = true;
}

}  // namespace

QLibScEffect* QLibScDirector::FindEffect(const char* id) {
    auto& table = Effects().table;
    auto it = table.find(id ? id : "");
    return it == table.end() ? nullptr : it->second.effect.Get();
}

size_t QLibScDirector::GetEffectCount() { return Effects().table.size(); }

void QLibScDirector::EndEffects() {
    if (!m_effectState) return;
    IQCDBNode* page = m_player ? m_player->GetPageCDB() : nullptr;
    for (auto& entry : m_effectState->table)
        if (entry.second.effect) entry.second.effect->Setup(nullptr, page);
    m_effectState->table.clear();
}

void QLibScDirector::ExecEffectLine(IQCDBNode* effectLine, IQCDBNode* page, bool checkOnly) {
    RunEffectLine(effectLine, page, checkOnly);
}

namespace {

// Checks the parameters against the command's rules, reports what is wrong and fills in
// the defaults (their names go to defaulted). E_FAIL when a required one is missing.
HRESULT CheckEffectParams(QLibScDirector& director, const CommandRules& rules, EffectParamTable& params,
                          std::vector<std::string>* defaulted) {
    const char* command = rules.command;
    const EffectReportFn report = [&director](const char* message) { director.ReportError("%s", message); };
    for (const ParamRule& rule : rules.params) {
        auto found = params.find(rule.name);
        if (found == params.end()) {
            if (rule.rule == Rule::Required) {
                director.ReportError("パラメータ%sが指定されていません", rule.name);
                return QLIB_E_FAIL;
            }
            if (rule.rule == Rule::Free) continue;
            found = params.emplace(rule.name, rule.fallback).first;
            defaulted->push_back(rule.name);
        }
        const std::string& value = found->second;
        if (rule.numeric && !IsEffectNumber(value.c_str()))
            director.ReportError("パラメータは、数値である必要があります(%s=%s)", command, value.c_str());
        if (rule.list) {
            std::vector<std::string> items;
            if (ParseEffectValueList(report, value.c_str(), &items) < 0)
                director.ReportError("パラメータの書式が異常です(%s=%s)", command, value.c_str());
            else if (items.size() > 3)
                director.ReportError("パラメータの書式が異常です。要素が多すぎます(%s=%s)", command, value.c_str());
        }
    }
    return QLIB_S_OK;
}

// The checks that go beyond one parameter: a sound file named by page data (which saves
// carry) must stay inside "se/", and an id names one entry under "effect/continual" (an
// empty one would name them all).
HRESULT CheckEffectNames(QLibScDirector& director, const std::string& command, EffectParamTable& params) {
    if ((command == "se" || command == "se_loop") && !IsConfinedDataName(params["file"])) {
        director.ReportError("効果音のファイル名が不正です(%s)", params["file"].c_str());
        return QLIB_E_FAIL;
    }
    static const char* const kRegistering[] = {"stop", "continue", "se_loop", "se_auto_mute", "yugami"};
    if (std::any_of(std::begin(kRegistering), std::end(kRegistering), [&](const char* c) { return command == c; }) &&
        params["id"].empty()) {
        director.ReportError("パラメータ%sが指定されていません", "id");
        return QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}

}  // namespace

HRESULT QLibScDirector::RunEffectLine(IQCDBNode* line, IQCDBNode* page, bool checkOnly) {
    if (!line) return QLIB_S_OK;
    IQCDBDataString* commandItem = line->CreateString("command");
    const std::string command = commandItem ? commandItem->Get() : "";
    EffectParamTable params = ReadEffectParams(line);
    if (command.empty()) return QLIB_S_OK;
    const auto& commands = Commands();
    auto rules =
        std::find_if(commands.begin(), commands.end(), [&](const CommandRules& c) { return command == c.command; });
    if (rules == commands.end()) return QLIB_S_OK;

    std::vector<std::string> defaulted;
    if (QLibFailed(CheckEffectParams(*this, *rules, params, &defaulted))) return QLIB_E_FAIL;
    if (QLibFailed(CheckEffectNames(*this, command, params))) return QLIB_E_FAIL;
    if (checkOnly || !rules->run) return QLIB_S_OK;
    EffectCall call{*this, line, page, command, params, defaulted, Effects().owner.Get()};
    return rules->run(call);
}

ref_ptr<QLibScEffect> QLibScDirector::NewEffectJob(IQCDBNode* entry) {
    ref_ptr<QLibScEffect> job;
    IQCDBDataString* item = entry ? entry->CreateString("command") : nullptr;
    const std::string command = item ? item->Get() : "";
    if (command == "se" || command == "se_loop")
        job.Reset(new Effect_Se);
    else if (command == "shake")
        job.Reset(new Effect_ShakeLayer);
    else if (command == "se_auto_mute")
        job.Reset(new SEAutoFader);
    else if (command == "yugami")
        job.Reset(new Effect_Yugami);
    return job;
}

// Makes, sets up and attaches the job of a continual entry and enters it in the effect
// table under the entry's name (an older job under that name ends first).
void QLibScDirector::CreateEffect(IQCDBNode* entry) {
    if (!entry) return;
    EffectState& state = Effects();
    const std::string id = entry->GetName();
    IQCDBNode* page = m_player ? m_player->GetPageCDB() : nullptr;
    auto old = state.table.find(id);
    if (old != state.table.end()) {
        if (old->second.effect) old->second.effect->Setup(nullptr, page);
        state.table.erase(old);
    }
    StartEffectJob(*this, state, entry, page);
}

void QLibScDirector::RunContinualEffects(IQCDBNode* page) {
    if (!page) return;
    IQCDBNode* current = m_player ? m_player->GetPageCDB() : page;
    if (!current) current = page;

    // The page's effect lines, held while they run (a macro line replaces the page's
    // content underneath).
    if (IQCDBNode* lines = page->GetNode(treepath::kEffectLine))
        for (const ref_ptr<IQCDBNode>& line : LinesInOrder(lines)) ExecEffectLine(line.Get(), current, false);

    EffectState& state = Effects();
    if (IQCDBNode* entries = page->GetNode(treepath::kEffectContinual)) {
        for (const ref_ptr<IQCDBNode>& entry : ChildrenOf(entries)) {
            const std::string id = entry->GetName();
            IQCDBDataLong* lifetime = entry->CreateLong(treepath::kSysLifetime);
            auto known = state.table.find(id);
            if (known != state.table.end() && known->second.effect) {
                if (lifetime && lifetime->Get() != 0) {
                    known->second.effect->Setup(entry.Get(), page);
                    known->second.mark = true;
                    continue;
                }
                // Issued again on this page: the old job ends, a new one starts.
                known->second.effect->Setup(nullptr, page);
                known->second.effect.Release();
            }
            StartEffectJob(*this, state, entry.Get(), page);
        }
    }

    // Sweep: jobs whose entry was not seen end.
    for (auto it = state.table.begin(); it != state.table.end();) {
        if (it->second.mark) {
            it->second.mark = false;
            ++it;
            continue;
        }
        if (it->second.effect) it->second.effect->Setup(nullptr, page);
        it = state.table.erase(it);
    }
}
