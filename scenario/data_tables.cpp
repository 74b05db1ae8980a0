// The data tables of a game: one loader per table, run in the order of the list at
// the end of this file.
#include "scenario/data_tables.h"

#include <map>

#include "core/string_util.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

// Columns looked at in row 0 of a data table.
constexpr int32_t kHeaderColumns = 100;
// What Find gives for a header the table lacks. The readers below turn it into an empty value, so
// a loader has to test only the columns it cannot do without.
constexpr int32_t kNoColumn = QLibScenario::kNoColumn;

// One loaded data table with its column lookup.
class DataTable {
public:
    // Keeps a reference and no cells, so the reader must outlive this object, and whatever the
    // reader loads later shows through it.
    DataTable(const QLibCsvRead& table) : m_table(table) {}
    // The rightmost of columns 0-99 whose row-0 text equals the name (ASCII case
    // ignored), or kNoColumn.
    int32_t Find(const char* name) const {
        int32_t found = QLibScenario::kNoColumn;
        // No break at a match, so a repeated header resolves to its last column: with the same
        // name in columns 2 and 7 the result is 7. A header in column 100 or beyond is not found.
        for (int32_t c = 0; c < kHeaderColumns; ++c)
            if (sctext::EqualsNoCase(m_table.GetString(c, 0), name)) found = c;
        return found;
    }
    // A missing column reads as empty text. A loader that writes an optional field without testing
    // its column therefore stores an empty item, while one that tests first leaves the item out.
    std::string Text(int32_t column, int32_t row) const {
        return column == QLibScenario::kNoColumn ? std::string() : m_table.GetString(column, row);
    }
    int32_t Int(int32_t column, int32_t row) const {
        return column == QLibScenario::kNoColumn ? 0 : m_table.GetInt(column, row);
    }
    float Float(int32_t column, int32_t row) const {
        return column == QLibScenario::kNoColumn ? 0.0f : m_table.GetFloat(column, row);
    }
    // Picks the data rows in the numbered tables: a row whose number cell the reader did not class
    // as an integer is skipped without a report.
    bool IsInt(int32_t column, int32_t row) const {
        return column != QLibScenario::kNoColumn && m_table.GetType(column, row) == QLibCsvRead::CELL_INT;
    }
    // Counts the header row too, which is why the loaders start their loops at row 1.
    int32_t Rows() const { return m_table.GetRowCount(); }

private:
    const QLibCsvRead& m_table;
};

// A name from a cell that becomes one node or item name: refused (and reported)
// when it holds a separator, so that no cell can reach elsewhere in the tree.
bool UsableName(IQScPlayer* player, const std::string& name) {
    // A refusal concerns one name only: the callers skip that entry and go on, and the load still
    // succeeds.
    if (keyName::IsValid(name)) return true;
    LogError(player, "データテーブルの名前に区切り文字は使えません(%s)", name.c_str());
    return false;
}

// One character gathered from several rows before anything is written to the tree. A later row
// with the same cloth and face replaces the earlier picture number.
struct StandCharacter {
    std::map<std::string, std::map<int32_t, int32_t>> clothes;  // cloth -> face -> picture
    std::string stx;
    std::string defaultCloth;
};

// The message goes in as an argument of "%s", so a percent sign in it is not taken as a format.
// The returned failure also ends the whole load, since Load stops at the first table that fails.
HRESULT Fail(IQScPlayer* player, const char* message) {
    LogError(player, "%s", message);
    return QLIB_E_FAIL;
}

// The zoom cell as text, "1.0" where the table has no zoom column.
std::string ZoomText(const DataTable& t, int32_t zoom, int32_t r) {
    // "%f" writes six decimals, so a cell of 1.5 becomes "1.500000" while the default stays the
    // short "1.0": compare these items as numbers, not as text.
    return zoom != kNoColumn ? QLibFormatString("%f", double(t.Float(zoom, r))) : "1.0";
}

// Event pictures: "cg/<no>" with the file, thumbnail, conceal flag, zoom and kind.
HRESULT LoadCgTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    int32_t no = t.Find("%no%"), file = t.Find("%filename%"), conceal = t.Find("%conceal%");
    int32_t thumb = t.Find("%thumbnail%"), info = t.Find("%info%"), zoom = t.Find("%defzoom%"), type = t.Find("%type%");
    // Only these three columns are required. Without a thumbnail column the item is still written,
    // as empty text; info and type are left out altogether.
    if (no == kNoColumn || file == kNoColumn || conceal == kNoColumn)
        return Fail(player, "列定義が異常です（cg table)");
    for (int32_t r = 1; r < t.Rows(); ++r) {
        if (!t.IsInt(no, r)) continue;
        // The number itself names the node: 12 gives "cg/12", and 012 read as the integer 12 would
        // land there as well.
        IQCDBNode* node = tree->GetNode(QLibFormatString("cg/%d", t.Int(no, r)).c_str());
        WriteCDBText(node, "filename", t.Text(file, r));
        WriteCDBText(node, "thumbnail", t.Text(thumb, r));
        WriteCDBText(node, "conceal", t.Text(conceal, r));
        if (info != kNoColumn) WriteCDBText(node, "info", t.Text(info, r));
        WriteCDBText(node, "defzoom", ZoomText(t, zoom, r));
        if (type != kNoColumn) WriteCDBText(node, "type", t.Text(type, r));
    }
    return QLIB_S_OK;
}

// Backgrounds: "bg/<no>" with the file and the zoom.
HRESULT LoadBgTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    int32_t no = t.Find("%no%"), file = t.Find("%filename%"), info = t.Find("%info%"), zoom = t.Find("%defzoom%");
    // Zoom and info are optional here: the zoom falls back to "1.0" and info is left out.
    if (no == kNoColumn || file == kNoColumn) return Fail(player, "列定義が異常です（bg table)");
    for (int32_t r = 1; r < t.Rows(); ++r) {
        if (!t.IsInt(no, r)) continue;
        IQCDBNode* node = tree->GetNode(QLibFormatString("bg/%d", t.Int(no, r)).c_str());
        WriteCDBText(node, "filename", t.Text(file, r));
        if (info != kNoColumn) WriteCDBText(node, "info", t.Text(info, r));
        WriteCDBText(node, "defzoom", ZoomText(t, zoom, r));
    }
    return QLIB_S_OK;
}

// Standing pictures: columns name the fields; marker rows in "%sys%" bound the
// definitions and carry the face numbers. "stand/<id>" gets the picture file, a face
// map per cloth and the first cloth as the default.
HRESULT LoadStandTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    // No column is tested here. Without "%sys%" no marker is found and the table loads as empty;
    // without "%stx%" the first character row in the range fails the load.
    int32_t sys = t.Find("%sys%"), charId = t.Find("%char_id%"), stx = t.Find("%stx%"), clothId = t.Find("%cloth_id%"),
            fb = t.Find("%fb%"), fe = t.Find("%fe%");
    // A first pass finds the markers, because the face numbers are needed for every definition row
    // wherever their own row stands. When a marker is repeated, the last one counts.
    int32_t faceRow = -1, beginRow = -1, endRow = -1;
    for (int32_t r = 1; r < t.Rows(); ++r) {
        std::string marker = t.Text(sys, r);
        if (sctext::EqualsNoCase(marker, "%face_no%"))
            faceRow = r;
        else if (sctext::EqualsNoCase(marker, "%def_begin%"))
            beginRow = r;
        else if (sctext::EqualsNoCase(marker, "%def_end%"))
            endRow = r;
    }
    // Both ends of a range must be present: a range with one end walks nothing.
    std::map<std::string, StandCharacter> characters;
    if (beginRow >= 0 && endRow >= beginRow) {
        // The character carries over to the rows below: a row with an empty id adds another cloth
        // to the last id seen.
        std::string current;
        bool hadCloth = false;
        // Both marker rows are part of the walk, so a definition may stand on the same row as
        // "%def_begin%" or "%def_end%".
        for (int32_t r = beginRow; r <= endRow; ++r) {
            std::string id = t.Text(charId, r);
            if (!id.empty()) {
                current = id;
                // Reset at every id cell, also when an id comes back further down: its first cloth
                // there then replaces the default set before.
                hadCloth = false;
                std::string file = t.Text(stx, r);
                // Every row with an id must name its file, a repeated id included. One missing
                // file fails the load before any character of this table is written.
                if (file.empty()) {
                    LogError(player, "stx:キャラクター定義にファイル名がありません(%s)", id.c_str());
                    return QLIB_E_FAIL;
                }
                characters[current].stx = file;
            }
            std::string cloth = t.Text(clothId, r);
            // Skips rows before the first id and rows without a cloth. A character whose rows name
            // no cloth at all is still kept, with its file and an empty default cloth.
            if (current.empty() || cloth.empty()) continue;
            StandCharacter& character = characters[current];
            if (!hadCloth) {
                character.defaultCloth = cloth;
                hadCloth = true;
            }
            // Creates the cloth's entry before the faces are looked at, so a cloth without faces
            // still gets its node under "face_map".
            std::map<int32_t, int32_t>& faces = character.clothes[cloth];
            if (fb == kNoColumn || fe == kNoColumn || faceRow < 0) continue;
            // Walks the columns from "%fb%" to "%fe%", both included; nothing is walked when
            // "%fe%" stands left of "%fb%". The face number comes from the same column of the face
            // row.
            for (int32_t c = fb; c <= fe; ++c) {
                std::string f = t.Text(c, faceRow);
                if (f.empty()) continue;
                std::string v = t.Text(c, r);
                // "@" means the picture has the face's own number. Under face 7, "@" maps 7 to 7,
                // "12" maps 7 to 12, and an empty cell leaves face 7 out of the map.
                if (v == "@") v = f;
                if (v.empty()) continue;
                faces[sctext::ParseDecimal(f)] = sctext::ParseDecimal(v);
            }
        }
    }
    // Written only after all rows are read, so each character's file, cloths and default are
    // final. The map hands the ids over in sorted order, not in table order.
    for (auto& [id, character] : characters) {
        if (!UsableName(player, id)) continue;
        IQCDBNode* node = tree->GetNode(("stand/" + id).c_str());
        WriteCDBText(node, "stx", character.stx);
        for (auto& [cloth, faces] : character.clothes) {
            if (!UsableName(player, cloth)) continue;
            IQCDBNode* map = node->GetNode(("face_map/" + cloth).c_str());
            for (auto& [face, picture] : faces) map->CreateLong(QLibFormatString("%d", face).c_str())->Set(picture);
        }
        WriteCDBText(node, "default_cloth", character.defaultCloth);
    }
    return QLIB_S_OK;
}

// Music: "music/<no>" with the file, volume, loop point and start position.
HRESULT LoadMusicTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    int32_t no = t.Find("%no%"), file = t.Find("%filename%"), volume = t.Find("%volume%"), pos = t.Find("%pos%"),
            loop = t.Find("%loop%"), info = t.Find("%info%"), title = t.Find("%title%");
    if (no == kNoColumn || file == kNoColumn) return Fail(player, "列定義が異常です（mu table)");
    for (int32_t r = 1; r < t.Rows(); ++r) {
        if (!t.IsInt(no, r)) continue;
        IQCDBNode* node = tree->GetNode(QLibFormatString("music/%d", t.Int(no, r)).c_str());
        WriteCDBText(node, "filename", t.Text(file, r));
        // Without a volume column this stores 0, not a full volume; the start position below is 0
        // in the same way.
        node->CreateLong("volume")->Set(t.Int(volume, r));
        // Three outcomes for loop, looppos and loopposauto. No column: 1, 0, 1. A cell "false" in
        // any case: 0, 0, 0. A number such as 44100: 1, 44100, 0.
        int32_t loopOn = 1, loopPos = 0, loopAuto = 1;
        if (loop != kNoColumn) {
            loopAuto = 0;
            if (sctext::EqualsNoCase(t.Text(loop, r), "false"))
                loopOn = 0;
            else
                loopPos = t.Int(loop, r);
        }
        node->CreateLong("loop")->Set(loopOn);
        node->CreateLong("looppos")->Set(loopPos);
        node->CreateLong("loopposauto")->Set(loopAuto);
        node->CreateLong("start_pos")->Set(t.Int(pos, r));
        if (info != kNoColumn) WriteCDBText(node, "info", t.Text(info, r));
        if (title != kNoColumn) WriteCDBText(node, "title", t.Text(title, r));
    }
    return QLIB_S_OK;
}

// Events: "event/<no>" with the label to run, the picture and the kind.
HRESULT LoadEventTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    int32_t no = t.Find("%no%"), label = t.Find("%label%"), cg = t.Find("%cg%"), comment = t.Find("%comment%"),
            type = t.Find("%type%");
    if (no == kNoColumn || label == kNoColumn) return Fail(player, "列定義が異常です（event table)");
    for (int32_t r = 1; r < t.Rows(); ++r) {
        // Unlike the picture and music tables, this one takes any row whose number cell is not
        // empty and parses the text itself: "12" gives "event/12".
        std::string key = t.Text(no, r);
        if (key.empty()) continue;
        IQCDBNode* node = tree->GetNode(QLibFormatString("event/%d", sctext::ParseDecimal(key)).c_str());
        WriteCDBText(node, "label", t.Text(label, r));
        if (cg != kNoColumn) node->CreateLong("cg")->Set(t.Int(cg, r));
        if (comment != kNoColumn) WriteCDBText(node, "comment", t.Text(comment, r));
        if (type != kNoColumn) WriteCDBText(node, "type", t.Text(type, r));
    }
    return QLIB_S_OK;
}

// Variables and their start values: "variable/local/<name>" or "variable/global/<name>".
HRESULT LoadVariableTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    int32_t name = t.Find("%name%"), type = t.Find("%type%"), def = t.Find("%default%");
    if (name == kNoColumn || type == kNoColumn) return Fail(player, "列定義が異常です（va table)");
    for (int32_t r = 1; r < t.Rows(); ++r) {
        std::string variable = t.Text(name, r);
        if (variable.empty()) continue;
        std::string kind = t.Text(type, r);
        const char* node = nullptr;
        // Only the first letter decides: "l", "Local" or an empty cell make a local variable, "g"
        // or "Global" a global one. Any other text leaves node null.
        if (kind.empty() || kind[0] == 'l' || kind[0] == 'L')
            node = "/variable/local/";
        else if (kind[0] == 'g' || kind[0] == 'G')
            node = "/variable/global/";
        // The kind is tested first, so a row of unknown kind is dropped silently and only a row of
        // known kind can have its name reported.
        if (!node || !UsableName(player, variable)) continue;
        // Start values are integers; without a "%default%" column each variable starts at 0.
        tree->CreateLong((node + variable).c_str())->Set(t.Int(def, r));
    }
    return QLIB_S_OK;
}

// Text replacements: "define/<name>".
HRESULT LoadDefineTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    int32_t name = t.Find("%name%"), replace = t.Find("%replace%");
    if (name == kNoColumn || replace == kNoColumn) return Fail(player, "列定義が異常です（def table)");
    for (int32_t r = 1; r < t.Rows(); ++r) {
        std::string key = t.Text(name, r);
        // Empty is tested first, so that blank rows are passed over without reaching the name
        // check and its report.
        if (key.empty() || !UsableName(player, key)) continue;
        WriteCDBText(tree, ("define/" + key).c_str(), t.Text(replace, r));
    }
    return QLIB_S_OK;
}

// The scenario files of the project, and those holding macros.
HRESULT LoadProjectTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    int32_t file = t.Find("%filename%"), macro = t.Find("%macro%");
    if (file == kNoColumn) return Fail(player, "列定義が異常です（pj table)");
    // Created before the rows are read, so the array exists even when no row names a file.
    IQCDBDataStringArray* files = tree->CreateStringArray(treepath::kProjectFiles);
    int32_t count = 0;
    for (int32_t r = 1; r < t.Rows(); ++r) {
        std::string name = t.Text(file, r);
        // The index moves on only for a row with a name, so blank rows leave no gap: "a", "", "b"
        // are stored at 0 and 1.
        if (!name.empty()) files->Set(name.c_str(), count++);
    }
    // Without a macro column the macro array is not created at all. With one, it exists even if no
    // row is flagged, and a file listed in it is in the project list too.
    if (macro != kNoColumn) {
        IQCDBDataStringArray* macros = tree->CreateStringArray(treepath::kProjectMacrofiles);
        int32_t macroCount = 0;
        for (int32_t r = 1; r < t.Rows(); ++r) {
            std::string name = t.Text(file, r), flag = t.Text(macro, r);
            // The flag counts by its first letter: "t", "true" and "TRUE" mark a macro file, while
            // "1" or "yes" does not.
            if (!name.empty() && !flag.empty() && (flag[0] == 't' || flag[0] == 'T'))
                macros->Set(name.c_str(), macroCount++);
        }
    }
    return QLIB_S_OK;
}

// Chapters: "chapter/<label>/title" and ".../info".
HRESULT LoadChapterTable(const DataTable& t, IQCDBNode* tree, IQScPlayer* player) {
    int32_t label = t.Find("%label%"), title = t.Find("%title%"), info = t.Find("%info%");
    if (label == kNoColumn) return Fail(player, "列定義が異常です (cp table)");
    for (int32_t r = 1; r < t.Rows(); ++r) {
        std::string key = t.Text(label, r);
        if (key.empty() || !UsableName(player, key)) continue;
        // Title and info are written for every usable label, as empty text where the table lacks
        // the column.
        WriteCDBText(tree, ("chapter/" + key + "/title").c_str(), t.Text(title, r));
        WriteCDBText(tree, ("chapter/" + key + "/info").c_str(), t.Text(info, r));
    }
    return QLIB_S_OK;
}

// Pairs the base name of a table file with the function that reads it. A new table needs an entry
// in the list below, and its place there sets when it is read.
struct TableLoader {
    const char* name;
    HRESULT (*load)(const DataTable& table, IQCDBNode* tree, IQScPlayer* player);
};

// The tables in the order they are read.
constexpr TableLoader kTableLoaders[] = {
    {"_cg", LoadCgTable},         {"_bg", LoadBgTable},           {"_stand", LoadStandTable},
    {"_music", LoadMusicTable},   {"_event", LoadEventTable},     {"_variable", LoadVariableTable},
    {"_define", LoadDefineTable}, {"_project", LoadProjectTable}, {"_chapter", LoadChapterTable},
};

}  // namespace

// Starts a new tree, then lets each loader add its own branch. A failure returns at once: the tree
// keeps what was written up to then, and the tables after it in the list are not read.
HRESULT QLibScDataTables::Load(IQScPlayer* player) {
    m_tree = CreateCDBNode();
    if (!m_tree) return QLIB_E_FAIL;
    QLibCsvRead reader;
    // One view serves all tables, since it reads through to whatever the reader holds. Column
    // numbers belong to a single table, so each loader looks up its own.
    const DataTable table(reader);
    for (const TableLoader& loader : kTableLoaders) {
        const std::string base = std::string("scenario/") + loader.name;
        // The ".bcs" file is tried only when the ".csv" cannot be loaded. If neither loads, the
        // table is passed over without an error and its branch stays absent from the tree.
        if (!reader.Load((base + ".csv").c_str()) && !reader.Load((base + ".bcs").c_str())) continue;
        // A NUL byte cuts the table short (a project list that loses its last files).
        if (reader.EndedAtNul()) {
            LogError(player, "データテーブルにNUL文字があります(%s)", loader.name);
            return QLIB_E_FAIL;
        }
        const HRESULT r = loader.load(table, m_tree.Get(), player);
        if (QLibFailed(r)) return r;
    }
    return QLIB_S_OK;
}
