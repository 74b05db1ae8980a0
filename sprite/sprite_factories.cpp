/*
 * Registers the sprite library's classes with the engine's factory table and offers two helpers
 * that return an empty pointer on failure. CreateSpriteBg relies on its row being registered
 * first.
 */
#include "sprite/sprite_factories.h"

#include "core/engine_factories.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "image/bg_mng.h"
#include "shell/shell_factories.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"
#include "sprite/root_job.h"
#include "sprite/sprite_effector.h"

void QLibAddSpriteFactoryRows() {
    QLibAddShellFactoryRows();
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibRootJob>(8),   QLibEngineRow<QLibFont>(11),           QLibEngineRow<QLibFontMaker>(12),
        QLibEngineRow<QLibSpriteBg>(22), QLibEngineRow<QLibSpriteEffector>(24),
    };
    QLibAddEngineFactoryRows(rows);
}

ref_ptr<QLibSpriteBg> CreateSpriteBg() {
    ref_ptr<QLibSpriteBg> out;
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return out;
    ref_ptr<IUnknown> obj;
    // The cast confirms the class; out holds its own reference, as obj drops the one from
    // CreateInstance on return.
    if (QLibSucceeded(mng->CreateInstance(QLibSpriteBg::CLSID, obj.OutPtr())))
        if (auto* sprite = dynamic_cast<QLibSpriteBg*>(obj.Get())) out.Reset(sprite);
    return out;
}

ref_ptr<IQBg> LoadBg(const char* name, uint32_t flags) {
    ref_ptr<IQBg> out;
    IQBgMng* mng = QLibIfSingleton<IQBgMng>::Get(IID_IQBgMng);
    if (!mng || !name) return out;
    IQBg* picture = nullptr;
    if (QLibSucceeded(mng->Load(name, &picture, flags)) && picture) {
        out.Reset(picture);
        // Reset has taken a reference of its own, so the one that came from Load is given back;
        // otherwise the picture would never be freed.
        picture->Release();
    }
    return out;
}
