// The table dump: packs the data tables the player loaded and every scenario file of
// the project, compiled, into one archive that a release reads in place of the text
// files. Entries: "tabledata" (the table tree in its binary form), then one entry per
// name of "project/files", in order, named as written there.
//
// The scenario files are read where the player reads them ("scenario/<name>.csv" or
// ".bcs"), else from "<name>.csv". A file that cannot be read still gets its (empty)
// entry, but it is reported and the dump answers E_FAIL, as it does when the archive
// cannot be written: a broken release archive is never reported as a success.
#include <string>
#include <utility>
#include <vector>

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/archive_creator.h"
#include "storage/csv_read.h"
#include "storage/stream_mng.h"

namespace {

// Every dump writes the same archive for the same tables.
constexpr uint32_t kDumpSeed = 0x51444D50;

bool LoadProjectFile(QLibCsvRead& table, const std::string& name) {
    if (IsConfinedDataName(name) &&
        (table.Load(("scenario/" + name + ".csv").c_str()) || table.Load(("scenario/" + name + ".bcs").c_str())))
        return true;
    return table.Load((name + ".csv").c_str());
}

}  // namespace

HRESULT QLibScenario::DumpTables(const char* path) {
    bool complete = true;
    IQCDBNode* tables = GetTableCDB();
    ref_ptr<QLibMemStream> tableData = MakeRef<QLibMemStream>();
    if (tables) tables->Save(tableData.Get());

    std::vector<std::pair<std::string, ref_ptr<QLibMemStream>>> work;
    IQCDBData* files = tables ? tables->GetData(treepath::kProjectFiles) : nullptr;
    if (files && files->GetType() == QLIB_CDB_STRING_ARRAY) {
        auto* list = static_cast<IQCDBDataStringArray*>(files);
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            std::string name = list->Get(i);
            QLibCsvRead table;
            if (!LoadProjectFile(table, name)) {
                LogError(this, "テーブルダンプ：シナリオファイルが読めません(%s)", name.c_str());
                complete = false;
            }
            ref_ptr<QLibMemStream> compiled = MakeRef<QLibMemStream>();
            table.SaveBinary(compiled.Get());
            work.emplace_back(std::move(name), std::move(compiled));
        }
    }

    ref_ptr<QLibFileStream> out = MakeRef<QLibFileStream>();
    if (!path || !out->Open(path, "wb")) {
        LogError(this, "テーブルダンプ：ファイルが作成できません(%s)", path ? path : "");
        return QLIB_E_FAIL;
    }
    ref_ptr<QLibArchiveCreator110> creator = MakeRef<QLibArchiveCreator110>();
    HRESULT r = creator->Begin(out.Get(), nullptr, kDumpSeed);
    tableData->Seek(0);
    if (QLibSucceeded(r)) r = creator->AddStream("tabledata", tableData.Get(), 0);
    for (auto& [name, compiled] : work) {
        if (QLibFailed(r)) break;
        compiled->Seek(0);
        r = creator->AddStream(name.c_str(), compiled.Get(), 0);
    }
    if (QLibSucceeded(r)) r = creator->Finish(nullptr);
    out->Close();
    if (QLibFailed(r)) {
        LogError(this, "テーブルダンプ：アーカイブが作成できません(%s)", path);
        return QLIB_E_FAIL;
    }
    return complete ? QLIB_S_OK : QLIB_E_FAIL;
}
