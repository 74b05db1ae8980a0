// The "$" rows: placeholder versions until the executor lands. The parser splits the
// command word and comma-separated parameters without quoting rules, the effect
// parser takes the engine's tag parser, and every command is reported as unknown.
#include "scenario/sequence_executor.h"

#include "core/string_util.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"

QLIB_SC_SEQ_RESULT RunSequenceRow(QLibScenario& player, const std::string& cell, bool checkOnly) {
    SequenceCommand command;
    player.ParseSequenceCommand(cell.c_str(), command);
    if (IQCDBNode* page = player.GetPageCDB()) {
        page->RemoveNode("sequence");
        page->CreateString("sequence/command")->Set(command.name.c_str());
        IQCDBDataStringArray* params = page->CreateStringArray("sequence/param");
        for (size_t i = 0; i < command.params.size(); ++i) params->Set(command.params[i].c_str(), int32_t(i));
    }
    return player.ExecuteSequenceCommand(checkOnly);
}

HRESULT QLibScenario::ParseSequenceCommand(const char* text, SequenceCommand& out) {
    if (!text || text[0] != '$') return QLIB_E_FAIL;
    std::string row = text;
    size_t space = row.find(' ');
    out.name = row.substr(0, space);
    out.params.clear();
    if (space == std::string::npos) return QLIB_S_OK;
    std::string rest = QLibTrim(row.substr(space + 1));
    if (rest.empty()) return QLIB_S_OK;
    for (std::string& p : sctext::SplitComma(rest)) out.params.push_back(QLibTrim(p));
    return QLIB_S_OK;
}

HRESULT QLibScenario::ParseEffectCommand(const char* text, std::vector<NamedStringMap>& out) {
    for (NamedStringMap& m : ParseCommandString(text)) out.push_back(std::move(m));
    return QLIB_S_OK;
}

QLIB_SC_SEQ_RESULT QLibScenario::ExecuteSequenceCommand(bool) {
    IQCDBNode* page = GetPageCDB();
    IQCDBDataString* name = page ? GetCDBString(page, "sequence/command") : nullptr;
    ReportScriptError(this, "未知のコマンドです(%s)", name ? name->Get() : "");
    return QLIB_SC_SEQ_CONTINUE;
}
