// The scenario player object: construction, Open, Close, destruction, the tree
// getters, the error reports and the class factory.
#include "scenario/scenario_player.h"

#include <cstdarg>
#include <cstring>

#include "core/app_base.h"
#include "core/diagnostics.h"
#include "core/factory.h"
#include "core/if_singleton.h"
#include "core/interface_guids.h"
#include "core/interface_mng.h"
#include "core/string_util.h"
#include "scenario/sc_director.h"
#include "scenario/sequence_command.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/engine_path.h"
#include "storage/stream_mng.h"

namespace {

std::string (*g_userFolderLookup)(const char* subPath) = nullptr;

}  // namespace

void QLibScenario::SetUserFolderLookup(std::string (*lookup)(const char* subPath)) { g_userFolderLookup = lookup; }

void QLibScenario::UpdateAutoSaveFolder() {
    // The folder of the automatic saves, ending in a separator.
    std::string folder = g_userFolderLookup ? g_userFolderLookup("AUTOSAVE") : std::string();
    AppendEngineSeparator(folder);
    m_saves.SetAutoSaveFolder(folder);
}

QLibScenario::QLibScenario() = default;

QLibScenario::~QLibScenario() {
    Close();
    // The observe job may still be in the job tree (an Open that failed): it must not
    // reach this player any more, and it leaves the tree at its parent's next frame.
    DropObserveJob();
}

void QLibScenario::DropObserveJob() {
    if (ObserveJob* job = m_observeJob.Get()) {
        job->Detach();
        job->Close();
    }
    m_observeJob.Reset();
}

void QLibScenario::StepFrame() {
    if (IQApp* app = GetCurrentApp()) app->DoFrame();
}

HRESULT QLibScenario::Open(IQCDBNode* system, bool loadProject) {
    // Files start again; the system tree given is the one kept.
    m_files.clear();
    m_nextFileIndex = 0;
    m_system.Reset(system);
    if (!system) return QLIB_E_FAIL;

    // Every string item under "folder" mounts a virtual folder of that name.
    if (IQCDBNode* folders = system->GetNode("folder")) {
        IQStreamMng* streams = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID);
        QLibCDBEnum* e = folders->BeginData();
        while (IQCDBData* item = folders->NextData(e)) {
            if (item->GetType() != QLIB_CDB_STRING || !streams) continue;
            // The last character decides, not the last byte: a name ending in a
            // double-byte character whose trail byte is 0x5C still needs its "/".
            std::string target = EnsureTrailingSlash(static_cast<IQCDBDataString*>(item)->Get());
            streams->SetMount(item->GetName(), target.c_str());
        }
        folders->EndData(e);
    }

    // Skipping to the next menu and auto play are allowed from the start.
    system->CreateLong(treepath::kAvgSkipToMenuEnable)->Set(1);
    system->CreateLong(treepath::kAvgAutoPlayEnable)->Set(1);

    UpdateAutoSaveFolder();

    // A fresh page.
    ResetPageInfo();

    // The observe job runs every frame under the root job.
    DropObserveJob();
    m_observeJob = MakeRef<ObserveJob>(this);
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        ref_ptr<QLibJob> root;
        if (QLibSucceeded(mng->GetInstance(IID_QLibRootJob, root.OutPtr())) && root)
            root->AddChild(m_observeJob.Get(), 0);
    }

    // The data tables; a table that fails to load ends Open, and the observe job leaves again.
    HRESULT r = m_dataTables.Load(this);
    if (QLibFailed(r)) {
        DropObserveJob();
        return r;
    }
    // Variables, the backlog limits from the configuration, the key configuration.
    InitGlobalVariables();
    const int32_t historyNum = ReadOrCreateCDBLong(GetConfigCDB(), treepath::kControlHistoryNum);
    SetHistoryLimits(historyNum, historyNum);
    InitLocalVariables();
    LoadKeyConfig();
    // The scenario files the project lists.
    if (loadProject) LoadProjectScenarios(false);
    // Only a complete Open counts as opened.
    m_opened = true;
    return QLIB_S_OK;
}

HRESULT QLibScenario::Close() {
    if (!m_opened) return QLIB_S_OK;
    SaveGlobalData();
    DropObserveJob();
    m_system.Reset();
    m_dataTables.Clear();
    m_global.Reset();
    m_localInit.Reset();
    m_local.Reset();
    // Frames point into the file map: a stack left over from a run must not outlive it.
    ClearFrames();
    m_savedFrames.clear();
    m_files.clear();
    m_labels.clear();
    m_opened = false;
    return QLIB_S_OK;
}

IQCDBNode* QLibScenario::GetConfigCDB() {
    if (!m_global) return nullptr;
    return m_configPath.GetNode(m_global.Get());
}

void QLibScenario::SetDirector(IQScDirector* director) { m_director.Reset(director); }

void QLibScenario::SetReportStream(IQStream* stream, bool showErrors) {
    m_reportStream.Reset(stream);
    m_showErrors = showErrors;
}

void QLibScenario::ReportError(const char* text) {
    std::string message;
    if (m_current) {
        if (m_current->file)
            message =
                QLibFormatString("file[%s(%d):%d] ", m_current->file->name.c_str(), m_current->row, m_current->line);
        else
            message = QLibFormatString("mem[(%d):%d] ", m_current->row, m_current->line);
    }
    message += text ? text : "";
    if (m_reportStream) {
        std::string line = message + "\r\n";
        m_reportStream->Write(line.data(), uint32_t(line.size()));
    }
    if (m_showErrors) QLibErrorChannel().Printf("%s", message.c_str());
}

const QLibScenario::LabelInfo* QLibScenario::FindLabel(const std::string& fullName) const {
    auto it = m_labels.find(fullName);
    return it == m_labels.end() ? nullptr : &it->second;
}

HRESULT RegisterScenarioFactory() {
    IQInterfaceMng* mng = QLibGetInterfaceMng();
    if (!mng) return QLIB_E_FAIL;
    ref_ptr<IQFactory> factory(new QLibFactory<QLibScenario>());
    mng->RegisterFactory(QLibScenario::CLSID, factory.Get());
    return QLIB_S_OK;
}

void LogError(IQScPlayer*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = QLibVFormat(format, args);
    va_end(args);
    QLibErrorChannel().Printf("%s", text.c_str());
}

void ReportScriptError(IQScPlayer* player, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = QLibVFormat(format, args);
    va_end(args);
    if (player) player->ReportError(text.c_str());
}

uint32_t WriteText(IQStream* stream, const char* text) {
    if (!stream || !text) return 0;
    return stream->Write(text, uint32_t(std::strlen(text)));
}

int CompareNames(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

bool WriteTreeDumpFile(const char* path, IQCDBNode* tree) {
    if (!tree) return false;
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (!file->Open(path, "wb")) return false;
    tree->Dump(file.Get(), 0);
    return file->Flush() == 0;
}
