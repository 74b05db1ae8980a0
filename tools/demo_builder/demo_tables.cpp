/*
 * Reads the three scenario tables that say which pictures the demo needs: backgrounds, event
 * pictures with thumbnails, and character stands with their cloths and faces. Each file is split
 * into rows of cells, columns are found by their marker names in the first row, and picture names
 * are checked before they are kept. Errors are collected and reading goes on, so one run can
 * report several bad names; the result is false if any was found. The stand table is read by
 * position as well, since its rows depend on the ones above them.
 */
#include "tools/demo_builder/demo_tables.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace demo_builder {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Splits at line ends before looking at quotes, so a quoted cell cannot span lines. Rows are added
// to what the caller passes in.
bool ReadRows(const std::filesystem::path& file, Rows* rows, std::vector<std::string>* errors) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors->push_back(file.string() + ": cannot read");
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened as binary, so the CR of a CRLF ending is still there and would become
        // part of the last cell.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        rows->push_back(SplitCsvLine(line));
    }
    return true;
}

// Rows may be shorter than the header; a cell past the end reads as empty.
std::string Cell(const std::vector<std::string>& row, size_t i) { return i < row.size() ? row[i] : std::string(); }

// Column of a header cell in the first row, or -1.
int Column(const Rows& rows, const char* name) {
    if (rows.empty()) return -1;
    const auto it = std::find(rows[0].begin(), rows[0].end(), name);
    return it == rows[0].end() ? -1 : int(it - rows[0].begin());
}

bool HasExtension(const std::string& name, const char* ext) {
    const size_t dot = name.rfind('.'), slash = name.rfind('/');
    // The dot has to come after the last slash, so "a.b/c" has no extension. The ext argument must
    // be given in lower case, as only the name's side is lowered: "X.PNG" matches ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string e = name.substr(dot);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e == ext;
}

bool CheckName(const std::string& table, const std::string& name, const char* ext, std::vector<std::string>* errors) {
    // The extension test comes first and fails for an empty name, so name[0] is read only when
    // there is a character.
    if (HasExtension(name, ext) && name.find("..") == std::string::npos && name[0] != '/') return true;
    errors->push_back(table + ": the picture name \"" + name + "\" needs the extension " + ext +
                      " (the game loads \"pic/\" + the name as it stands)");
    return false;
}

}  // namespace

std::vector<std::string> SplitCsvLine(const std::string& line) {
    // There is at least one cell, so an empty line gives a single empty one.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote, and both characters are
            // consumed. The input a,"b,""c""" gives the two cells a and b,"c".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

bool ReadDemoTables(const std::filesystem::path& scenario, DemoTables* out, std::vector<std::string>* errors) {
    bool ok = true;
    Rows bg, cg, stand;
    if (ReadRows(scenario / "_bg.csv", &bg, errors)) {
        const int file = Column(bg, "%filename%");
        for (size_t r = 1; r < bg.size(); ++r) {
            // Without the %filename% column each row counts as empty and is skipped, so the list
            // stays empty without an error.
            const std::string name = file < 0 ? std::string() : Cell(bg[r], size_t(file));
            if (name.empty()) continue;
            if (CheckName("_bg.csv", name, ".png", errors))
                out->backgrounds.push_back(name);
            else
                ok = false;
        }
    } else {
        ok = false;
    }
    if (ReadRows(scenario / "_cg.csv", &cg, errors)) {
        const int file = Column(cg, "%filename%"), thumb = Column(cg, "%thumbnail%");
        for (size_t r = 1; r < cg.size(); ++r) {
            DemoTables::Event e{file < 0 ? std::string() : Cell(cg[r], size_t(file)),
                                thumb < 0 ? std::string() : Cell(cg[r], size_t(thumb))};
            if (e.file.empty()) continue;
            bool good = CheckName("_cg.csv", e.file, ".png", errors);
            // CheckName stands on the left of the && so that it runs, and reports a bad thumbnail,
            // even when the picture name has already failed.
            if (!e.thumbnail.empty()) good = CheckName("_cg.csv", e.thumbnail, ".png", errors) && good;
            if (good)
                out->events.push_back(e);
            else
                ok = false;
        }
    } else {
        ok = false;
    }
    // The stand sheet: a header row of markers, the face names and numbers between
    // %fb% and %fe%, then one row a cloth (the character's first row names it and
    // its stand file). A face cell "@" maps the column's face number, a number maps
    // that face, an empty cell none.
    if (ReadRows(scenario / "_stand.csv", &stand, errors)) {
        const int id = Column(stand, "%char_id%"), stx = Column(stand, "%stx%"), cloth = Column(stand, "%cloth_id%");
        const int fb = Column(stand, "%fb%"), fe = Column(stand, "%fe%");
        // A missing %fe% is -1 and so is caught by fe < fb. Past this test the face columns form a
        // valid range, both marker columns included.
        if (id < 0 || stx < 0 || cloth < 0 || fb < 0 || fe < fb) {
            errors->push_back("_stand.csv: the marker row lacks %char_id%, %stx%, %cloth_id%, %fb% or %fe%");
            return false;
        }
        // Indexed by distance from the %fb% column: with fb at 5, column 7 uses faceNo[2]. The
        // %face_no% row must come before the cloth rows that use "@".
        std::vector<int32_t> faceNo;
        bool inside = false;
        for (const auto& row : stand) {
            const std::string first = Cell(row, 0);
            if (first == "%face_no%")
                for (int c = fb; c <= fe; ++c) faceNo.push_back(std::atoi(Cell(row, size_t(c)).c_str()));
            if (first == "%def_begin%") inside = true;
            if (first == "%def_end%") inside = false;
            // Only rows strictly between the two %def_ markers are read as characters; the end row
            // has already cleared the flag.
            if (!inside || first == "%def_begin%") continue;
            if (!Cell(row, size_t(id)).empty()) {
                DemoTables::Stand s{Cell(row, size_t(id)), Cell(row, size_t(stx)), {}, {}};
                // A stand with a bad file name is still added, so that its following cloth rows
                // attach to it and not to the character before. Those with the wrong extension are
                // taken out after the loop.
                if (!CheckName("_stand.csv", s.file, ".stx", errors)) ok = false;
                out->stands.push_back(s);
            }
            // A row with no character id continues the last stand. One before the first character,
            // or without a cloth, adds nothing more.
            if (out->stands.empty() || Cell(row, size_t(cloth)).empty()) continue;
            DemoTables::Stand& s = out->stands.back();
            s.cloths.push_back(Cell(row, size_t(cloth)));
            for (int c = fb; c <= fe; ++c) {
                const std::string v = Cell(row, size_t(c));
                const size_t k = size_t(c - fb);
                // With face numbers 1, 2, 5, an "@" in the third face column gives 5, and a cell
                // "7" gives 7. An empty cell or other text becomes 0, which the next test drops.
                const int32_t face = v == "@" ? (k < faceNo.size() ? faceNo[k] : 0) : std::atoi(v.c_str());
                // The faces of all its cloths are merged into one list for the stand, without
                // repeats and in the order first met.
                if (face > 0 && std::find(s.faces.begin(), s.faces.end(), face) == s.faces.end())
                    s.faces.push_back(face);
            }
        }
        // A stand whose file name was wrong is not drawn.
        out->stands.erase(std::remove_if(out->stands.begin(), out->stands.end(),
                                         [](const DemoTables::Stand& s) { return !HasExtension(s.file, ".stx"); }),
                          out->stands.end());
    } else {
        ok = false;
    }
    return ok;
}

}  // namespace demo_builder
