#include "game/shell/config_dialog.h"

#include "game/screen_hooks.h"
#include "sound/sc_voice_mng.h"

AVGConfigDlg::AVGConfigDlg() : AVGConfigDlg(ConfigDialogEnv::FromApp()) {}

AVGConfigDlg::AVGConfigDlg(ConfigDialogEnv env) : m_env(std::move(env)) {}

AVGConfigDlg::~AVGConfigDlg() = default;

ConfigDialogEnv ConfigDialogEnv::FromApp() { return {}; }

void AVGConfigDlg::DoModal(const char*) {}

void RunConfigDialog(const char* startPage) {
    AVGConfigDlg dialog;
    dialog.DoModal(startPage);
}

void InstallConfigDialog() {
    game::SetConfigDialogHook([](const std::string& page) { RunConfigDialog(page.empty() ? nullptr : page.c_str()); });
}
