// script_check: checks a game project's scenario files and data tables from the
// command line, as the player's /script_check switch does, and prints the report.
//
//   script_check [--fileexist] PROJECT [REPORT]
//
// PROJECT is the game folder: as the player reads it (its main archive "data.qac",
// which the demo builder writes), or with loose "scenario", "pic" and "music" folders
// where it has no archive; REPORT
// (default PROJECT/debug.txt) receives the report in CP932, and it is printed as UTF-8.
// Without the game's director the check covers the player's own commands, labels,
// jumps and blocks; commands and pages only the director knows are taken as they are.
// The variables the game's director sets by itself must be defined by the game.
// With --fileexist the pictures, stand files and music the tables name are looked for.
// Exit status: 0 no faulty row, 3 faulty rows found, 1 the project or the report could
// not be opened, the project holds no scenario or a scenario file it lists is missing
// or unreadable (the report is still printed), 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <filesystem>

#include "common/null_director.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "game/avg_director.h"
#include "platform/text_encoding.h"
#include "scenario/dev_switches.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

// The null director with the variables the game's director sets.
class GameCheckDirector : public qlibtest::NullDirector {
public:
    const char* const* GetSetVariables() override { return AvgDirector::SetVariables(); }
};

// The files of the project's list that are not among the loaded scenario files, each
// after a blank; empty when every one loaded.
std::string UnloadedProjectFiles(QLibScenario* player) {
    std::string missing;
    IQCDBNode* tables = player->GetTableCDB();
    IQCDBDataStringArray* list = tables ? tables->CreateStringArray(treepath::kProjectFiles) : nullptr;
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
        const std::string name = list->Get(i);
        bool loaded = false;
        for (const auto& file : player->GetFiles()) loaded = loaded || file.second.name == name;
        if (!loaded) missing += " " + name;
    }
    return missing;
}

int Usage() {
    std::fprintf(stderr, "usage: script_check [--fileexist] PROJECT [REPORT]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    bool fileExist = false;
    if (i < argc && std::strcmp(argv[i], "--fileexist") == 0) {
        fileExist = true;
        ++i;
    }
    if (argc - i < 1 || argc - i > 2 || argv[i][0] == '-') return Usage();
    const std::string project = argv[i];
    const std::string report = argc - i == 2 ? argv[i + 1] : project + "/debug.txt";

    RegisterCDBFactoryRows();
    RegisterArchiveFactoryRows();
    QLibInterfaceMng mng;
    HRESULT result = QLIB_E_FAIL;
    std::string missing;
    {
        ref_ptr<IQCDBNode> system = CreateCDBNode();
        // A game with its main archive is read from it, as the player does; otherwise
        // from the loose folders.
        const std::string archive = project + "/data.qac";
        const bool packed = std::filesystem::is_regular_file(archive);
        if (packed) {
            if (IQStreamMng* streams = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID)) {
                streams->SetMount("pic", platform::Utf8ToCp932(archive).c_str());
                streams->SetMount("parts", platform::Utf8ToCp932(archive + "/parts/").c_str());
            }
        }
        for (const char* folder : {"scenario", "pic", "se", "voice", "music"})
            system->CreateString((std::string("folder/") + folder).c_str())
                ->Set(platform::Utf8ToCp932(packed ? archive : project + "/" + folder).c_str());
        ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
        if (QLibFailed(player->Open(system.Get(), true))) {
            std::fprintf(stderr, "script_check: %s: the project's tables cannot be loaded\n", project.c_str());
            return 1;
        }
        if (player->GetFiles().empty()) {
            std::fprintf(stderr, "script_check: %s: no scenario found (%s)\n", project.c_str(),
                         packed ? "data.qac holds none" : "no data.qac and no scenario folder with scenario files");
            player->Close();
            return 1;
        }
        // A file the project lists that did not load leaves its rows unchecked and the
        // entries only it uses reported as unused: the check cannot pass.
        missing = UnloadedProjectFiles(player.Get());
        ref_ptr<qlibtest::NullDirector> director = MakeRef<GameCheckDirector>();
        QLibScDevMode mode;
        mode.kind = QLibScDevMode::kScriptCheck;
        mode.checkFileExist = fileExist;
        mode.path = platform::Utf8ToCp932(report);
        result = RunScDevMode(mode, player.Get(), director.Get());
        player->Close();
    }
    if (QLibFailed(result)) {
        std::fprintf(stderr, "script_check: %s: the report cannot be written\n", report.c_str());
        return 1;
    }
    std::ifstream in(report, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string utf8 = platform::Cp932ToUtf8(text.str());
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    if (!missing.empty()) {
        std::fprintf(stderr, "script_check: %s: scenario files the project lists are missing or unreadable:%s\n",
                     project.c_str(), platform::Cp932ToUtf8(missing).c_str());
        return 1;
    }
    // Each faulty row has its header line in the report.
    return text.str().find("■[エラー発生:") != std::string::npos ? 3 : 0;
}
