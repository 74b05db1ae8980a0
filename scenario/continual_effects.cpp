// Continual effects: effect lines the director keeps running beyond their page. They
// live in the page node under "effect/continual/<id>" and travel from page to page
// with it. The player ages them after every executed row and played page, and after
// every move of the cursor drops those whose scope the script has left (unless the
// director marked one to follow the cursor once).
#include <string>
#include <vector>

#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"

namespace {

std::string EffectKey(const char* id) { return std::string("effect/continual/") + (id ? id : ""); }

}  // namespace

HRESULT QLibScenario::AddContinualEffect(const char* id, IQCDBNode* effect) {
    IQCDBNode* page = GetPageCDB();
    if (!page) return QLIB_S_OK;
    std::string key = EffectKey(id);
    // Through the interface, so that a director's override of the removal applies.
    if (page->FindNode(key.c_str())) static_cast<IQScPlayer*>(this)->RemoveContinualEffect(id);
    IQCDBNode* node = page->GetNode(key.c_str());
    if (node && effect) node->CopyFrom(effect);
    return QLIB_S_OK;
}

HRESULT QLibScenario::RemoveContinualEffect(const char* id) {
    if (IQCDBNode* page = GetPageCDB()) page->RemoveNode(EffectKey(id).c_str());
    return QLIB_S_OK;
}

HRESULT QLibScenario::MarkContinualEffect(const char* id) {
    IQCDBNode* page = GetPageCDB();
    if (!page) return QLIB_S_OK;
    if (IQCDBNode* node = page->FindNode(EffectKey(id).c_str())) node->CreateLong("sys/continual")->Set(1);
    return QLIB_S_OK;
}

void QLibScenario::StepContinualEffects() {
    IQCDBNode* page = GetPageCDB();
    if (!page) return;
    IQCDBNode* effects = page->GetNode(treepath::kEffectContinual);
    if (!effects) return;
    QLibCDBEnum* it = effects->BeginChild();
    while (IQCDBNode* effect = effects->NextChild(it)) {
        IQCDBDataLong* lifetime = effect->CreateLong(treepath::kSysLifetime);
        if (lifetime) lifetime->Set(int32_t(uint32_t(lifetime->Get()) + 1u));
    }
    effects->EndChild(it);
}

void QLibScenario::PruneContinualEffects() {
    IQCDBNode* page = GetPageCDB();
    if (!page) return;
    IQCDBNode* effects = page->FindNode(treepath::kEffectContinual);
    if (!effects) return;
    const uint32_t depth = uint32_t(m_frames.size());
    const int32_t runDepth = m_runDepth;
    // Without a current frame (the run ended, the last frame was popped) there is no
    // place to move an effect to: an effect whose scope was left is removed then, even
    // when it is marked, and the mark stays unspent.
    const bool hasFrame = m_current != nullptr && !m_frames.empty();
    const std::string bigLabel = hasFrame ? m_current->label.bigLabel : std::string();

    std::vector<std::string> removed;
    QLibCDBEnum* it = effects->BeginChild();
    while (IQCDBNode* effect = effects->NextChild(it)) {
        IQCDBDataLong* mark = effect->CreateLong("sys/continual");
        IQCDBDataLong* level = effect->CreateLong(treepath::kSysStackLevel);
        IQCDBDataLong* count = effect->CreateLong(treepath::kSysExecCount);
        IQCDBDataString* label = effect->CreateString(treepath::kSysLabel);
        if (!mark || !level || !count || !label) continue;
        const uint32_t s = uint32_t(level->Get());
        if (count->Get() != runDepth) continue;  // another run's effect
        bool left;
        if (!hasFrame)
            left = true;
        else
            left = s > depth || (s == depth && bigLabel != label->Get());
        if (!left) continue;
        if (mark->Get() != 0 && hasFrame) {
            mark->Set(0);
            level->Set(int32_t(depth));
            count->Set(runDepth);
            label->Set(bigLabel.c_str());
        } else {
            removed.push_back(effect->GetName());
        }
    }
    effects->EndChild(it);
    for (const std::string& name : removed) effects->RemoveChild(name.c_str());
}
