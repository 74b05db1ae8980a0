// Planes of a page, the zoom transition, plane pictures, the scene fade of a page and
// the stand manager hookup. (Placeholder bodies until the planes are built.)
#include "stage/director.h"

struct QLibScDirector::PlaneState {};

void QLibScDirector::PlaneStateDeleter::operator()(PlaneState* state) const { delete state; }

QLibScDirector::PlaneState& QLibScDirector::Planes() {
    if (!m_planeState) m_planeState.reset(new PlaneState);
    return *m_planeState;
}

uint32_t QLibScDirector::ComparePlanes(IQCDBNode*, IQCDBNode*) { return 0; }
uint32_t QLibScDirector::ApplyPlanes(IQCDBNode*, IQCDBNode*, int32_t) { return 0; }
void QLibScDirector::ShowTextWindow(bool, int32_t) {}
ref_ptr<IQBg> QLibScDirector::LoadBgPicture(int32_t) { return nullptr; }
ref_ptr<IQBg> QLibScDirector::LoadCgPicture(int32_t, bool, const char*) { return nullptr; }

void QLibScDirector::CreateStageSprite() { m_stage.Reset(new QLibSprite); }

bool QLibScDirector::IsAnyLayerChanging() {
    for (auto& entry : m_layers)
        if (entry.second && entry.second->IsChanging()) return true;
    return false;
}

void QLibScDirector::FinishLayerChanges() {
    for (auto& entry : m_layers)
        if (entry.second && entry.second->IsChanging()) entry.second->FinishChange();
}

HRESULT QLibScDirector::SetStandMng(QLibStandMng*) { return QLIB_S_OK; }
void QLibScDirector::CreateStandMng() {}
void QLibScDirector::DropStandMng() {
    m_standMng = nullptr;
    if (m_standJob) m_standJob->Close();
    m_standJob.Release();
}
IQScLayer* QLibScDirector::GetStandLayer(int32_t) { return nullptr; }

HRESULT QLibScDirector::UpdatePlanes(IQCDBNode* page) {
    ApplyPlanes(page, nullptr, 0);
    return QLIB_S_OK;
}
void QLibScDirector::ZoomTransition(IQCDBNode*, IQCDBNode*) {}
HRESULT QLibScDirector::SceneFade(IQCDBNode*, uint32_t) { return QLIB_S_OK; }
QLibSprite* QLibScDirector::CreateBgSprite(int32_t, int32_t) { return nullptr; }
QLibSprite* QLibScDirector::CreateCgSprite(int32_t, bool, const char*) { return nullptr; }
QLibSprite* QLibScDirector::CreateStandSprite(const char*, const char*, int32_t, int32_t, uint32_t) { return nullptr; }

HRESULT ReadPlaneInfo(IQCDBNode*, PlaneInfo* out) {
    if (out) *out = PlaneInfo();
    return QLIB_S_OK;
}
