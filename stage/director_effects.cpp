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

struct CommandRules {
    const char* command;
    std::vector<ParamRule> params;
};

constexpr ParamRule Req(const char* name, bool numeric = false) { return {name, Rule::Required, "", numeric, false}; }
constexpr ParamRule Def(const char* name, const char* value, bool numeric = false, bool list = false) {
    return {name, Rule::Default, value, numeric, list};
}

// The default time of a stand move line ("st_move" without "time"), in ms.
constexpr const char* kStandMoveTime = "500";

// The commands in the order they are matched, with their rules in the order they run.
const std::vector<CommandRules>& Commands() {
    static const std::vector<CommandRules> commands = {
        {"stop", {Req("id")}},
        {"continue", {Req("id")}},
        {"se_stop", {Req("id"), Def("fadeout", "1500", true)}},
        {"se",
         {Req("file"), Def("vol", "0", true), Def("id", ""), Def("fadein", "0", true), Def("fadeout", "700", true)}},
        {"se_loop",
         {Req("file"), Def("vol", "0", true), Def("fadein", "0", true), Def("fadeout", "700", true),
          Def("id", "env_se")}},
        {"se_auto_mute", {Req("target_id"), Req("true_name"), Def("id", "se_auto_mute")}},
        {"shake",
         {Def("id", ""), Def("target", "sc"), Def("time", "", false, true), Def("x", "", false, true),
          Def("y", "", false, true), Def("edge", "0", true)}},
        {"yugami",
         {Req("id"), Def("lx", "100", true), Def("ly", "100", true), Def("rad_rate", "100", true),
          Def("spd_rate", "100", true), Def("fadein_time", "0", true), Def("fadeout_time", "0", true)}},
        {"st_move", {Req("char"), Req("pos"), Def("time", kStandMoveTime, true)}},
        // Without "skip" the page waits until a skip to the next menu (level 5).
        {"wait_st_move", {Def("skip", "false"), {"level", Rule::Free, "", false, false}}},
        {"s_fade",
         {Def("time", "700", true), Def("type", "cross"), Def("param", ""), Def("nw", "false"), Def("wa", "false")}},
        {"st_fade", {Def("type", "scene")}},
        {"text_effect", {Def("type", "fade"), Def("time", "150", true)}},
        {"text_speed", {Req("time", true)}},
        {"wait", {Req("time", true), Def("skip", "true"), Def("level", "pause")}},
        {"m_fade", {Def("fadein", "0", true), Def("fadeout", "2000", true), Def("voltime", "0", true)}},
        {"voice_volume", {Def("vol", "0", true)}},
        {"hide", {}},
        {"macro", {Req("label"), Def("param", "")}},
    };
    return commands;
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

HRESULT QLibScDirector::RunEffectLine(IQCDBNode* line, IQCDBNode* page, bool checkOnly) {
    if (!line) return QLIB_S_OK;
    IQCDBDataString* commandItem = line->CreateString("command");
    const std::string command = commandItem ? commandItem->Get() : "";

    // The parameter table: the String items of "param".
    EffectParamTable params;
    if (IQCDBNode* param = line->GetNode("param")) {
        QLibCDBEnum* it = param->BeginData();
        while (IQCDBData* item = param->NextData(it))
            if (item->GetType() == QLIB_CDB_STRING)
                params[item->GetName()] = static_cast<IQCDBDataString*>(item)->Get();
        param->EndData(it);
    }
    if (command.empty()) return QLIB_S_OK;
    const auto& commands = Commands();
    auto rules =
        std::find_if(commands.begin(), commands.end(), [&](const CommandRules& c) { return command == c.command; });
    if (rules == commands.end()) return QLIB_S_OK;

    const EffectReportFn report = [this](const char* message) { ReportError("%s", message); };
    std::vector<std::string> defaulted;  // names whose default was filled in
    for (const ParamRule& rule : rules->params) {
        auto found = params.find(rule.name);
        if (found == params.end()) {
            if (rule.rule == Rule::Required) {
                ReportError("パラメータ%sが指定されていません", rule.name);
                return QLIB_E_FAIL;
            }
            if (rule.rule == Rule::Free) continue;
            found = params.emplace(rule.name, rule.fallback).first;
            defaulted.push_back(rule.name);
        }
        const std::string& value = found->second;
        if (rule.numeric && !IsEffectNumber(value.c_str()))
            ReportError("パラメータは、数値である必要があります(%s=%s)", command.c_str(), value.c_str());
        if (rule.list) {
            std::vector<std::string> items;
            if (ParseEffectValueList(report, value.c_str(), &items) < 0)
                ReportError("パラメータの書式が異常です(%s=%s)", command.c_str(), value.c_str());
            else if (items.size() > 3)
                ReportError("パラメータの書式が異常です。要素が多すぎます(%s=%s)", command.c_str(), value.c_str());
        }
    }
    auto text = [&](const char* name) -> const std::string& { return params[name]; };
    auto number = [&](const char* name) { return EffectNumber(text(name).c_str()); };

    // Sound files are named by page data (which saves carry): the name must stay inside
    // "se/".
    if ((command == "se" || command == "se_loop") && !IsConfinedDataName(text("file"))) {
        ReportError("効果音のファイル名が不正です(%s)", text("file").c_str());
        return QLIB_E_FAIL;
    }
    // An id names one entry under "effect/continual": an empty one would name them all.
    static const char* const kRegistering[] = {"stop", "continue", "se_loop", "se_auto_mute", "yugami"};
    if (std::any_of(std::begin(kRegistering), std::end(kRegistering), [&](const char* c) { return command == c; }) &&
        text("id").empty()) {
        ReportError("パラメータ%sが指定されていません", "id");
        return QLIB_E_FAIL;
    }
    if (checkOnly) return QLIB_S_OK;

    IQScPlayer* player = GetPlayer();
    // Registers a continual effect: a copy of the line with the defaults filled in.
    auto registerEntry = [&](const std::string& id) {
        if (!player) return;
        ref_ptr<IQCDBNode> entry = CopyOf(line);
        if (IQCDBNode* param = entry ? entry->GetNode("param") : nullptr)
            for (const std::string& name : defaulted) SetString(param, name.c_str(), text(name.c_str()).c_str());
        player->AddContinualEffect(id.c_str(), entry.Get());
    };

    if (command == "stop") {
        if (player) player->RemoveContinualEffect(text("id").c_str());
    } else if (command == "continue") {
        if (player) player->MarkContinualEffect(text("id").c_str());
    } else if (command == "se_stop") {
        const std::string& id = text("id");
        if (!id.empty()) {
            QLibScEffect* job = FindEffect(id.c_str());
            if (job && (job->GetCommand() == "se" || job->GetCommand() == "se_loop"))
                if (auto* sound = dynamic_cast<Effect_Se*>(job)) sound->SetStopFadeTime(number("fadeout"));
            if (player) player->RemoveContinualEffect(id.c_str());
        }
    } else if (command == "se") {
        if (!text("id").empty()) {
            registerEntry(text("id"));
        } else if (GetEffectiveSkipMode() < 3) {
            if (IQSeMng* se = QLibIfSingleton<IQSeMng>::Get(IQSeMng::IID)) {
                const std::string path = "se/" + text("file");
                int32_t handle = 0;
                if (se->PlayByName(path.c_str(), false, &handle) >= 0) se->SetHandleVolume(handle, number("vol"));
            }
        }
    } else if (command == "se_loop" || command == "se_auto_mute" || command == "yugami") {
        if (command == "yugami") {
            // The entry carries every value explicitly, in the line itself too.
            IQCDBNode* param = line->GetNode("param");
            for (const char* name : {"lx", "ly", "rad_rate", "spd_rate", "fadein_time", "fadeout_time"})
                SetString(param, name, text(name).c_str());
        }
        registerEntry(text("id"));
    } else if (command == "shake") {
        if (!text("id").empty()) {
            registerEntry(text("id"));
        } else {
            // A shake without id holds the page until it has run out.
            ref_ptr<QLibScEffect> job(new Effect_ShakeLayer);
            job->SetId(command.c_str(), Effects().owner.Get());
            job->Setup(line, page);
            if (QLibSprite* stage = GetStageSprite()) {
                stage->AddChild(job.Get(), 0);
                while (job->IsAttached() && HasCurrentApp()) WaitFrame();
            }
        }
    } else if (command == "st_move") {
        if (QLibStandMng* stands = GetStandMng())
            stands->AddMove(text("char").c_str(), text("pos").c_str(), text("time").c_str(), 2,
                            QLibStandMng::kPlainMove);
    } else if (command == "wait_st_move") {
        int32_t level = 5;
        if (text("skip") == "true") level = text("level") == "text" ? 1 : 2;
        if (QLibStandMng* stands = GetStandMng()) stands->SetWaitLevel(level);
    } else if (command == "st_fade") {
        if (QLibStandMng* stands = GetStandMng()) stands->SetMode(text("type").c_str());
    } else if (command == "s_fade") {
        EffectParamTable nested;
        if (ParseEffectParams(report, text("param").c_str(), &nested) < 0) {
            QLibErrorChannel().Printf("パラメータ解析エラー(%s :%s)", text("name").c_str(), text("param").c_str());
            return QLIB_E_FAIL;
        }
        SetString(page, "page_setting/scene_fade/type", text("type").c_str());
        SetLong(page, "page_setting/scene_fade/time", number("time"));
        const int32_t nonWait = text("nw") == "true" ? 1 : (text("wa") == "true" ? 0 : 1);
        SetLong(page, "page_setting/scene_fade/nonwait", nonWait);
        if (IQCDBNode* fadeParams = page ? page->GetNode("page_setting/scene_fade/param") : nullptr)
            for (const auto& [name, value] : nested)
                if (IQCDBDataString* item = fadeParams->CreateString(name.c_str())) item->Set(value.c_str());
    } else if (command == "wait") {
        // A negative time waits for nothing (compared unsigned it would be ~49 days).
        const uint32_t time = uint32_t(std::max(number("time"), 0));
        int32_t level = 5;
        if (text("skip") == "true") level = text("level") == "text" ? 1 : 2;
        WaitFrame();
        QLibTimeCounter clock;
        clock.Start(0, 0);
        while (uint32_t(clock.GetTime()) < time && HasCurrentApp()) {
            if (player && player->GetSkipMode() >= level) break;
            WaitFrame();
        }
    } else if (command == "m_fade") {
        SetLong(page, "page_setting/music_fade/fadein_time", number("fadein"));
        SetLong(page, "page_setting/music_fade/fadeout_time", number("fadeout"));
        SetLong(page, "page_setting/music_fade/volchange_time", number("voltime"));
    } else if (command == "voice_volume") {
        SetLong(page, "page_setting/voice_setting/volume", number("vol"));
    } else if (command == "hide") {
        SetLong(page, "page_setting/window/hide", 1);
    } else if (command == "macro") {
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
        const std::array<std::string, 9> args = SplitMacroArgs(text("param").c_str());
        player->CallMacro(nullptr, text("label").c_str(), args[0].c_str(), args[1].c_str(), args[2].c_str(),
                          args[3].c_str(), args[4].c_str(), args[5].c_str(), args[6].c_str(), args[7].c_str(),
                          args[8].c_str());
        // The player's trees are looked up again: the macro may have moved its pages.
        current = player->GetPageCDB();
        Replace(player->GetPrevPageCDB(), current);
        Replace(current, savedPage.Get());
        if (IQCDBNode* localNow = player->GetLocalCDB()) Replace(localNow->GetNode("macro_ref"), savedRef.Get());
    }
    return QLIB_S_OK;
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
    if (IQCDBNode* lines = page->GetNode("effect/line"))
        for (const ref_ptr<IQCDBNode>& line : LinesInOrder(lines)) ExecEffectLine(line.Get(), current, false);

    EffectState& state = Effects();
    if (IQCDBNode* entries = page->GetNode("effect/continual")) {
        for (const ref_ptr<IQCDBNode>& entry : ChildrenOf(entries)) {
            const std::string id = entry->GetName();
            IQCDBDataLong* lifetime = entry->CreateLong("sys/lifetime");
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
