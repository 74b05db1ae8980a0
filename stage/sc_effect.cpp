/*
 * Helpers that lead an effect job to its data and read it: from the owner to the player, to the
 * current page, to the continual entry and its values. A link missing on the way ends in null, an
 * empty text or 0, so a job can ask at any time without checking each step itself.
 */
#include "stage/sc_effect.h"

#include "core/interface_mng.h"
#include "image/alpha_map.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "stage/effect_params.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

HRESULT QLibScEffect::SetId(const char* command, QLibScEffectOwner* owner) {
    // A null command is kept as an empty text, since a string cannot be built from null.
    m_command = command ? command : "";
    m_owner.Reset(owner);
    return QLIB_S_OK;
}

IQCDBNode* QLibScEffect::GetCurrentPage() {
    IQScPlayer* player = m_owner ? m_owner->GetEffectPlayer() : nullptr;
    return player ? player->GetPageCDB() : nullptr;
}

IQCDBNode* QLibScEffect::FindEntry(const std::string& id) {
    IQCDBNode* page = GetCurrentPage();
    IQCDBNode* entries = page ? page->FindNode(treepath::kEffectContinual) : nullptr;
    return entries ? entries->FindChild(id.c_str()) : nullptr;
}

std::string EffectParamText(IQCDBNode* entry, const char* name) {
    if (!entry) return std::string();
    return ReadCDBText(entry->FindNode("param"), name);
}

int32_t EffectParamInt(IQCDBNode* entry, const char* name) {
    return EffectNumber(EffectParamText(entry, name).c_str());
}

int32_t EffectLifetime(IQCDBNode* entry) { return ReadCDBLong(entry, treepath::kSysLifetime); }

std::string EffectCommandOf(IQCDBNode* entry) {
    IQCDBDataString* item = entry ? GetCDBString(entry, "command") : nullptr;
    return item ? std::string(item->Get()) : std::string();
}

// The result stays empty on every failing path; the new map is returned only after its load
// succeeded, so a caller never receives a partly read one.
ref_ptr<IQAlphaMap> LoadAlphaMap(const char* path) {
    ref_ptr<IQAlphaMap> map;
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng || !path) return map;
    ref_ptr<IUnknown> object;
    if (!QLibSucceeded(mng->CreateInstance(QLibAlphaMap::CLSID, object.OutPtr())) || !object) return map;
    ref_ptr<IQAlphaMap> created;
    if (auto* made = dynamic_cast<IQAlphaMap*>(object.Get())) created.Reset(made);
    if (!created) return map;
    ref_ptr<IQStream> stream = OpenStream(path);
    if (!stream) return map;
    if (created->Load(stream.Get()) < 0) return map;
    return created;
}
