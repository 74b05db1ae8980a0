// The application as the game flow's host: each step of the flow is the AppClass
// operation of that name, the yes/no question and the message box are the game's own
// widgets, the gallery is the gallery screen, the load screen the save and load
// screen in load mode. Main thread only.
#pragma once
#include <string>

#include "game/shell/app_class.h"
#include "game/shell/game_flow.h"

class AppFlowHost : public gameflow::GameFlowHost {
public:
    explicit AppFlowHost(AppClass* app) : m_app(app) {}

    HRESULT InitGame() override { return m_app->InitGame(); }
    void Opening() override { m_app->Opening(); }
    int32_t TitleScreen(int32_t previousCode) override { return m_app->TitleScreen(previousCode); }
    HRESULT RunGame(const char* path) override { return m_app->RunGame(path); }
    bool AskYesNo(const char* question) override;
    void ReleasePlayer() override { m_app->ReleasePlayer(); }
    std::string CommandLine() override { return m_app->GetCommandLine(); }
    void ClearCommandLine() override { m_app->SetCommandLine(""); }
    std::string LoadRefusalText(const std::string& command) override { return m_app->LoadRefusalText(command); }
    IQScPlayer* Player() override { return m_app->GetPlayer(); }
    void LoadMenuFonts() override { m_app->LoadMenuFonts(); }
    ref_ptr<IQScDirector> NewDirector() override;
    // The main window's menu bar follows the game run.
    void SetMenuState(int32_t state) override;
    ref_ptr<IQStream> OpenSave(const char* path) override;
    void ShowMessage(const char* text) override;
    void ReportError(const char* text) override;
    void ReportLoggedError(const char* text) override;
    bool RunGallery() override;
    bool RunLoadScreen(std::string* path) override;

private:
    AppClass* m_app;
};
