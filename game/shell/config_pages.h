// The five pages of the configuration sheet as data: every control that carries a
// setting or an action, the kind of its wrapper, the configuration key it edits
// (relative to the configuration root "config/v2.0"), the choices with the value each
// stores, the ranges of the track bars, and the page layouts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_dialogs.h"

namespace ConfigIds {
enum : uint32_t {
    Screen = 1100,
    ScreenEffect = 1101,
    TextSpeed = 1102,
    TextAlpha = 1103,
    TextFont = 1104,
    TextSize = 1105,
    MessageSkip = 1200,
    AutoSpeed = 1201,
    ScreenReplay = 1202,
    VoiceReplay = 1203,
    HistoryNum = 1204,
    HistoryMode = 1205,
    ConfirmAbort = 1206,
    ConfirmSave = 1207,
    ConfirmLoad = 1208,
    MouseMove = 1300,
    MouseHide = 1301,
    RightButton = 1302,
    MiddleButton = 1303,
    FirstKey = 1310,  // 1310-1319 the main keys, 1320-1329 the second keys
    LastKey = 1329,
    KeyDefaults = 1390,
    Trash = 1009,
    ResumeOnBoot = 1010,
    CpuShare = 1400,
    DiskUsage = 1402,
    DestMyGame = 1403,
    DestSavedGame = 1404,
    DestFolder = 1405,
    DestBrowse = 1406,
    DestPath = 1407,
    DestOpen = 1408,
    JpegQuality = 1410,
    OpenScreenshots = 1411,
    PrintScreen = 1412,
    Master = 1500,
    Bgm = 1501,
    Se = 1502,
    Voice = 1503,
    MusicOverVoice = 1504,
    FirstSpeaker = 1511,  // 1511-1516 the per-speaker volumes, in the order of the speakers
    LastSpeaker = 1516,
    StopVoice = 1520,
};
}

// How a control is set and stored.
enum class ConfigKind : uint8_t {
    StringCombo,  // string values
    NumberCombo,  // number values
    KeyCombo,     // the key-name list, virtual-key codes
    FontCombo,    // the installed font faces
    StringCheck,  // a check box storing one of two texts
    LongCheck,    // a check box storing one of two numbers
    Track,        // a track bar storing its position times scale
    Radio,        // a save-destination choice
    Button,
    Static,
    Edit,
};

struct ConfigChoice {
    const char* text;
    const char* value;  // string value (null for a number value)
    int32_t number;
};

struct ConfigControl {
    uint32_t id;
    int32_t page;
    ConfigKind kind;
    const char* label;  // the row's label, or the caption of a check box, radio button or button
    const char* key;    // relative to the configuration root; null when none
    std::vector<ConfigChoice> choices;
    // Check boxes: the stored values for checked and unchecked.
    const char* checkedText = nullptr;
    const char* uncheckedText = nullptr;
    int32_t checkedNumber = 0, uncheckedNumber = 0;
    // Track bars.
    int32_t minimum = 0, maximum = 0, step = 1, scale = 1;
    bool tickAtZero = false;
    const char* lowLabel = nullptr;
    const char* highLabel = nullptr;
};

// Every control of the five pages, page by page in the order of its rows.
const std::vector<ConfigControl>& ConfigControls();
const ConfigControl* FindConfigControl(uint32_t id);

// The twenty key assignments: the key name below "control", and the default code.
struct KeyAssignment {
    uint32_t id;
    const char* key;  // relative to the "control" node ("keyconf_push", "second/keyconf_push")
    int32_t defaultCode;
};
const std::vector<KeyAssignment>& KeyAssignments();
const KeyAssignment* FindKeyAssignment(uint32_t id);

// A speaker of the per-speaker volumes (キャラ別音声調節): the name as the scenario's name
// cells write it (the volume is "sound/name/<name>"), and the voice its slider plays.
struct ConfigSpeaker {
    std::string name;   // CP932
    std::string voice;  // a voice name, as the voice cells write it
};
constexpr size_t kMaxConfigSpeakers = ConfigIds::LastSpeaker - ConfigIds::FirstSpeaker + 1;
// The game's speakers: the rows of the game's table "scenario/_speaker" (columns %name%
// and %test_voice%, in order, at most kMaxConfigSpeakers); without that table the two
// speakers 紗希 ("sys_kaho_test") and 美空 ("sys_tova_test").
std::vector<ConfigSpeaker> LoadConfigSpeakers();
std::vector<ConfigSpeaker> DefaultConfigSpeakers();

// The page titles and the sheet's dialog description (the five pages with their
// labels, group boxes and controls, then OK, キャンセル and 適用), with a volume slider
// for each speaker.
extern const char* const kConfigPageTitles[5];
constexpr int32_t kConfigApply = 3;  // the 適用 button's id
platform::DialogDesc BuildConfigSheetDesc(const std::vector<ConfigSpeaker>& speakers = DefaultConfigSpeakers());
