// devtools_check <outdir>: opens the player's real window and runs the developer tools
// on a small project it writes into <outdir>/project: the script check, whose progress
// and result stay on the screen until a key, and the debug window's waiting screen.
// It writes
//   check_backbuffer.png, check_window.png      the script check's final screen
//   waiting_backbuffer.png, waiting_window.png  the debug window waiting for a block
//   debug.txt                                   the script check's report
// Exits 0 when every step worked, 1 otherwise (the failing step goes to stderr).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/app_base.h"
#include "core/if_singleton.h"
#include "core/interface_mng.h"
#include "scenario/scenario_player.h"
#include "shell/app.h"
#include "sprite/font_maker.h"
#include "sprite/root_job.h"
#include "sprite/sprite_factories.h"
#include "stage/sc_dev_host.h"
#include "stage/scene_fader.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"
#include "window_check_util.h"

namespace {

using windowcheck::Capture;
using windowcheck::Fail;

// The running game's host, which also takes the pictures: when the check waits for a
// key, and when the debug window has waited a few frames (then "Escape" ends it).
class CapturingHost : public QLibScDevHostImpl {
public:
    CapturingHost(QLibDisplayDx9* display, std::string outdir)
        : QLibScDevHostImpl("devtools_check", nullptr), m_display(display), m_outdir(std::move(outdir)) {}
    bool AnyPressed() override {
        captured = captured && Capture(m_display, m_outdir + "/check");
        return true;
    }
    bool IsReleased(int32_t button) override {
        if (button != 0x1B || ++m_waits < 5) return false;
        captured = captured && Capture(m_display, m_outdir + "/waiting");
        return true;
    }
    bool captured = true;

private:
    QLibDisplayDx9* m_display;
    std::string m_outdir;
    int m_waits = 0;
};

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WriteProject(const std::string& root) {
    Write(root + "/scenario/_project.csv", "%filename%\r\nprologue\r\nchapter1\r\n");
    Write(root + "/scenario/_bg.csv", "%no%,%filename%,%info%\r\n1,room.png,部屋\r\n2,street.png,通り\r\n");
    Write(root + "/scenario/prologue.csv",
          "%line%,%seq%,%bg%,%text%\r\n1,@prologue,,\r\n2,,1,はじまり\r\n3,$go nowhere,,\r\n");
    Write(root + "/scenario/chapter1.csv",
          "%line%,%seq%,%bg%,%text%\r\n1,@chapter1,,\r\n2,\"$gosub missing,back\",,\r\n3,*back,,\r\n4,,1,おわり\r\n");
}

bool Run(QLibApp* app, const std::string& outdir) {
    AppInfo info;
    info.title = "devtools_check";
    app->SetAppInfo(&info, nullptr);
    app->Initialize();
    if (!app->GetWindow()) return Fail("creating the window");
    auto* display = dynamic_cast<QLibDisplayDx9*>(app->GetDisplay());
    if (!display || !display->GetSoftwarePresenter()) return Fail("creating the display");
    if (!QLibGetRootJob()) return Fail("creating the root job");
    ref_ptr<QLibFontMaker> maker(new QLibFontMaker);
    RegisterFontMaker(maker.Get());
    ref_ptr<CapturingHost> host(new CapturingHost(display, outdir));
    QLibIfSingleton<IQScDevHost>::Set(IQScDevHost::IID, host.Get());
    RegisterCurrentApp(app);

    const std::string project = outdir + "/project";
    WriteProject(project);
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    for (const char* folder : {"scenario", "pic", "music"})
        system->CreateString((std::string("folder/") + folder).c_str())->Set((project + "/" + folder).c_str());
    system->CreateLong("check_avg/behavior/check_fileexist")->Set(1);
    ref_ptr<QLibScenario> player(new QLibScenario);
    bool ok = QLibSucceeded(player->Open(system.Get(), true)) || Fail("opening the project");
    ok = ok && (QLibSucceeded(player->CheckScriptTo(nullptr, (outdir + "/debug.txt").c_str())) ||
                Fail("running the script check"));
    ok = ok && (QLibSucceeded(player->OpenDebugWindow(nullptr)) || Fail("opening the debug window"));
    ok = ok && (host->captured || Fail("capturing the screens"));
    player->Close();
    RegisterCurrentApp(nullptr);
    QLibIfSingleton<IQScDevHost>::Set(IQScDevHost::IID, nullptr);
    RegisterFontMaker(nullptr);
    return ok;
}

void AddRows() {
    QLibAddStageFactoryRows();
    RegisterCDBFactoryRows();
    RegisterArchiveFactoryRows();
}

}  // namespace

int main(int argc, char** argv) { return windowcheck::CheckMain(argc, argv, "devtools_check", AddRows, Run); }
