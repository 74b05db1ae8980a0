// IQScDirector: the interface of the scenario director, the object that plays the
// pages the scenario player builds, shows its choice menus and handles the sequence
// commands the player does not know itself. The stage library implements it
// (QLibScDirector) and the game derives its own director from that; this header only
// declares the operations so that the player can call them. Directors built in other
// modules are called through this table of virtual methods, so the order of the
// methods is part of the interface: new ones go at the end.
//
// Types of higher libraries appear here only as incomplete types behind pointers.
#pragma once
#include <cstdint>

#include "core/object.h"
#include "scenario/sc_result.h"

class IQCDBNode;
class IQScPlayer;
class IQScLayer;
class QLibSprite;
class QLibScTextWindow;
class QLibScMenuWindow;

class IQScDirector : public IUnknown {
public:
    virtual HRESULT Open() = 0;
    virtual HRESULT Close() = 0;
    virtual bool IsOpen() = 0;
    virtual QLibSprite* GetStageSprite() = 0;
    // Keeps the player, creates the stage's managers, registers the request handlers.
    virtual HRESULT Start(IQScPlayer* player) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT OnSaveInfo(IQCDBNode* info) = 0;
    // Plays the player's current page; QLIB_SC_SEQ_EXIT ends the scenario run.
    virtual QLIB_SC_SEQ_RESULT PlayPage() = 0;
    // A label row was passed (full label name).
    virtual HRESULT OnEnterLabel(const char* label) = 0;
    virtual QLIB_SC_SEQ_RESULT ShowMenu(IQCDBNode* menu) = 0;
    virtual HRESULT CheckPage(IQScPlayer* player, IQCDBNode* row, void* unused) = 0;
    // A sequence command the player does not know ("sequence/command", "sequence/param").
    virtual HRESULT ExecSequence(IQCDBNode* command, bool checkOnly) = 0;
    virtual HRESULT ShowHistory(IQCDBNode* backlog, int32_t mode) = 0;
    virtual HRESULT UpdatePlanes(IQCDBNode* page) = 0;
    virtual QLibScTextWindow* GetTextWindow() = 0;
    virtual QLibScMenuWindow* GetMenuWindow() = 0;
    virtual HRESULT AddLayer(const char* name, int32_t z) = 0;
    virtual HRESULT RemoveLayer(const char* name) = 0;
    virtual IQScLayer* GetLayer(const char* name) = 0;
    virtual int32_t GetLayerCount() = 0;
    virtual const char* GetLayerName(int32_t index) = 0;
    virtual IQScLayer* GetLayerAt(int32_t index) = 0;
    virtual void OnConfigChanged() = 0;
    virtual void RequestNextPage() = 0;
    virtual void SetupFonts() = 0;
    virtual void ZoomTransition(IQCDBNode* page, IQCDBNode* previousPage) = 0;
    virtual HRESULT SceneFade(IQCDBNode* page, uint32_t changeMask) = 0;
    virtual void ExecEffectLine(IQCDBNode* effectLine, IQCDBNode* page, bool checkOnly) = 0;
    virtual void RunContinualEffects(IQCDBNode* page) = 0;
    virtual void CreateEffect(IQCDBNode* effect) = 0;
    virtual QLibSprite* CreateBgSprite(int32_t number, int32_t blur) = 0;
    virtual QLibSprite* CreateCgSprite(int32_t number, bool markSeen, const char* postfix) = 0;
    virtual QLibSprite* CreateStandSprite(const char* name, const char* cloth, int32_t face, int32_t zoom,
                                          uint32_t tint) = 0;
    virtual HRESULT OnOpen() = 0;
    virtual HRESULT OnClose() = 0;
    // Request handlers (name, parameter, player).
    virtual QLIB_SC_SEQ_RESULT OnWinHide(const char* name, const char* param, IQScPlayer* player) = 0;
    virtual QLIB_SC_SEQ_RESULT OnQuit(const char* name, const char* param, IQScPlayer* player) = 0;
    virtual QLIB_SC_SEQ_RESULT OnSkipToMenu(const char* name, const char* param, IQScPlayer* player) = 0;
    virtual QLIB_SC_SEQ_RESULT OnAutoPlayBegin(const char* name, const char* param, IQScPlayer* player) = 0;
    virtual QLIB_SC_SEQ_RESULT OnAutoPlayEnd(const char* name, const char* param, IQScPlayer* player) = 0;
    virtual QLIB_SC_SEQ_RESULT OnAutoPlay(const char* name, const char* param, IQScPlayer* player) = 0;
    virtual QLIB_SC_SEQ_RESULT OnHistory(const char* name, const char* param, IQScPlayer* player) = 0;
    virtual QLIB_SC_SEQ_RESULT OnMute(const char* name, const char* param, IQScPlayer* player) = 0;
    // The variables the director's own code sets (not the scenario's), as a list ended by
    // null: the script check reports each one the game does not define.
    virtual const char* const* GetSetVariables() {
        static const char* const none[] = {nullptr};
        return none;
    }
};
