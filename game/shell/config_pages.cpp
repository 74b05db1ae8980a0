/*
 * Holds the settings sheet as a table of controls and turns that table into a dialog description.
 * The table is built once, on first request, and takes its keyboard entries from the key
 * assignments, which are a static list of their own. The sheet builder walks page by page, looks
 * most rows up by id and hands them to a layout helper whose y cursor moves down as rows are
 * placed. Rows that need several controls side by side are placed by hand with ids that must match
 * the table. Speaker sliders are the one part that depends on input: their captions come from the
 * list passed in.
 */
#include "game/shell/config_pages.h"

#include <string>

#include "core/string_util.h"
#include "game/rename_dialog.h"
#include "scenario/tree_paths.h"
#include "storage/csv_read.h"

// The index is the page number stored in ConfigControl::page, so the order here, in the table and
// in desc.pages has to stay the same. The extern declaration in the header is what gives this
// const array external linkage.
const char* const kConfigPageTitles[5] = {"表示", "操作", "入力", "システム", "サウンド"};

namespace {

using K = ConfigKind;

// Sets the kind to StringCombo; a list that stores numbers or font faces is made with this too and
// has its kind changed before it is added.
ConfigControl Combo(uint32_t id, int32_t page, const char* label, const char* key, std::vector<ConfigChoice> choices) {
    ConfigControl c{id, page, K::StringCombo, label, key, std::move(choices)};
    return c;
}

ConfigControl StringCheck(uint32_t id, int32_t page, const char* label, const char* key, const char* on,
                          const char* off) {
    // The braces fill the fields in declaration order (id, page, kind, label, key, choices), so
    // reordering ConfigControl would silently shift them. The fields after choices keep their
    // defaults until set below.
    ConfigControl c{id, page, K::StringCheck, label, key, {}};
    c.checkedText = on;
    c.uncheckedText = off;
    return c;
}

// The stored numbers are free: checked may be the 0 and unchecked the 1, as the confirmation boxes
// of page 1 use it.
ConfigControl LongCheck(uint32_t id, int32_t page, const char* label, const char* key, int32_t on, int32_t off) {
    ConfigControl c{id, page, K::LongCheck, label, key, {}};
    c.checkedNumber = on;
    c.uncheckedNumber = off;
    return c;
}

// Leaves scale at 1 and tickAtZero at false, so the position is stored as it stands unless the
// caller changes them.
ConfigControl Track(uint32_t id, int32_t page, const char* label, const char* key, int32_t minimum, int32_t maximum,
                    int32_t step, const char* low, const char* high) {
    ConfigControl c{id, page, K::Track, label, key, {}};
    c.minimum = minimum;
    c.maximum = maximum;
    c.step = step;
    c.lowLabel = low;
    c.highLabel = high;
    return c;
}

// For controls that edit no setting by themselves: the key stays null, so code that walks the
// table must test it before use.
ConfigControl Plain(uint32_t id, int32_t page, ConfigKind kind, const char* label) {
    return ConfigControl{id, page, kind, label, nullptr, {}};
}

// Both mouse button lists copy these choices. The vector is filled while the program starts, so
// the table must not be requested from a static initializer in another source file, which could
// run earlier and copy an empty list.
const std::vector<ConfigChoice> kButtonActions = {
    {"メッセージスキップ", "message_skip", 0}, {"システムメニュー", "system_menu", 0},
    {"ウィンドウ消去", "window_hide", 0},      {"次の選択肢までスキップ", "skip_to_menu", 0},
    {"オートプレイ", "autoplay", 0},           {"ミュート", "mute_switch", 0}};

// Entries keep bare pointers to their labels and keys, so anything added here needs text that
// lives as long as the program, such as a literal.
std::vector<ConfigControl> BuildControls() {
    std::vector<ConfigControl> v;
    // 表示
    v.push_back(Combo(1100, 0, "スクリーンモード:", treepath::kViewScreen,
                      {{"ウィンドウモード", "window", 0}, {"フルスクリーン", "full32", 0}}));
    v.push_back(Combo(1101, 0, "画面演出:", treepath::kViewScreenEffect,
                      {{"高速", "high", 0}, {"通常", "normal", 0}, {"なし", "none", 0}}));
    v.push_back(Combo(1102, 0, "文字描画:", treepath::kViewTextSpeed, {{"高速", "high", 0}, {"通常", "normal", 0}}));
    v.push_back(Track(1103, 0, "テキストウィンドウ濃度:", treepath::kViewTextwindowAlpha, 0, 255, 16, "薄い", "濃い"));
    // The choices stay empty because the faces are the installed ones, known only at run time;
    // FontCombo marks the list as one to be filled later.
    ConfigControl font = Combo(1104, 0, "本文で使用するフォント:", treepath::kViewTextfont, {});
    font.kind = K::FontCombo;
    v.push_back(font);
    // With scale 2 the eleven positions from -5 to 5 stand for stored values from -10 to 10 in
    // steps of two: position 3 stores 6.
    ConfigControl size = Track(1105, 0, "文字サイズ微調整:", treepath::kViewTextsizeAdj, -5, 5, 1, "－", "＋");
    size.scale = 2;
    size.tickAtZero = true;
    v.push_back(size);
    // 操作
    v.push_back(
        StringCheck(1200, 1, "未読のテキストはスキップしない", treepath::kControlMessageSkip, "readonly", "all"));
    v.push_back(
        Track(1201, 1, "オートプレイ時の改行待ち時間:", treepath::kControlAutoplaySpeed, -5, 5, 1, "短い", "長い"));
    v.push_back(StringCheck(1202, 1, "画像も再現する", treepath::kControlScreenReplay, "enable", "disable"));
    v.push_back(StringCheck(1203, 1, "音声のあるページでは音声を自動的に再生する", treepath::kControlVoiceAutoReplay,
                            "enable", "disable"));
    // The choices carry null texts and real numbers, so the kind must become NumberCombo before
    // the entry is added; as a StringCombo it would offer null values.
    ConfigControl history = Combo(1204, 1, "ログの記録数:", treepath::kControlHistoryNum,
                                  {{"省メモリ(20)", nullptr, 20},
                                   {"通常(100)", nullptr, 100},
                                   {"多い(200)", nullptr, 200},
                                   {"とても多い(500)", nullptr, 500}});
    history.kind = K::NumberCombo;
    v.push_back(history);
    v.push_back(Combo(1205, 1, "表示モード:", treepath::kControlHistoryMode,
                      {{"単ページモード", "single", 0}, {"複ページモード", "multi", 0}}));
    // The key bypasses the confirmation while the caption asks for it, so the numbers are
    // reversed: a checked box stores 0, an unchecked one 1. The next two entries work the same
    // way.
    v.push_back(LongCheck(1206, 1, "ゲーム中断を確認する", treepath::kControlBypassConfAbort, 0, 1));
    v.push_back(LongCheck(1207, 1, "セーブを確認する", treepath::kControlBypassConfSave, 0, 1));
    v.push_back(LongCheck(1208, 1, "ロードを確認する", treepath::kControlBypassConfLoad, 0, 1));
    // 入力
    v.push_back(StringCheck(1300, 2, "フォーカスの合ったボタンにマウスカーソルを自動的に移動する",
                            treepath::kControlMouseMove, "enable", "disable"));
    v.push_back(Combo(1301, 2, "マウスカーソルの自動消去時間:", treepath::kControlMouseHide,
                      {{"2秒", "2sec", 0}, {"5秒", "5sec", 0}, {"10秒", "10sec", 0}, {"消去しない", "disable", 0}}));
    v.push_back(Combo(1302, 2, "マウス右ボタンカスタマイズ:", treepath::kControlRightButton, kButtonActions));
    v.push_back(Combo(1303, 2, "マウス中ボタンカスタマイズ:", treepath::kControlMiddleButton, kButtonActions));
    for (const KeyAssignment& k : KeyAssignments()) {
        // The label is null because the layout captions a main key and its second key together
        // from kKeyLabels. The key text stays relative to the "control" node, as KeyAssignment
        // holds it.
        ConfigControl c{k.id, 2, K::KeyCombo, nullptr, k.key, {}};
        v.push_back(c);
    }
    v.push_back(Plain(1390, 2, K::Button, "デフォルトに戻す"));
    // システム
    v.push_back(Plain(1402, 3, K::Static, "セーブデータのディスク使用量"));
    // The numeric choices are stored as text because they share one StringCombo with "max", which
    // has no number.
    v.push_back(Combo(1400, 3, "CPU使用率:", treepath::kSystemCpuShare,
                      {{"低い", "-2", 0},
                       {"低め", "-1", 0},
                       {"通常", "0", 0},
                       {"高め", "1", 0},
                       {"高い", "2", 0},
                       {"MAX", "max", 0}}));
    v.push_back(Plain(1403, 3, K::Radio, "マイドキュメント"));
    v.push_back(Plain(1404, 3, K::Radio, "[保存したゲーム]フォルダ"));
    v.push_back(Plain(1405, 3, K::Radio, "フォルダを指定する"));
    v.push_back(Plain(1406, 3, K::Button, "参照..."));
    v.push_back(Plain(1407, 3, K::Edit, nullptr));
    v.push_back(Plain(1408, 3, K::Button, "開く"));
    // This id and the next lie outside the 14xx run of the page. Lookup compares whole ids, so
    // being unique is what counts, not the range.
    v.push_back(
        LongCheck(1009, 3, "セーブデータを削除する際はごみ箱へ移動する", treepath::kSystemSaveUseTrashbox, 1, 0));
    v.push_back(Combo(1010, 3, "起動時に前回の続きをロードする:", treepath::kSystemResumeOnBoot,
                      {{"無効", "non", 0}, {"ロードする", "auto", 0}, {"確認する", "confirm", 0}}));
    v.push_back(LongCheck(1412, 3, "スクリーンキャプチャーを有効にする", treepath::kSystemPrintscreenEnable, 1, 0));
    v.push_back(Combo(1410, 3, "保存品質:", treepath::kSystemJpegQuality,
                      {{"エコノミー", "economy", 0},
                       {"スタンダード", "standard", 0},
                       {"ファイン", "fine", 0},
                       {"スーパーファイン", "s.fine", 0}}));
    v.push_back(Plain(1411, 3, K::Button, "保存フォルダを開く"));
    // サウンド
    v.push_back(Track(1500, 4, "マスタボリューム:", treepath::kSoundMaster, -10, 0, 1, "小", "大"));
    v.push_back(Track(1501, 4, "音楽ボリューム:", treepath::kSoundBgm, -10, 0, 1, "小", "大"));
    v.push_back(Track(1502, 4, "効果音ボリューム:", treepath::kSoundSe, -10, 0, 1, "小", "大"));
    v.push_back(Track(1503, 4, "音声ボリューム:", treepath::kSoundVoice, -10, 0, 1, "小", "大"));
    v.push_back(Combo(1504, 4, "音声再生時に音楽の音量を下げる:", treepath::kSoundMusicOverVoice,
                      {{"大きく下げる", "down_more", 0}, {"下げる", "down", 0}, {"下げない", "disable", 0}}));
    v.push_back(StringCheck(1520, 4, "改ページ時にセリフの音声再生を停止する", treepath::kSoundStopVoicePageend,
                            "enable", "disable"));
    // The speakers' volumes: their labels and keys come from the game's speakers.
    for (uint32_t id = ConfigIds::FirstSpeaker; id <= ConfigIds::LastSpeaker; ++id)
        v.push_back(Track(id, 4, nullptr, nullptr, -10, 0, 1, "小", "大"));
    return v;
}

// ---- Layout ----

constexpr int32_t kRow = 24;
// Horizontal positions shared by the pages: captions start at 20 and controls at 290. The second
// key column begins at 290 + 150 = 440 and ends at 580, inside the group box that spans 4 to 588.
constexpr int32_t kLabelX = 20;
constexpr int32_t kControlX = 290;
constexpr int32_t kComboWidth = 210;
constexpr int32_t kGroupWidth = 584;

// Collects the controls of one page from top to bottom. Calls go Group, then rows, then EndGroup;
// groups do not nest, since only one open box is remembered. Label and Add leave y alone, so
// several controls can share a line and the caller moves y afterwards.
class PageLayout {
public:
    explicit PageLayout(const char* title) { page.title = title; }

    void Group(const char* title) {
        platform::ControlDesc g = At(platform::ControlKind::GroupBox, 0, title, 4, y);
        g.width = kGroupWidth;
        // An index is kept rather than a pointer, because later push_back calls may move the
        // vector's elements.
        m_group = page.controls.size();
        page.controls.push_back(g);
        y += 22;
    }
    // Closes the box once its contents are known. A group opened at y 4 with two rows goes 4 + 22
    // + 2 * 24 = 74, so its height is 74 - 4 + 2 = 72 and the next group starts at 82.
    void EndGroup() {
        page.controls[m_group].height = y - page.controls[m_group].y + 2;
        y += 8;
    }
    // Text sits 3 lower than the controls of the same line. An id of 0 is used for captions nobody
    // has to address later.
    void Label(const char* text, int32_t x, int32_t id = 0) {
        page.controls.push_back(At(platform::ControlKind::Label, id, text, x, y + 3));
    }
    void Add(platform::ControlKind kind, uint32_t id, const char* text, int32_t x, int32_t width) {
        platform::ControlDesc c = At(kind, int32_t(id), text ? text : "", x, y);
        c.width = width;
        page.controls.push_back(c);
    }
    // One control of the table on a row of its own.
    void Row(const ConfigControl& c) {
        // Picks the shape of the row from the kind. Kinds not named here, such as KeyCombo, Radio
        // or Button, would come out as a plain label, so the sheet builder places those with Add
        // instead.
        switch (c.kind) {
            case ConfigKind::StringCombo:
            case ConfigKind::NumberCombo:
            case ConfigKind::FontCombo:
                Label(c.label, kLabelX);
                Add(platform::ControlKind::ComboBox, c.id, "", kControlX, kComboWidth);
                break;
            case ConfigKind::StringCheck:
            case ConfigKind::LongCheck: Add(platform::ControlKind::CheckBox, c.id, c.label, kLabelX, 0); break;
            case ConfigKind::Track:
                // Caption at 20, low label at 290, bar from 330 to 500, high label at 508, all on
                // one line.
                Label(c.label, kLabelX);
                Label(c.lowLabel, kControlX);
                Add(platform::ControlKind::TrackBar, c.id, "", kControlX + 40, 170);
                Label(c.highLabel, kControlX + 218);
                break;
            default: Add(platform::ControlKind::Label, c.id, c.label, kLabelX, 0); break;
        }
        y += kRow;
    }
    // The id must be in the table, because the lookup result is dereferenced without a test.
    void Row(uint32_t id) { Row(*FindConfigControl(id)); }

    platform::DialogPage page;
    int32_t y = 4;

private:
    // A null text becomes an empty string here, since building a std::string from null is
    // undefined; this lets table entries without a label pass through.
    static platform::ControlDesc At(platform::ControlKind kind, int32_t id, const char* text, int32_t x, int32_t top) {
        platform::ControlDesc c;
        c.kind = kind;
        c.id = id;
        c.text = text ? text : "";
        c.x = x;
        c.y = top;
        return c;
    }
    size_t m_group = 0;
};

// Entry i captions the row of ids 1310 + i and 1320 + i, so the order must follow the first ten
// entries of KeyAssignments.
const char* const kKeyLabels[10] = {
    "ページ進める:",     "システムメニュー:",         "テキストウィンドウ消去:", "高速進行:",       "スキップ開始:",
    "オートプレイ開始:", "直前のオートセーブへ戻る:", "スクリーンショット:",     "クイックセーブ:", "クイックロード:"};

}  // namespace

// The local static is built on the first call and never changed after that, so references and
// pointers into it stay valid until the program ends.
const std::vector<ConfigControl>& ConfigControls() {
    static const std::vector<ConfigControl> controls = BuildControls();
    return controls;
}

// A linear search that returns a pointer into the shared table, or null for an unknown id. The
// caller does not own the result.
const ConfigControl* FindConfigControl(uint32_t id) {
    for (const ConfigControl& c : ConfigControls())
        if (c.id == id) return &c;
    return nullptr;
}

const std::vector<KeyAssignment>& KeyAssignments() {
    // The ids run from 1310 to 1329 without a gap, and a second key is its main key plus 10; the
    // layout computes ids from this instead of reading them here. Codes are virtual-key codes, for
    // example 13 for Enter and 112 for F1.
    static const std::vector<KeyAssignment> keys = {
        {1310, "keyconf_push", 13},
        {1311, "keyconf_menu", 27},
        {1312, "keyconf_hide", 32},
        {1313, "keyconf_ctrlskip", 17},
        {1314, "keyconf_tabskip", 9},
        {1315, "keyconf_auto", 80},
        {1316, "keyconf_back", 8},
        {1317, "keyconf_snapshot", 44},
        {1318, "keyconf_qsave", 112},
        {1319, "keyconf_qload", 116},
        {1320, "second/keyconf_push", 0},
        {1321, "second/keyconf_menu", 96},
        {1322, "second/keyconf_hide", 0},
        {1323, "second/keyconf_ctrlskip", 107},
        {1324, "second/keyconf_tabskip", 109},
        {1325, "second/keyconf_auto", 0},
        {1326, "second/keyconf_back", 0},
        {1327, "second/keyconf_snapshot", 0},
        {1328, "second/keyconf_qsave", 0},
        {1329, "second/keyconf_qload", 0},
    };
    return keys;
}

const KeyAssignment* FindKeyAssignment(uint32_t id) {
    for (const KeyAssignment& k : KeyAssignments())
        if (k.id == id) return &k;
    return nullptr;
}

std::vector<ConfigSpeaker> DefaultConfigSpeakers() { return {{"紗希", "sys_kaho_test"}, {"美空", "sys_tova_test"}}; }

// Columns are found by their headings in row 0, so they may stand in any order; the rows below
// become speakers in table order.
std::vector<ConfigSpeaker> LoadConfigSpeakers() {
    QLibCsvRead table;
    // The .bcs file is tried only when the .csv fails to load, and the built-in speakers are used
    // only when both fail.
    if (!table.Load("scenario/_speaker.csv") && !table.Load("scenario/_speaker.bcs")) return DefaultConfigSpeakers();
    int32_t name = -1, voice = -1;
    // Looks at the first 100 columns and does not stop at a match, so of two equal headings the
    // last one counts.
    for (int32_t c = 0; c < 100; ++c) {
        const std::string head = table.GetString(c, 0);
        if (QLibEqualsNoCase(head, "%name%")) name = c;
        if (QLibEqualsNoCase(head, "%test_voice%")) voice = c;
    }
    std::vector<ConfigSpeaker> speakers;
    // A table that loads but has no name column gives an empty list, not the defaults, and the
    // sheet then shows no speaker sliders.
    if (name < 0) return speakers;
    // Starts at 1 to pass the headings. Rows with an empty name are skipped and do not use up one
    // of the 1516 - 1511 + 1 = 6 places.
    for (int32_t r = 1; r < table.GetRowCount() && speakers.size() < kMaxConfigSpeakers; ++r) {
        // Without a voice column the speaker is still kept, with an empty voice name.
        ConfigSpeaker s{table.GetString(name, r), voice >= 0 ? table.GetString(voice, r) : std::string()};
        if (!s.name.empty()) speakers.push_back(s);
    }
    return speakers;
}

// Produces a description only; no window is made and no setting is read here. Every id passed to
// Row must exist in the table.
platform::DialogDesc BuildConfigSheetDesc(const std::vector<ConfigSpeaker>& speakers) {
    platform::DialogDesc desc;
    desc.title = "設定";
    desc.modal = true;
    desc.width = 600;
    desc.height = 418;

    PageLayout view(kConfigPageTitles[0]);
    view.Group("画面表示");
    view.Row(1100);
    view.Row(1101);
    view.EndGroup();
    view.Group("表示速度");
    view.Row(1102);
    view.EndGroup();
    view.Group("テキスト / フォント");
    view.Row(1103);
    view.Row(1104);
    view.Row(1105);
    view.EndGroup();

    PageLayout control(kConfigPageTitles[1]);
    control.Group("シナリオ操作");
    control.Row(1200);
    control.Row(1201);
    control.EndGroup();
    control.Group("シナリオログ");
    control.Row(1202);
    control.Row(1203);
    control.Row(1204);
    control.Row(1205);
    control.EndGroup();
    control.Group("確認ダイアログの有効／無効");
    control.Row(1206);
    control.Row(1207);
    control.Row(1208);
    control.EndGroup();

    PageLayout input(kConfigPageTitles[2]);
    input.Group("マウス");
    input.Row(1300);
    input.Row(1301);
    input.Row(1302);
    input.Row(1303);
    input.EndGroup();
    input.Group("キーボード");
    // The button shares the heading line of the two key columns, which is why y moves only after
    // all three are placed.
    input.Add(platform::ControlKind::Button, ConfigIds::KeyDefaults, "デフォルトに戻す", kLabelX, 0);
    input.Label("主キー", kControlX);
    input.Label("副キー", kControlX + 150);
    input.y += kRow;
    // Each turn places one caption and two lists: i = 3 gives ids 1313 and 1323. With 22 per line
    // the rows end at y 396 and the box at 398, within the sheet height of 418.
    for (int i = 0; i < 10; ++i) {
        input.Label(kKeyLabels[i], kLabelX);
        input.Add(platform::ControlKind::ComboBox, ConfigIds::FirstKey + uint32_t(i), "", kControlX, 140);
        input.Add(platform::ControlKind::ComboBox, ConfigIds::FirstKey + 10 + uint32_t(i), "", kControlX + 150, 140);
        input.y += 22;
    }
    input.EndGroup();

    PageLayout system(kConfigPageTitles[3]);
    system.Group("パフォーマンス");
    system.Row(1400);
    system.EndGroup();
    system.Group("セーブ");
    // Unlike other captions this one carries an id, so the sheet can address it to show the usage.
    system.Label("セーブデータのディスク使用量", kLabelX, int32_t(ConfigIds::DiskUsage));
    system.y += kRow;
    system.Row(1009);
    system.Row(1010);
    system.Label("セーブデータ保存先:", kLabelX);
    system.y += 22;
    system.Add(platform::ControlKind::RadioButton, ConfigIds::DestMyGame, "マイドキュメント", kLabelX + 16, 0);
    // Marks the first of the three radio buttons as the start of their group. It must directly
    // follow its Add, because back() is whatever was placed last.
    system.page.controls.back().groupStart = true;
    system.Add(platform::ControlKind::RadioButton, ConfigIds::DestSavedGame, "[保存したゲーム]フォルダ", 230, 0);
    system.y += kRow;
    system.Add(platform::ControlKind::RadioButton, ConfigIds::DestFolder, "フォルダを指定する", kLabelX + 16, 0);
    system.y += kRow;
    system.Add(platform::ControlKind::Edit, ConfigIds::DestPath, "", kLabelX + 16, 380);
    system.Add(platform::ControlKind::Button, ConfigIds::DestBrowse, "参照...", 426, 70);
    system.Add(platform::ControlKind::Button, ConfigIds::DestOpen, "開く", 502, 70);
    system.y += kRow;
    system.EndGroup();
    system.Group("スクリーンキャプチャー");
    system.Row(1412);
    system.Row(1410);
    system.Add(platform::ControlKind::Button, ConfigIds::OpenScreenshots, "保存フォルダを開く", kLabelX, 0);
    system.y += kRow;
    system.EndGroup();

    PageLayout sound(kConfigPageTitles[4]);
    sound.Group("音量調節");
    sound.Row(1500);
    sound.Row(1501);
    sound.Row(1502);
    sound.Row(1503);
    sound.Row(1504);
    sound.Row(1520);
    sound.EndGroup();
    sound.Group("キャラ別音声調節");
    // The second bound matters because the table has slider ids for kMaxConfigSpeakers speakers
    // only; extra speakers in the list are left out.
    for (size_t i = 0; i < speakers.size() && i < kMaxConfigSpeakers; ++i) {
        // Works on a copy, since the table is shared and const. Speaker 0 takes id 1511, speaker 1
        // takes 1512, and so on.
        ConfigControl row = *FindConfigControl(ConfigIds::FirstSpeaker + uint32_t(i));
        const std::string label = speakers[i].name + ":";
        // The pointer borrows from the local string, which is enough because Row copies the text
        // into the page before the turn ends.
        row.label = label.c_str();
        sound.Row(row);
    }
    sound.EndGroup();

    desc.pages = {view.page, control.page, input.page, system.page, sound.page};

    game::AddOkCancelButtons(desc);
    // The button is copied from the last one added, so AddOkCancelButtons has to run first;
    // everything but the id and the text is inherited.
    platform::ControlDesc apply = desc.buttons.back();
    apply.id = kConfigApply;
    apply.text = "適用";
    desc.buttons.push_back(apply);
    return desc;
}
