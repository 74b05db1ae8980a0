// Paths of the configuration trees that more than one part of the player reads or
// writes (the system, local, page, global and configuration trees, and the nodes of
// the scenario's tables and requests): one spelling for each.
#pragma once

namespace treepath {

// Gives each tree path one compile-time string, which DumpTables, for one, hands to GetData to
// find a node. A slash parts the levels of a path, while an underscore belongs to the name of a
// single level. The constants hold no state and do not tell which tree a path belongs to, so the
// caller has to pick the right tree. Being inline, each is one object for the whole program,
// however many sources include the header. The groups stand in alphabetical order of their first
// level, and a new path belongs in the group of its own.
inline constexpr char kAppCopyright[] = "app/copyright";
inline constexpr char kAppManufacture[] = "app/manufacture";
inline constexpr char kAppName[] = "app/name";
inline constexpr char kAppProductname[] = "app/productname";
// The suffix is part of the last level's name, so this node is a sibling of "app/productname": a
// lookup of one does not find the other.
inline constexpr char kAppProductnameA[] = "app/productname_a";

// Two levels only: "lastload_saveuid" is a single name. The similar path under "game" is three
// deep, "game/lastautosave/save_uid".
inline constexpr char kAutosaveLastloadSaveuid[] = "autosave/lastload_saveuid";

inline constexpr char kAvgAutoPlayEnable[] = "avg/auto_play/enable";
inline constexpr char kAvgAutoPlayState[] = "avg/auto_play/state";
inline constexpr char kAvgMemoryIsmemory[] = "avg/memory/ismemory";
inline constexpr char kAvgSkipToMenuEnable[] = "avg/skip_to_menu/enable";
inline constexpr char kAvgSkipToMenuState[] = "avg/skip_to_menu/state";
// "window_hide" is one level here. The page setting with the same words splits them,
// "page_setting/window/hide", so neither string can be derived from the other.
inline constexpr char kAvgWindowHideState[] = "avg/window_hide/state";

inline constexpr char kBgNo[] = "bg/no";

inline constexpr char kCgNo[] = "cg/no";

inline constexpr char kCheckAvgBehaviorCheckFileexist[] = "check_avg/behavior/check_fileexist";

// The two notes below are siblings of this node, not children of it, so emptying either of them
// leaves the destination itself as it was.
inline constexpr char kConfigSavedest[] = "config/savedest";
// A note that earlier builds wrote of the user folder whose saves a change of
// destination was copying into the folder "config/savedest" names. This build never
// writes it: a start that finds it keeps the folder in use, tells once where saves of
// the game were left in the folder noted, and empties it.
inline constexpr char kConfigSavedestFrom[] = "config/savedest_from";
// The user folder a change of destination is copying the saves into, while that copy
// runs (emptied when it ends): a run killed during the copy leaves it, and the next
// start removes what the cut copy left in that folder's save folders.
inline constexpr char kConfigSavedestCopying[] = "config/savedest_copying";

inline constexpr char kControlAutoplaySpeed[] = "control/autoplay_speed";
inline constexpr char kControlBypassConfAbort[] = "control/bypass_conf_abort";
inline constexpr char kControlBypassConfLoad[] = "control/bypass_conf_load";
inline constexpr char kControlBypassConfSave[] = "control/bypass_conf_save";
inline constexpr char kControlHistoryMode[] = "control/history_mode";
inline constexpr char kControlHistoryNum[] = "control/history_num";
inline constexpr char kControlMessageSkip[] = "control/message_skip";
inline constexpr char kControlMiddleButton[] = "control/middle_button";
inline constexpr char kControlMouseHide[] = "control/mouse_hide";
inline constexpr char kControlMouseMove[] = "control/mouse_move";
inline constexpr char kControlRightButton[] = "control/right_button";
inline constexpr char kControlScreenReplay[] = "control/screen_replay";
inline constexpr char kControlVoiceAutoReplay[] = "control/voice_auto_replay";

inline constexpr char kEffectContinual[] = "effect/continual";
inline constexpr char kEffectLine[] = "effect/line";

inline constexpr char kExecPtrLabel[] = "exec_ptr/label";
inline constexpr char kExecPtrLineno[] = "exec_ptr/lineno";
inline constexpr char kExecPtrRow[] = "exec_ptr/row";

inline constexpr char kExitCode[] = "exit/code";

inline constexpr char kFontTextBlur[] = "font/text/blur";
inline constexpr char kFontTextSize[] = "font/text/size";

// The level is spelled "chaptor" in the path itself, and that spelling is the key. Changed here
// alone, it would no longer match a tree that holds the node under it.
inline constexpr char kGameChaptorTitle[] = "game/chaptor/title";
inline constexpr char kGameLastautosaveSaveUid[] = "game/lastautosave/save_uid";
inline constexpr char kGameName[] = "game/name";
inline constexpr char kGamePlaytime[] = "game/playtime";
// Differs from "save/uid" only by its first level. The two are separate nodes, and writing one
// does not change the other.
inline constexpr char kGameSaveUid[] = "game/save/uid";
inline constexpr char kGameUid[] = "game/uid";

inline constexpr char kGlobalSavedataFilename[] = "global_savedata/filename";

inline constexpr char kInfoMax[] = "info/max";
inline constexpr char kInfoNum[] = "info/num";

inline constexpr char kMenuInfoOrder[] = "menu_info/order";
inline constexpr char kMenuInfoTitle[] = "menu_info/title";

inline constexpr char kMusicFrom[] = "music/from";
inline constexpr char kMusicNo[] = "music/no";
inline constexpr char kMusicVolume[] = "music/volume";

// Three parents (current, default, last_enter) carry the same pair of leaves, first and last. Code
// that copies a name from one parent to another has to move both leaves, or the halves of two
// names get mixed.
inline constexpr char kNamemodCurrentFirst[] = "namemod/current/first";
inline constexpr char kNamemodCurrentLast[] = "namemod/current/last";
inline constexpr char kNamemodDefaultFirst[] = "namemod/default/first";
inline constexpr char kNamemodDefaultLast[] = "namemod/default/last";
inline constexpr char kNamemodEnable[] = "namemod/enable";
inline constexpr char kNamemodLastEnterFirst[] = "namemod/last_enter/first";
inline constexpr char kNamemodLastEnterLast[] = "namemod/last_enter/last";

inline constexpr char kOverlapName[] = "overlap/name";

// The page_setting paths are three deep: the middle level groups values that belong together, here
// the three times under "music_fade".
inline constexpr char kPageSettingMusicFadeFadeinTime[] = "page_setting/music_fade/fadein_time";
inline constexpr char kPageSettingMusicFadeFadeoutTime[] = "page_setting/music_fade/fadeout_time";
inline constexpr char kPageSettingMusicFadeVolchangeTime[] = "page_setting/music_fade/volchange_time";
inline constexpr char kPageSettingPageSkipPageflag[] = "page_setting/page_skip/pageflag";
inline constexpr char kPageSettingPageSkipReadflag[] = "page_setting/page_skip/readflag";
inline constexpr char kPageSettingSceneFadeDynamic[] = "page_setting/scene_fade/dynamic";
inline constexpr char kPageSettingSceneFadeNonwait[] = "page_setting/scene_fade/nonwait";
inline constexpr char kPageSettingSceneFadeTime[] = "page_setting/scene_fade/time";
inline constexpr char kPageSettingSceneFadeType[] = "page_setting/scene_fade/type";
inline constexpr char kPageSettingVoiceSettingVolume[] = "page_setting/voice_setting/volume";
inline constexpr char kPageSettingWindowHide[] = "page_setting/window/hide";

// Not the same node as "bg/no": the "plane" level in front makes it a different branch, and the
// same holds for "plane/cg/no" and "cg/no".
inline constexpr char kPlaneBgNo[] = "plane/bg/no";
inline constexpr char kPlaneBgPlaneInfoAlpha[] = "plane/bg/plane_info/alpha";
inline constexpr char kPlaneCgNo[] = "plane/cg/no";

// DumpTables takes this node from the table tree and uses it only if its type is a string array.
// If the node is missing or has another type, the archive gets the single entry "tabledata" and
// the dump can still succeed.
inline constexpr char kProjectFiles[] = "project/files";
inline constexpr char kProjectMacrofiles[] = "project/macrofiles";

inline constexpr char kResultId[] = "result/id";

inline constexpr char kSaveUid[] = "save/uid";

inline constexpr char kSavedataThumbnail[] = "savedata/thumbnail";
// The sizes sit beside "savedata/thumbnail", not below it, so they have to be read and written by
// their own paths.
inline constexpr char kSavedataThumbnailSizeCx[] = "savedata/thumbnail_size_cx";
inline constexpr char kSavedataThumbnailSizeCy[] = "savedata/thumbnail_size_cy";

// Lives for one "$" row: RunSequenceRow removes the parent "sequence" before it writes this node
// and its parameters, so that nothing of the previous command is left over. A reader that needs
// the values longer has to copy them before the next such row.
inline constexpr char kSequenceCommand[] = "sequence/command";
inline constexpr char kSequenceParam[] = "sequence/param";

inline constexpr char kSettingScreen[] = "setting/screen";

inline constexpr char kSoundBgm[] = "sound/bgm";
inline constexpr char kSoundMaster[] = "sound/master";
inline constexpr char kSoundMusicOverVoice[] = "sound/music_over_voice";
inline constexpr char kSoundMute[] = "sound/mute";
inline constexpr char kSoundSe[] = "sound/se";
inline constexpr char kSoundStopVoicePageend[] = "sound/stop_voice_pageend";
inline constexpr char kSoundVoice[] = "sound/voice";

// "sys" and "system" are two different first levels. A path moved from one to the other names
// another node, even if the rest is equal.
inline constexpr char kSysExecCount[] = "sys/exec_count";
inline constexpr char kSysLabel[] = "sys/label";
inline constexpr char kSysLifetime[] = "sys/lifetime";
inline constexpr char kSysStackLevel[] = "sys/stack_level";

inline constexpr char kSystemCpuShare[] = "system/cpu_share";
inline constexpr char kSystemHistoryActive[] = "system/history/active";
inline constexpr char kSystemHistoryInputHide[] = "system/history/input/hide";
inline constexpr char kSystemJpegQuality[] = "system/jpeg_quality";
inline constexpr char kSystemPrintscreenEnable[] = "system/printscreen_enable";
inline constexpr char kSystemResumeOnBoot[] = "system/resume_on_boot";
inline constexpr char kSystemSaveLastsavefolder[] = "system/save/lastsavefolder";
// Lies directly under "system", while "system/save/lastsavefolder" lies one level deeper. The
// constants' names drop slashes and underscores alike, so the depth can be read only from the
// string.
inline constexpr char kSystemSaveUseTrashbox[] = "system/save_use_trashbox";

// The name and the true name are separate leaves under "text": setting one leaves the other at its
// old value.
inline constexpr char kTextName[] = "text/name";
inline constexpr char kTextText[] = "text/text";
inline constexpr char kTextTrueName[] = "text/true_name";
inline constexpr char kTextVoice[] = "text/voice";

inline constexpr char kTitlescreenCommandname[] = "titlescreen/commandname";
inline constexpr char kTitlescreenCommandparam[] = "titlescreen/commandparam";
inline constexpr char kTitlescreenExec[] = "titlescreen/exec";

inline constexpr char kViewScreen[] = "view/screen";
// Not a child of "view/screen" but its neighbour, because the underscore does not part levels.
// "setting/screen" is a third node, in another branch.
inline constexpr char kViewScreenEffect[] = "view/screen_effect";
inline constexpr char kViewTextSpeed[] = "view/text_speed";
inline constexpr char kViewTextfont[] = "view/textfont";
inline constexpr char kViewTextsizeAdj[] = "view/textsize_adj";
inline constexpr char kViewTextwindowAlpha[] = "view/textwindow_alpha";

inline constexpr char kWinDialogActive[] = "win_dialog/active";
inline constexpr char kWinDialogHwnd[] = "win_dialog/hwnd";

}  // namespace treepath
