// The "$" rows: parsing into the page tree, the command executor with its flow
// control and conditional blocks, variable arithmetic, tree items, comparisons,
// menus, the developer's jump block, macros, stand cloth and requests.
//
// Skips and block walks never leave their section: a walk that meets the end of the
// section (an empty line cell, the table's end, or a label row that closes the
// frame's section) stops there with the block's error.
#include "scenario/sequence_executor.h"

#include <cstring>

#include "core/sjis.h"
#include "core/string_util.h"
#include "scenario/flag_arith.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/sequence_command.h"
#include "scenario/tree_paths.h"

QLIB_SC_SEQ_RESULT RunSequenceRow(QLibScenario& player, const std::string& cell, bool checkOnly) {
    SequenceCommand command;
    player.ParseSequenceCommand(cell.c_str(), command);
    if (IQCDBNode* page = player.GetPageCDB()) {
        page->RemoveNode("sequence");
        page->CreateString(treepath::kSequenceCommand)->Set(command.name.c_str());
        IQCDBDataStringArray* params = page->CreateStringArray(treepath::kSequenceParam);
        for (size_t i = 0; i < command.params.size(); ++i) params->Set(command.params[i].c_str(), int32_t(i));
    }
    return player.ExecuteSequenceCommand(checkOnly);
}

HRESULT QLibScenario::ParseSequenceCommand(const char* text, SequenceCommand& out) {
    return ParseSequenceCommandText(text, out, [this](const char* message) { ReportScriptError(this, "%s", message); });
}

HRESULT QLibScenario::ParseEffectCommand(const char* text, std::vector<NamedStringMap>& out) {
    return ParseEffectCommandText(text, out, [this](const char* message) { ReportScriptError(this, "%s", message); });
}

namespace {

constexpr const char* kCmpFlag = "flags/%cmp_flag%";

// ASCII capitals folded to lower case; double-byte characters unchanged.
std::string FoldLower(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (sjis::IsLeadByte(c) && i + 1 < s.size()) {
            r.push_back(c);
            r.push_back(s[++i]);
        } else {
            r.push_back((c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c);
        }
    }
    return r;
}

enum class Cmd {
    Go,
    Gosub,
    Return,
    EventReturn,
    Exit,
    True,
    False,
    TrueBegin,
    TrueEnd,
    FalseBegin,
    FalseEnd,
    FSet,
    FRand,
    FAdd,
    FSub,
    FMul,
    FDiv,
    FMod,
    GetLocal,
    GetGlobal,
    GetTable,
    SetLocal,
    SetGlobal,
    SetTable,
    RequestEnable,
    RequestDisable,
    Request,
    RequestProc,
    Stand,
    StandReset,
    MenuBegin,
    MenuItem,
    MenuEnd,
    JumpBegin,
    JumpItem,
    JumpEnd,
    Macro,
};

struct CommandEntry {
    const char* name;
    Cmd cmd;
    int minParams;
    int maxParams;
    const char* defaults[2];  // of the first two optional parameters (the others: "")
};

// Names after case folding, parameter counts and defaults.
constexpr CommandEntry kCommands[] = {
    {"$go", Cmd::Go, 1, 1, {}},
    {"$gosub", Cmd::Gosub, 2, 2, {}},
    {"$return", Cmd::Return, 0, 0, {}},
    {"$event_return", Cmd::EventReturn, 0, 0, {}},
    {"$exit", Cmd::Exit, 0, 1, {}},
    {"$true", Cmd::True, 0, 0, {}},
    {"$false", Cmd::False, 0, 0, {}},
    {"$true_begin", Cmd::TrueBegin, 0, 0, {}},
    {"$true_end", Cmd::TrueEnd, 0, 0, {}},
    {"$false_begin", Cmd::FalseBegin, 0, 0, {}},
    {"$false_end", Cmd::FalseEnd, 0, 0, {}},
    {"$fset", Cmd::FSet, 2, 2, {}},
    {"$frand", Cmd::FRand, 2, 2, {}},
    {"$fadd", Cmd::FAdd, 2, 2, {}},
    {"$fsub", Cmd::FSub, 2, 2, {}},
    {"$fmul", Cmd::FMul, 2, 2, {}},
    {"$fdiv", Cmd::FDiv, 2, 2, {}},
    {"$fmod", Cmd::FMod, 2, 2, {}},
    {"$fcdb_get_local", Cmd::GetLocal, 2, 2, {}},
    {"$fcdb_get_global", Cmd::GetGlobal, 2, 2, {}},
    {"$fcdb_get_table", Cmd::GetTable, 2, 2, {}},
    {"$fcdb_set_local", Cmd::SetLocal, 2, 2, {}},
    {"$fcdb_set_global", Cmd::SetGlobal, 2, 2, {}},
    {"$fcdb_set_table", Cmd::SetTable, 2, 2, {}},
    {"$request_enable", Cmd::RequestEnable, 0, 0, {}},
    {"$request_disable", Cmd::RequestDisable, 0, 0, {}},
    {"$request", Cmd::Request, 1, 2, {}},
    {"$request_proc", Cmd::RequestProc, 0, 0, {}},
    {"$stand", Cmd::Stand, 1, 2, {"default"}},
    {"$stand_reset", Cmd::StandReset, 0, 0, {}},
    {"$menu_begin", Cmd::MenuBegin, 0, 2, {}},
    {"$menu_item", Cmd::MenuItem, 3, 4, {"1"}},
    {"$menu_end", Cmd::MenuEnd, 0, 0, {}},
    {"$jump_begin", Cmd::JumpBegin, 0, 0, {}},
    {"$jump_item", Cmd::JumpItem, 3, 3, {}},
    {"$jump_end", Cmd::JumpEnd, 0, 0, {}},
    {"$macro", Cmd::Macro, 2, 11, {}},
};

const CommandEntry* FindCommand(const std::string& folded) {
    for (const CommandEntry& entry : kCommands)
        if (folded == entry.name) return &entry;
    return nullptr;
}

QLIB_SC_SEQ_RESULT ToSeqResult(HRESULT r) {
    if (r == QLIB_SC_SEQ_CONTINUE) return QLIB_SC_SEQ_CONTINUE;
    if (r == QLIB_SC_SEQ_EXIT) return QLIB_SC_SEQ_EXIT;
    return QLIB_SC_SEQ_ERROR;
}

// The executor's working state for one row. It lives inside the member function, so
// it reaches the player's frame stack and block stack through references.
class SequenceExecution {
public:
    SequenceExecution(QLibScenario& player, std::list<uint32_t>& scopes, bool checkOnly)
        : m_player(player), m_scopes(scopes), m_checkOnly(checkOnly) {}

    QLIB_SC_SEQ_RESULT Run();

private:
    using ExecFrame = QLibScenario::ExecFrame;

    const char* Param(size_t i) const { return i < m_params.size() ? m_params[i].c_str() : ""; }
    bool IsLineTop();
    // Whether row r of the current frame lies outside its section.
    bool RowEndsSection(int32_t row);
    std::string Cell(int32_t column, int32_t row);
    int32_t Flag();
    void SetFlag(int32_t value);
    bool CheckVariableName(const char* name);

    QLIB_SC_SEQ_RESULT PassOn();
    QLIB_SC_SEQ_RESULT Execute(const CommandEntry& entry);
    QLIB_SC_SEQ_RESULT SkipLine(const char* stopRow);
    QLIB_SC_SEQ_RESULT SkipBlock(bool trueBlock);
    QLIB_SC_SEQ_RESULT EndBlock(const char* name);
    QLIB_SC_SEQ_RESULT Arithmetic(FlagOp op);
    QLIB_SC_SEQ_RESULT Random();
    QLIB_SC_SEQ_RESULT GetItem(IQCDBNode* tree);
    QLIB_SC_SEQ_RESULT SetItem(IQCDBNode* tree);
    QLIB_SC_SEQ_RESULT Compare();
    QLIB_SC_SEQ_RESULT Stand();
    QLIB_SC_SEQ_RESULT Macro();
    QLIB_SC_SEQ_RESULT Menu();
    QLIB_SC_SEQ_RESULT Jump();
    // Check mode of a menu or jump block: walks the rows after the begin row without
    // moving the cursor (the reports name each row's position).
    QLIB_SC_SEQ_RESULT CheckBlock(bool menu);
    // Normal mode: advances onto the next row of the block and parses it. False (after
    // the same-line message) when the block leaves the line or the section.
    bool NextBlockRow(const char* sameLineMessage, SequenceCommand& row, std::string& folded);
    // A label looked up as a go would: the current big label's small label first.
    const QLibScenario::LabelInfo* FindGoLabel(const std::string& name);

    QLibScenario& m_player;
    std::list<uint32_t>& m_scopes;
    const bool m_checkOnly;
    IQCDBNode* m_page = nullptr;
    std::string m_name;    // as written
    std::string m_folded;  // ASCII lower case
    std::vector<std::string> m_params;
    size_t m_given = 0;  // parameters written in the row (before defaults)
};

}  // namespace

QLIB_SC_SEQ_RESULT QLibScenario::ExecuteSequenceCommand(bool checkOnly) {
    SequenceExecution execution(*this, m_scopes, checkOnly);
    return execution.Run();
}

QLIB_SC_SEQ_RESULT SequenceExecution::Run() {
    m_page = m_player.GetPageCDB();
    if (m_page) {
        if (IQCDBDataString* name = GetCDBString(m_page, treepath::kSequenceCommand)) m_name = name->Get();
        IQCDBData* params = m_page->GetData(treepath::kSequenceParam);
        if (params && params->GetType() == QLIB_CDB_STRING_ARRAY) {
            auto* array = static_cast<IQCDBDataStringArray*>(params);
            for (int32_t i = 0; i < array->GetCount(); ++i) m_params.emplace_back(array->Get(i));
        }
    }
    m_folded = FoldLower(m_name);

    const CommandEntry* entry = FindCommand(m_folded);
    if (!entry) {
        if (m_name == "$cmp" || m_name == "$and_cmp" || m_name == "$or_cmp") return Compare();
        return PassOn();
    }
    const int count = int(m_params.size());
    if (count > entry->maxParams) {
        ReportScriptError(&m_player, "%s:パラメータの数が多すぎます(%d/%d)", m_folded.c_str(), count, entry->maxParams);
        return QLIB_SC_SEQ_ERROR;
    }
    if (count < entry->minParams) {
        ReportScriptError(&m_player, "%s:パラメータの数が不足しています", m_folded.c_str());
        return QLIB_SC_SEQ_ERROR;
    }
    m_given = m_params.size();
    for (int i = count; i < entry->maxParams; ++i) {
        int optional = i - entry->minParams;
        const char* fallback = optional < 2 ? entry->defaults[optional] : nullptr;
        m_params.emplace_back(fallback ? fallback : "");
    }
    return Execute(*entry);
}

QLIB_SC_SEQ_RESULT SequenceExecution::PassOn() {
    IQScDirector* director = m_page ? m_player.GetDirector() : nullptr;  // the director reads the page
    if (!m_checkOnly) return director ? ToSeqResult(director->ExecSequence(m_page, false)) : QLIB_SC_SEQ_CONTINUE;
    if (!director || director->ExecSequence(m_page, true) == 0)
        ReportScriptError(&m_player, "未定義のシーケンスコマンドかも知れません:%s", m_name.c_str());
    return QLIB_SC_SEQ_CONTINUE;
}

bool SequenceExecution::IsLineTop() {
    return !QLibScenario::IsContinuationCell(m_player.GetCurrentCell(QLibScenario::COL_LINE));
}

std::string SequenceExecution::Cell(int32_t column, int32_t row) {
    ExecFrame* frame = m_player.GetCurrentFrame();
    if (!frame || !frame->file) return {};
    return QLibScenario::GetCell(*frame->file, column, row);
}

bool SequenceExecution::RowEndsSection(int32_t row) {
    ExecFrame* frame = m_player.GetCurrentFrame();
    if (!frame || !frame->file || !frame->file->table) return true;
    if (row < 0 || row >= frame->file->table->GetRowCount()) return true;
    if (Cell(QLibScenario::COL_LINE, row).empty()) return true;
    // The same section rule as the row advance of the run loop.
    std::string seq = Cell(QLibScenario::COL_SEQ, row);
    char first = seq.empty() ? '\0' : seq[0];
    int32_t type = frame->label.type;
    bool bigSection = type == QLibScenario::LABEL_BIG || type == QLibScenario::LABEL_SMALL;
    bool subSection = type == QLibScenario::LABEL_SUB || type == QLibScenario::LABEL_SUB_SMALL;
    return (bigSection && first == '&') || (subSection && (first == '&' || first == '@'));
}

int32_t SequenceExecution::Flag() {
    IQCDBNode* local = m_player.GetLocalCDB();
    IQCDBDataLong* flag = local ? GetCDBLong(local, kCmpFlag) : nullptr;
    return flag ? flag->Get() : 0;
}

void SequenceExecution::SetFlag(int32_t value) {
    if (IQCDBNode* local = m_player.GetLocalCDB())
        if (IQCDBDataLong* flag = local->CreateLong(kCmpFlag)) flag->Set(value);
}

bool SequenceExecution::CheckVariableName(const char* name) {
    if (keyName::IsValid(name)) return true;
    ReportScriptError(&m_player, "変数名に区切り文字は使えません(%s)", name);
    return false;
}

QLIB_SC_SEQ_RESULT SequenceExecution::Execute(const CommandEntry& entry) {
    QLibScenario& p = m_player;
    switch (entry.cmd) {
        case Cmd::Go: p.EnterLabel(Param(0), m_checkOnly); return QLIB_SC_SEQ_CONTINUE;
        case Cmd::Gosub: p.EnterGosub(Param(0), Param(1), m_checkOnly); return QLIB_SC_SEQ_CONTINUE;
        case Cmd::Return:
            if (!m_checkOnly) p.LeaveGosub(false);
            return QLIB_SC_SEQ_CONTINUE;
        case Cmd::EventReturn:
            if (!m_checkOnly && p.GetVariable("%memory%") != 0) p.LeaveGosub(false);
            return QLIB_SC_SEQ_CONTINUE;
        case Cmd::Exit:
            if (!m_checkOnly) p.ExitRun(Param(0)[0] != '\0' ? Param(0) : nullptr, false);
            return QLIB_SC_SEQ_CONTINUE;
        case Cmd::True:
            if (m_checkOnly || Flag() != 0) return QLIB_SC_SEQ_CONTINUE;
            return SkipLine("$false");
        case Cmd::False:
            if (m_checkOnly || Flag() == 0) return QLIB_SC_SEQ_CONTINUE;
            return SkipLine("$true");
        case Cmd::TrueBegin:
            if (m_checkOnly) return QLIB_SC_SEQ_CONTINUE;
            if (Flag() != 0) {
                m_scopes.push_back(1);
                return QLIB_SC_SEQ_CONTINUE;
            }
            return SkipBlock(true);
        case Cmd::FalseBegin:
            if (m_checkOnly) return QLIB_SC_SEQ_CONTINUE;
            if (Flag() == 0) {
                m_scopes.push_back(0);
                return QLIB_SC_SEQ_CONTINUE;
            }
            return SkipBlock(false);
        case Cmd::TrueEnd: return m_checkOnly ? QLIB_SC_SEQ_CONTINUE : EndBlock("$true_end");
        case Cmd::FalseEnd: return m_checkOnly ? QLIB_SC_SEQ_CONTINUE : EndBlock("$false_end");
        case Cmd::FSet: return Arithmetic(FlagOp::Set);
        case Cmd::FRand: return Random();
        case Cmd::FAdd: return Arithmetic(FlagOp::Add);
        case Cmd::FSub: return Arithmetic(FlagOp::Sub);
        case Cmd::FMul: return Arithmetic(FlagOp::Mul);
        case Cmd::FDiv: return Arithmetic(FlagOp::Div);
        case Cmd::FMod: return Arithmetic(FlagOp::Mod);
        case Cmd::GetLocal: return GetItem(p.GetLocalCDB());
        case Cmd::GetGlobal: return GetItem(p.GetGlobalCDB());
        case Cmd::GetTable: return GetItem(p.GetTableCDB());
        case Cmd::SetLocal: return SetItem(p.GetLocalCDB());
        case Cmd::SetGlobal: return SetItem(p.GetGlobalCDB());
        case Cmd::SetTable: return SetItem(p.GetTableCDB());
        case Cmd::RequestEnable:
            if (!m_checkOnly) p.EnableRequests(true);
            return QLIB_SC_SEQ_CONTINUE;
        case Cmd::RequestDisable:
            if (!m_checkOnly) p.EnableRequests(false);
            return QLIB_SC_SEQ_CONTINUE;
        case Cmd::Request:
            if (!m_checkOnly) p.PostRequest(Param(0), Param(1));
            return QLIB_SC_SEQ_CONTINUE;
        case Cmd::RequestProc:
            if (m_checkOnly) return QLIB_SC_SEQ_CONTINUE;
            p.Checkpoint("");
            return p.DispatchRequest();
        case Cmd::Stand: return Stand();
        case Cmd::StandReset:
            if (!m_checkOnly && m_page) m_page->RemoveNode("cloth_info");
            return QLIB_SC_SEQ_CONTINUE;
        case Cmd::MenuBegin: return Menu();
        case Cmd::JumpBegin: return Jump();
        case Cmd::MenuItem:
        case Cmd::JumpItem:
            if (m_checkOnly) p.EnterLabel(Param(2), true);
            return QLIB_SC_SEQ_CONTINUE;
        case Cmd::MenuEnd:
        case Cmd::JumpEnd: return QLIB_SC_SEQ_CONTINUE;
        case Cmd::Macro: return Macro();
    }
    return QLIB_SC_SEQ_CONTINUE;
}

// ---------------------------------------------------------------------------------
// Conditional rows and blocks

QLIB_SC_SEQ_RESULT SequenceExecution::SkipLine(const char* stopRow) {
    ExecFrame* frame = m_player.GetCurrentFrame();
    if (!frame || !frame->file) return QLIB_SC_SEQ_CONTINUE;
    for (;;) {
        int32_t next = frame->row + 1;
        if (RowEndsSection(next)) break;
        if (!QLibScenario::IsContinuationCell(Cell(QLibScenario::COL_LINE, next))) break;
        if (Cell(QLibScenario::COL_SEQ, next) == stopRow) break;
        m_player.AdvanceRow();  // stays in the section: the next row belongs to it
    }
    m_player.AdvanceRow();  // onto the line top or the stop row (or out of the section)
    return QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT SequenceExecution::SkipBlock(bool trueBlock) {
    const char* message = trueBlock ? "$true_begin:スコープ対応が異常です" : "$false_begin:スコープ対応が異常です";
    const char* closing = trueBlock ? "$true_end" : "$false_end";
    ExecFrame* frame = m_player.GetCurrentFrame();
    if (!frame || !frame->file) return QLIB_SC_SEQ_CONTINUE;
    int depth = 1;
    for (;;) {
        if (RowEndsSection(frame->row + 1)) {
            // The block is not closed within its section: the skip ends with the
            // section (its rows are never run).
            ReportScriptError(&m_player, "%s", message);
            m_player.AdvanceRow();
            return QLIB_SC_SEQ_ERROR;
        }
        m_player.AdvanceRow();
        if (!QLibScenario::IsContinuationCell(Cell(QLibScenario::COL_LINE, frame->row))) {
            ReportScriptError(&m_player, "%s", message);
            if (!trueBlock) return QLIB_SC_SEQ_ERROR;
            continue;
        }
        std::string seq = Cell(QLibScenario::COL_SEQ, frame->row);
        if (seq == "$true_begin" || seq == "$false_begin") {
            ++depth;
        } else if (seq == "$true_end" || seq == "$false_end") {
            --depth;
            if (depth == 0 && seq == closing) {
                m_player.AdvanceRow();
                return QLIB_SC_SEQ_CONTINUE;
            }
            if (depth < 0) {
                ReportScriptError(&m_player, "%s", message);
                if (!trueBlock) return QLIB_SC_SEQ_ERROR;
            }
        }
    }
}

QLIB_SC_SEQ_RESULT SequenceExecution::EndBlock(const char* name) {
    if (m_scopes.empty()) {
        ReportScriptError(&m_player, "%s:スコープ対応が異常です", name);
        return QLIB_SC_SEQ_ERROR;
    }
    SetFlag(int32_t(m_scopes.back()));
    m_scopes.pop_back();
    return QLIB_SC_SEQ_CONTINUE;
}

// ---------------------------------------------------------------------------------
// Variables, tree items and comparisons

QLIB_SC_SEQ_RESULT SequenceExecution::Arithmetic(FlagOp op) {
    if (m_checkOnly) return QLIB_SC_SEQ_CONTINUE;
    const char* name = Param(0);
    if (!CheckVariableName(name)) return QLIB_SC_SEQ_ERROR;
    int32_t result = 0;
    if (op == FlagOp::Set) {
        result = m_player.EvalOperand(Param(1));
    } else {
        int32_t a = m_player.GetVariable(name);
        int32_t b = m_player.GetValue(Param(1));
        if (!ApplyFlagOp(op, a, b, &result)) {
            ReportScriptError(&m_player, "%s:計算できません(%d,%d)", m_folded.c_str(), a, b);
            return QLIB_SC_SEQ_ERROR;
        }
    }
    m_player.SetVariable(name, result);
    return QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT SequenceExecution::Random() {
    if (m_checkOnly) return QLIB_SC_SEQ_CONTINUE;
    if (!CheckVariableName(Param(0))) return QLIB_SC_SEQ_ERROR;
    int32_t n = sctext::ParseDecimal(Param(1));
    m_player.SetVariable(Param(0), RandomBelow(ScenarioRandom(), n));
    return QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT SequenceExecution::GetItem(IQCDBNode* tree) {
    if (m_checkOnly || !tree) return QLIB_SC_SEQ_CONTINUE;
    if (!CheckVariableName(Param(0))) return QLIB_SC_SEQ_ERROR;
    if (IQCDBDataLong* item = GetCDBLong(tree, Param(1))) m_player.SetVariable(Param(0), item->Get());
    return QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT SequenceExecution::SetItem(IQCDBNode* tree) {
    if (m_checkOnly || !tree) return QLIB_SC_SEQ_CONTINUE;
    if (IQCDBDataLong* item = GetCDBLong(tree, Param(0))) item->Set(m_player.EvalOperand(Param(1)));
    return QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT SequenceExecution::Compare() {
    if (m_params.size() != 3) {
        ReportScriptError(&m_player, "%s", "$cmp:パラメータが異常です");
        return QLIB_SC_SEQ_ERROR;
    }
    int32_t a = m_player.EvalOperand(Param(0));
    int32_t b = m_player.EvalOperand(Param(2));
    bool holds = false;
    if (!EvalComparison(m_params[1], a, b, &holds)) {
        ReportScriptError(&m_player, "%s", "$cmp:演算子が異常です");
        return QLIB_SC_SEQ_ERROR;
    }
    if (m_checkOnly) return QLIB_SC_SEQ_CONTINUE;
    bool flag = Flag() != 0;
    if (m_name == "$and_cmp")
        holds = flag && holds;
    else if (m_name == "$or_cmp")
        holds = flag || holds;
    SetFlag(holds ? 1 : 0);
    return QLIB_SC_SEQ_CONTINUE;
}

// ---------------------------------------------------------------------------------
// Stands and macros

QLIB_SC_SEQ_RESULT SequenceExecution::Stand() {
    if (m_checkOnly || !m_page) return QLIB_SC_SEQ_CONTINUE;
    // The character id names a node of the page: a separator would reach other items.
    if (Param(0)[0] == '\0' || !keyName::IsValid(Param(0))) {
        ReportScriptError(&m_player, "$stand:キャラクター名が異常です(%s)", Param(0));
        return QLIB_SC_SEQ_ERROR;
    }
    m_page->CreateString(QLibFormatString("cloth_info/%s", Param(0)).c_str())->Set(Param(1));
    return QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT SequenceExecution::Macro() {
    if (!m_checkOnly) {
        if (IQCDBNode* local = m_player.GetLocalCDB())
            for (int n = 1; n <= 9; ++n)
                local->CreateString(QLibFormatString("define/arg%d", n).c_str())->Set(Param(size_t(n + 1)));
    }
    m_player.EnterGosub(Param(0), Param(1), m_checkOnly);
    return QLIB_SC_SEQ_CONTINUE;
}

// ---------------------------------------------------------------------------------
// Menus and the developer's jump block

const QLibScenario::LabelInfo* SequenceExecution::FindGoLabel(const std::string& name) {
    if (ExecFrame* frame = m_player.GetCurrentFrame())
        if (const auto* local = m_player.FindLabel(frame->label.bigLabel + "." + name)) return local;
    return m_player.FindLabel(name);
}

bool SequenceExecution::NextBlockRow(const char* sameLineMessage, SequenceCommand& row, std::string& folded) {
    ExecFrame* frame = m_player.GetCurrentFrame();
    if (!frame || !frame->file || RowEndsSection(frame->row + 1)) {
        ReportScriptError(&m_player, "%s", sameLineMessage);
        return false;
    }
    m_player.AdvanceRow();
    if (!QLibScenario::IsContinuationCell(Cell(QLibScenario::COL_LINE, frame->row))) {
        ReportScriptError(&m_player, "%s", sameLineMessage);
        return false;
    }
    row = SequenceCommand();
    std::string seq = Cell(QLibScenario::COL_SEQ, frame->row);
    if (!seq.empty() && seq[0] == '$') m_player.ParseSequenceCommand(seq.c_str(), row);
    folded = FoldLower(row.name);
    return true;
}

QLIB_SC_SEQ_RESULT SequenceExecution::CheckBlock(bool menu) {
    const char* sameLine =
        menu ? "$menu_begin:同一の行番号である必要があります" : "$jump_begin:同一の行番号である必要があります";
    const char* itemName = menu ? "$menu_item" : "$jump_item";
    const char* endName = menu ? "$menu_end" : "$jump_end";
    const char* badLabel = menu ? "$menu_item:飛び先ラベルに問題あり" : "$jump_item:飛び先ラベルに問題あり";
    const char* unusable = menu ? "$menu_begin...$menu_end 使用できないコマンドが存在します(%s)"
                                : "$jump_begin...$jump_end 使用できないコマンドが存在します(%s)";
    ExecFrame* frame = m_player.GetCurrentFrame();
    if (!frame || !frame->file) return QLIB_SC_SEQ_CONTINUE;
    const int32_t beginRow = frame->row;
    QLIB_SC_SEQ_RESULT result = QLIB_SC_SEQ_CONTINUE;
    for (int32_t r = beginRow + 1;; ++r) {
        if (RowEndsSection(r)) {
            // No end row within the section: reported with the row that ends it.
            frame->row = r;
            ReportScriptError(&m_player, unusable, Cell(QLibScenario::COL_SEQ, r).c_str());
            result = QLIB_SC_SEQ_ERROR;
            break;
        }
        frame->row = r;  // reports name the row being checked
        if (!QLibScenario::IsContinuationCell(Cell(QLibScenario::COL_LINE, r)))
            ReportScriptError(&m_player, "%s", sameLine);
        std::string seq = Cell(QLibScenario::COL_SEQ, r);
        SequenceCommand row;
        if (!seq.empty() && seq[0] == '$') m_player.ParseSequenceCommand(seq.c_str(), row);
        std::string folded = FoldLower(row.name);
        if (folded == endName) break;
        if (folded == itemName) {
            if (row.params.size() < 3 || QLibFailed(m_player.EnterLabel(row.params[2].c_str(), true)))
                ReportScriptError(&m_player, "%s", badLabel);
            continue;
        }
        ReportScriptError(&m_player, unusable, row.name.empty() ? seq.c_str() : row.name.c_str());
    }
    frame->row = beginRow;
    return result;
}

QLIB_SC_SEQ_RESULT SequenceExecution::Menu() {
    if (!IsLineTop()) ReportScriptError(&m_player, "%s:このコマンドはライントップである必要があります", m_name.c_str());
    if (m_checkOnly) return CheckBlock(true);

    const std::string title = Param(0);
    const std::string option = FoldLower(Param(1));
    const int32_t memory = m_player.GetVariable("%memory%");
    bool shown = true;
    if (option == "mem_only" || option == "mem_only2")
        shown = memory != 0;
    else if (option == "mem_no")
        shown = memory == 0;

    QLibScenario::StepFrame();
    m_player.Checkpoint("autosave");
    // A save that could not be written is the player's to tell; the menu comes all the same.
    m_player.AutoSaveIfChanged();

    ref_ptr<IQCDBNode> menu = CreateCDBNode();
    if (!menu) return QLIB_SC_SEQ_ERROR;
    if (m_given >= 1) menu->CreateString(treepath::kMenuInfoTitle)->Set(title.c_str());
    if (m_given >= 2) menu->CreateString("menu_info/param")->Set(Param(1));
    IQCDBDataLongArray* order = menu->CreateLongArray(treepath::kMenuInfoOrder);
    IQCDBNode* global = m_player.GetGlobalCDB();
    int32_t count = 0;

    SequenceCommand row;
    std::string folded;
    for (;;) {
        if (!NextBlockRow("$menu_begin:同一の行番号である必要があります", row, folded)) return QLIB_SC_SEQ_ERROR;
        if (folded == "$menu_end") break;
        if (folded == "$menu_item") {
            if (row.params.size() != 3 && row.params.size() != 4) {
                ReportScriptError(&m_player, "%s", "$menu_item:パラメータが異常です");
                continue;
            }
            int32_t id = sctext::ParseDecimal(row.params[0].c_str());
            bool read = false;
            if (const auto* label = FindGoLabel(row.params[2]))
                read = global && keyName::IsValid(label->fullName) &&
                       GetCDBLong(global, ("labels/" + label->fullName).c_str()) != nullptr;
            if (memory == 2 && !read) continue;
            IQCDBNode* item = menu->GetNode(QLibFormatString("menu_item/%d", id).c_str());
            item->CreateString("text")->Set(row.params[1].c_str());
            item->CreateString("jump")->Set(row.params[2].c_str());
            item->CreateLong("jumpflag")->Set(read ? 1 : 0);
            int32_t show = 1;
            if (row.params.size() == 4) show = m_player.EvalOperand(row.params[3].c_str()) != 0 ? 1 : 0;
            item->CreateLong("show")->Set(show);
            order->Set(id, count++);
        } else if (folded == "$menu_disable") {
            if (row.params.size() == 1) {
                int32_t id = sctext::ParseDecimal(row.params[0].c_str());
                menu->CreateLong(QLibFormatString("menu_item/%d/show", id).c_str())->Set(2);
            }
        }
    }

    auto jumpOf = [&](int32_t id) {
        IQCDBDataString* jump = GetCDBString(menu.Get(), QLibFormatString("menu_item/%d/jump", id).c_str());
        return std::string(jump ? jump->Get() : "");
    };
    IQCDBNode* local = m_player.GetLocalCDB();

    if (shown) {
        if (count == 0) {
            m_player.ExitRun(nullptr, false);
            return QLIB_SC_SEQ_CONTINUE;
        }
        m_player.ShowMenuPage();
        // Without a director nobody can choose: the result is missing.
        if (IQScDirector* director = m_player.GetDirector()) {
            QLIB_SC_SEQ_RESULT result = director->ShowMenu(menu.Get());
            if (result != QLIB_SC_SEQ_CONTINUE) return result;
        }
        IQCDBDataLong* chosen = GetCDBLong(menu.Get(), treepath::kResultId);
        if (!chosen) {
            ReportScriptError(&m_player, "%s", "$menu_end:メニューからの戻り値が異常です(1)");
            return QLIB_SC_SEQ_ERROR;
        }
        int32_t id = chosen->Get();
        if (option == "mem_only" && memory != 0) {
            if (local) local->CreateLong("system/menu/memory/pre_select")->Set(id);
            return QLIB_SC_SEQ_CONTINUE;
        }
        std::string label = jumpOf(id);
        if (label.empty()) {
            ReportScriptError(&m_player, "%s", "$menu_end:メニューからの戻り値が異常です(0)");
            return QLIB_SC_SEQ_ERROR;
        }
        m_player.EnterLabel(label.c_str(), false);
        return QLIB_SC_SEQ_CONTINUE;
    }

    if (option == "mem_no" && memory != 0) {
        IQCDBDataLong* recorded = local ? GetCDBLong(local, "system/menu/memory/pre_select") : nullptr;
        int32_t id = recorded ? recorded->Get() : 0;
        std::string label = jumpOf(id);
        if (label.empty()) {
            ReportScriptError(&m_player, "$menu_end(MEM_NO):選択IDに対応するラベルが異常です(ID=%d)", id);
            return QLIB_SC_SEQ_ERROR;
        }
        m_player.EnterLabel(label.c_str(), false);
    }
    return QLIB_SC_SEQ_CONTINUE;
}

QLIB_SC_SEQ_RESULT SequenceExecution::Jump() {
    if (!IsLineTop()) ReportScriptError(&m_player, "%s:このコマンドはライントップである必要があります", m_name.c_str());
    if (m_checkOnly) return CheckBlock(false);

    QLibScenario::StepFrame();
    m_player.Checkpoint("");

    std::vector<std::pair<int32_t, std::string>> items;
    SequenceCommand row;
    std::string folded;
    for (;;) {
        if (!NextBlockRow("$jump_begin:同一の行番号である必要があります", row, folded)) return QLIB_SC_SEQ_ERROR;
        if (folded == "$jump_end") break;
        if (folded == "$jump_item") {
            if (row.params.size() != 3) {
                ReportScriptError(&m_player, "%s", "$jump_item:パラメータが異常です");
                continue;
            }
            items.emplace_back(sctext::ParseDecimal(row.params[0].c_str()), row.params[2]);
        }
    }

    if (m_player.IsVariableDefined("%debug%") && m_player.GetVariable("%debug%") == 1) return QLIB_SC_SEQ_CONTINUE;
    const int32_t wanted = m_player.GetVariable("%jump%");
    for (const auto& [id, label] : items) {
        if (id == wanted && !label.empty()) {
            m_player.EnterLabel(label.c_str(), false);
            return QLIB_SC_SEQ_CONTINUE;
        }
    }
    m_player.AdvanceRow();  // past "$jump_end"
    return QLIB_SC_SEQ_CONTINUE;
}
