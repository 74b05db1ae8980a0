// The task list on a freedesktop.org desktop. The fixed task "start a new game" is an
// action of the desktop entry that the install puts in share/applications (GNOME and KDE
// show it in the application's menu; its command goes through the single-instance
// hand-over like every other start). The recent saves go into the desktop's list of
// recently used files, $XDG_DATA_HOME/recently-used.xbel, which file managers and
// launchers show: one bookmark per save, newest first, with the save's own MIME type
// (registered by the install) and a command that loads that save.
//
// The resume task has its place there too: when the task list holds it, the interrupted
// game's save is listed first, named with the task's title and the save's own time
// ("中断したゲームを再開する(2026/12/16  9:05)"), with a command that resumes it
// ("load_abortdata"). The installed desktop entry's action does the same from the
// application's menu.
//
// The list is read and written by the desktop's own implementation of its format
// (platform/recent_files.h). Each commit replaces the bookmarks this program wrote
// before (those whose only application is this program) and keeps every other
// application's bookmark as the desktop reads it. Every file gets at most one bookmark,
// as the desktop's readers refuse a list that names a file twice: a save that another
// application's bookmark names keeps that one, and of two bookmarks of one file in a
// list broken earlier the first stays. The file is rewritten whole through a temporary
// file and a rename, so a reader never sees half of it. A list that is no file, that the
// desktop's reader refuses, or that is larger than a few MiB (the desktop keeps its own
// far smaller) is left as it stands, unread in the last case, noted in the system log
// (a list too large once per backend). At most kMaxRecentSaves saves are listed, as many
// as a taskbar list shows by default. Nothing is written outside the data folder given.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/jump_list.h"

class FreedesktopJumpListBackend : public JumpListBackend {
public:
    static constexpr size_t kMaxRecentSaves = 10;
    // The MIME type of a save file, as the install's shared-mime-info package names it.
    static constexpr const char* kSaveMimeType = "application/x-qlib-save";
    // The application name the bookmarks carry.
    static constexpr const char* kApplicationName = "qlib-player";

    // dataFolder: the folder of recently-used.xbel (native path; empty: $XDG_DATA_HOME,
    // else ~/.local/share). command: the program and the arguments before a load
    // command, each given whole (they are quoted for the list's command line).
    FreedesktopJumpListBackend(std::string dataFolder, std::vector<std::string> command);

    // Where the interrupted game's save is: its engine path, or empty when there is
    // none. Without a locator the resume task gets no bookmark.
    using SaveLocator = std::function<std::string()>;
    void SetResumeSaveLocator(SaveLocator locator) { m_resumeSave = std::move(locator); }

    void Commit(const std::vector<JumpListCategory>& categories) override;

    // The path of the list written.
    const std::string& GetPath() const { return m_path; }
    // Whether the last commit wrote the list.
    bool LastCommitWrote() const { return m_wrote; }

private:
    std::string m_path;
    std::vector<std::string> m_command;
    SaveLocator m_resumeSave;
    bool m_wrote = false;
    bool m_toldTooLarge = false;
};
