// Variables and flags: Long items "flags/%s" of the local and the global tree.
#include <cstring>

#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "storage/cdb_access.h"

namespace {

// Yields null for a missing tree, a null name or a name keyName::IsValid refuses, so callers may
// pass the trees unchecked and treat null as "not defined".
IQCDBDataLong* FindFlag(IQCDBNode* tree, const char* name) {
    if (!tree || !name || !keyName::IsValid(name)) return nullptr;
    return GetCDBLong(tree, (std::string("flags/") + name).c_str());
}

IQCDBDataLong* CreateFlag(IQCDBNode* tree, const char* name) {
    if (!tree || !name || !keyName::IsValid(name)) return nullptr;
    return tree->CreateLong((std::string("flags/") + name).c_str());
}

// Calls fn for every Long item directly under node (none when node is null).
template <class Fn>
void ForEachLongItem(IQCDBNode* node, Fn fn) {
    if (!node) return;
    QLibCDBEnum* e = node->BeginData();
    while (IQCDBData* item = node->NextData(e))
        if (item->GetType() == QLIB_CDB_LONG) fn(item);
    node->EndData(e);
}

}  // namespace

// Copies the start values kept in m_localInit over m_local. Fails until InitLocalVariables has
// made m_localInit; m_local itself is created here on demand.
HRESULT QLibScenario::ResetLocalVariables() {
    if (!m_local) m_local = CreateCDBNode();
    if (!m_local || !m_localInit) return QLIB_E_FAIL;
    return m_local->CopyFrom(m_localInit.Get());
}

// With overwrite false an existing variable keeps its value, but a local's start value is replaced
// either way. If a local holds 5 and is defined again with 3 and overwrite false, m_local stays at
// 5 while m_localInit gets 3, the value the next reset copies back. A refused name is reported and
// still returns true.
bool QLibScenario::DefineVariable(const char* name, bool local, int32_t value, bool overwrite) {
    if (!name || !keyName::IsValid(name)) {
        ReportScriptError(this, "変数名に区切り文字は使えません(%s)", name ? name : "");
        return true;
    }
    IQCDBNode* tree = local ? m_local.Get() : m_global.Get();
    if (IQCDBDataLong* found = FindFlag(tree, name)) {
        if (overwrite) found->Set(value);
    } else if (IQCDBDataLong* created = CreateFlag(tree, name)) {
        created->Set(value);
    }
    if (local)
        if (IQCDBDataLong* init = CreateFlag(m_localInit.Get(), name)) init->Set(value);
    return true;
}

bool QLibScenario::IsVariableDefined(const char* name) {
    return FindFlag(m_local.Get(), name) || FindFlag(m_global.Get(), name);
}

namespace {
// A leading '$' only sets the search order and stays part of the name: "$x" is sought as
// "flags/$x" in the global tree, then in the local one. Other names try the local tree first, so a
// local hides a global of the same name.
IQCDBDataLong* LookupVariable(IQCDBNode* local, IQCDBNode* global, const char* name) {
    bool globalFirst = name && name[0] == '$';
    IQCDBDataLong* v = FindFlag(globalFirst ? global : local, name);
    if (!v) v = FindFlag(globalFirst ? local : global, name);
    return v;
}
}  // namespace

int32_t QLibScenario::GetVariable(const char* name) {
    if (IQCDBDataLong* v = LookupVariable(m_local.Get(), m_global.Get(), name)) return v->Get();
    ReportScriptError(this, "定義されていない変数が参照されました(%s)", name ? name : "");
    return 0;
}

// Sets existing variables only; an undefined name is logged and nothing is created.
void QLibScenario::SetVariable(const char* name, int32_t value) {
    if (IQCDBDataLong* v = LookupVariable(m_local.Get(), m_global.Get(), name)) {
        v->Set(value);
        return;
    }
    LogError(this, "定義されていない変数が参照されました(%s)", name ? name : "");
}

// A defined variable wins over a number: "10" reads the variable "10" if there is one, otherwise
// it is parsed as 10. An undefined name goes to the parser without a report.
int32_t QLibScenario::GetValue(const char* text) {
    if (IsVariableDefined(text)) return GetVariable(text);
    return sctext::ParseDecimal(text ? text : "");
}

// Here the first character decides, so "10" is a number even if a variable has that name. Anything
// else, null included, goes to GetVariable, which reports an undefined name and gives 0.
int32_t QLibScenario::EvalOperand(const char* text) {
    char c = text ? text[0] : '\0';
    if (c == '-' || c == '+' || (c >= '0' && c <= '9')) return sctext::ParseDecimal(text);
    return GetVariable(text);
}

// The order matters: defaults come first, then the initial configuration over them, then the
// global save data, and the table's variables last.
HRESULT QLibScenario::InitGlobalVariables() {
    m_global = CreateCDBNode();
    if (!m_global) return QLIB_E_FAIL;
    DefineVariable("%memory%", false, 0, true);
    if (m_system) m_global->GetNode("app")->CopyFrom(m_system->GetNode("app"));
    BuildDefaultConfig();
    if (m_initialConfig) GetConfigCDB()->CopyFrom(m_initialConfig.Get());
    if (m_system && ReadOrCreateCDBLong(m_system.Get(), "global_savedata/init") == 0 && QLibSucceeded(LoadGlobalData()))
        FillMissingSettings();
    // Overwrite is false so that a variable already in m_global, such as one from loaded data,
    // keeps its value; the table value serves only for new ones.
    ForEachLongItem(GetTableCDB() ? GetTableCDB()->FindNode("/variable/global") : nullptr, [&](IQCDBData* item) {
        DefineVariable(item->GetName(), false, static_cast<IQCDBDataLong*>(item)->Get(), false);
    });
    return QLIB_S_OK;
}

// Both trees must exist before the first DefineVariable, which writes each local to m_local and to
// m_localInit.
HRESULT QLibScenario::InitLocalVariables() {
    m_localInit = CreateCDBNode();
    m_local = CreateCDBNode();
    if (!m_local || !m_localInit) return QLIB_E_FAIL;
    DefineVariable("%cmp_flag%", true, 0, true);
    DefineVariable("%jump%", true, 0, true);
    ForEachLongItem(GetTableCDB() ? GetTableCDB()->FindNode("/variable/local") : nullptr, [&](IQCDBData* item) {
        DefineVariable(item->GetName(), true, static_cast<IQCDBDataLong*>(item)->Get(), true);
    });
    return QLIB_S_OK;
}
