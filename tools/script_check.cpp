// script_check: checks a game project's scenario files and data tables from the
// command line, as the player's /script_check switch does, and prints the report.
//
//   script_check [--fileexist] PROJECT [REPORT]
//
// PROJECT is the game folder with its "scenario", "pic" and "music" folders; REPORT
// (default PROJECT/debug.txt) receives the report in CP932, and it is printed as UTF-8.
// Without the game's director the check covers the player's own commands, labels,
// jumps and blocks; commands and pages only the director knows are taken as they are.
// With --fileexist the pictures, stand files and music the tables name are looked for.
// Exit status: 0 no faulty row, 3 faulty rows found, 1 the project or the report could
// not be opened, 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/null_director.h"
#include "core/interface_mng.h"
#include "platform/text_encoding.h"
#include "scenario/dev_switches.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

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
    {
        ref_ptr<IQCDBNode> system = CreateCDBNode();
        for (const char* folder : {"scenario", "pic", "music"})
            system->CreateString((std::string("folder/") + folder).c_str())
                ->Set(platform::Utf8ToCp932(project + "/" + folder).c_str());
        ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
        if (QLibFailed(player->Open(system.Get(), true))) {
            std::fprintf(stderr, "script_check: %s: the project's tables cannot be loaded\n", project.c_str());
            return 1;
        }
        ref_ptr<qlibtest::NullDirector> director = MakeRef<qlibtest::NullDirector>();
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
    // Each faulty row has its header line in the report.
    return text.str().find("■[エラー発生:") != std::string::npos ? 3 : 0;
}
