// A director that does nothing: every page plays at once, menus choose nothing,
// windows and layers do not exist, and the quit request leaves the run. Tests and
// benchmarks derive from it and override what they watch. No GoogleTest here, so that
// benchmarks can use it too.
#pragma once
#include "core/object.h"
#include "scenario/sc_director.h"
#include "scenario/sc_result.h"

namespace qlibtest {

// Gives fixed answers to the calls a scenario player makes of its director, so a derived class
// overrides just the ones it watches. It keeps no state: opening, closing or adding a layer
// changes no later answer. Results that steer the sequence say continue, except the one for
// quitting, and requests for an object return null, which the code under test has to cope with.
class NullDirector : public QLibUnknown<IQScDirector> {
public:
    HRESULT Open() override { return 0; }
    HRESULT Close() override { return 0; }
    // True even before Open and after Close, so code that asks first goes on without opening
    // anything.
    bool IsOpen() override { return true; }
    QLibSprite* GetStageSprite() override { return nullptr; }
    HRESULT Start(IQScPlayer*) override { return 0; }
    HRESULT End() override { return 0; }
    HRESULT OnSaveInfo(IQCDBNode*) override { return 0; }
    QLIB_SC_SEQ_RESULT PlayPage() override { return QLIB_SC_SEQ_CONTINUE; }
    HRESULT OnEnterLabel(const char*) override { return 0; }
    // Writes nothing to the node it is given; a test that needs a choice overrides this and makes
    // it there.
    QLIB_SC_SEQ_RESULT ShowMenu(IQCDBNode*) override { return QLIB_SC_SEQ_CONTINUE; }
    HRESULT CheckPage(IQScPlayer*, IQCDBNode*, void*) override { return 0; }
    // Returns 1 where the other HRESULT methods here return 0. A caller that compares with 0 takes
    // another path than one that only looks for a negative value.
    HRESULT ExecSequence(IQCDBNode*, bool) override { return 1; }
    HRESULT ShowHistory(IQCDBNode*, int32_t) override { return 0; }
    HRESULT UpdatePlanes(IQCDBNode*) override { return 0; }
    QLibScTextWindow* GetTextWindow() override { return nullptr; }
    QLibScMenuWindow* GetMenuWindow() override { return nullptr; }
    // Reports 0 though no layer comes of it: GetLayer for the same name still returns null, so the
    // pointer tells, not this result.
    HRESULT AddLayer(const char*, int32_t) override { return 0; }
    HRESULT RemoveLayer(const char*) override { return 0; }
    IQScLayer* GetLayer(const char*) override { return nullptr; }
    // Agrees with the null answers of GetLayerName and GetLayerAt: a loop up to this count never
    // asks for an index.
    int32_t GetLayerCount() override { return 0; }
    const char* GetLayerName(int32_t) override { return nullptr; }
    IQScLayer* GetLayerAt(int32_t) override { return nullptr; }
    void OnConfigChanged() override {}
    void RequestNextPage() override {}
    void SetupFonts() override {}
    void ZoomTransition(IQCDBNode*, IQCDBNode*) override {}
    HRESULT SceneFade(IQCDBNode*, uint32_t) override { return 0; }
    void ExecEffectLine(IQCDBNode*, IQCDBNode*, bool) override {}
    void RunContinualEffects(IQCDBNode*) override {}
    void CreateEffect(IQCDBNode*) override {}
    QLibSprite* CreateBgSprite(int32_t, int32_t) override { return nullptr; }
    QLibSprite* CreateCgSprite(int32_t, bool, const char*) override { return nullptr; }
    QLibSprite* CreateStandSprite(const char*, const char*, int32_t, int32_t, uint32_t) override { return nullptr; }
    HRESULT OnOpen() override { return 0; }
    HRESULT OnClose() override { return 0; }
    QLIB_SC_SEQ_RESULT OnWinHide(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    // The one handler here that answers exit; an override that only counts quit requests must
    // return the same value to keep the run ending.
    QLIB_SC_SEQ_RESULT OnQuit(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_EXIT; }
    QLIB_SC_SEQ_RESULT OnSkipToMenu(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnAutoPlayBegin(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnAutoPlayEnd(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnAutoPlay(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnHistory(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
    QLIB_SC_SEQ_RESULT OnMute(const char*, const char*, IQScPlayer*) override { return QLIB_SC_SEQ_CONTINUE; }
};

}  // namespace qlibtest
