// The global save file: the whole global tree (global variables, read marks, the
// configuration, the copy of the "app" items) as a YWDB image in a sealed file.
//
// The sealed file's cipher runs under the sealed stream's built-in default key. That
// only hides the content from a casual look and protects nothing; it stays because the
// existing files are sealed that way. The file is written through a temporary file
// renamed over the old one, so a failed write leaves the previous progress in place.
#include "scenario/saves.h"

#include "core/diagnostics.h"
#include "scenario/scenario_player.h"
#include "storage/seal_stream.h"

namespace {

std::string TextOf(IQCDBNode* node, const char* path) {
    IQCDBDataString* item = node ? GetCDBString(node, path) : nullptr;
    return item ? item->Get() : std::string();
}

}  // namespace

HRESULT QLibScSaves::SaveGlobalData() {
    IQCDBNode* global = m_player.GetGlobalCDB();
    // An empty name switches the global save off.
    const std::string name = TextOf(m_player.GetSystemCDB(), "global_savedata/filename");
    if (name.empty()) return QLIB_S_OK;
    if (!global) return QLIB_E_FAIL;
    // The tree is serialised, sealed and written over the file in one rename.
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
    if (global->Save(sealed.Get()) == 0 || sealed->Save(name.c_str()) == 0) {
        QLibDebugChannel().Printf("QLibScenario::SaveGlobalData: %s could not be written\n", name.c_str());
        return QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}

HRESULT QLibScSaves::LoadGlobalData() {
    IQCDBNode* global = m_player.GetGlobalCDB();
    IQCDBNode* system = m_player.GetSystemCDB();
    // Without a file name or a global tree there is nothing to load.
    const std::string name = TextOf(system, "global_savedata/filename");
    if (name.empty() || !global) return QLIB_E_FAIL;
    // Opened read-only: releasing the stream writes nothing back.
    ref_ptr<QLibSealStream> sealed = MakeRef<QLibSealStream>();
    if (!sealed->Load(name.c_str(), true)) return QLIB_E_FAIL;
    // The tree is read whole before anything changes.
    ref_ptr<IQCDBNode> tree = CreateCDBNode();
    if (!tree || tree->Load(sealed.Get()) == 0) return QLIB_E_FAIL;
    // Only a file of this application is taken; another one is left alone.
    if (TextOf(tree.Get(), "app/name") != TextOf(system, "app/name")) return QLIB_E_FAIL;
    // The loaded tree replaces the global tree's content.
    return global->CopyFrom(tree.Get());
}
