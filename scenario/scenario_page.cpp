// Page information (reset, rotation), define expansion and page building.
#include <climits>
#include <cmath>

#include "core/sjis.h"
#include "core/string_util.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

// Turns the current script row into a page tree that describes what is shown and heard.
// PreparePage first rotates the page, which saves a copy as the previous page and drops what lasts
// for one page only, and then has BuildPage lay the row's cells over what remains. PageBuilder
// does that work, with define references expanded in a cell before it is split into parts. Because
// the same tree is carried from page to page, a value that the row leaves out often keeps its
// earlier setting, so the rotation has to come before the build.
constexpr const char* kReplaceError = "[置き換えエラー]";

bool IsPrevNext(const std::string& text) { return text == "$prev" || text == "$next"; }

// "macro_ref/page/prior/<rest>" for "$prev", "macro_ref/page/next/<rest>" for "$next".
std::string MacroRefPath(const std::string& which, const std::string& rest) {
    return std::string(which == "$prev" ? "macro_ref/page/prior/" : "macro_ref/page/next/") + rest;
}

// The node at path below parent becomes a copy of source, or an empty node when there
// is no source.
void ReplaceWithCopy(IQCDBNode* parent, const std::string& path, IQCDBNode* source) {
    // The old node goes before the copy is made, so source must not lie at or below path.
    parent->RemoveNode(path.c_str());
    IQCDBNode* dest = parent->GetNode(path.c_str());
    if (source && dest) dest->CopyFrom(source);
}

bool Given(const std::vector<std::string>& parts, size_t index) {
    // A part past the end and an empty part both count as not given: in "5,,3" part 1 is missing,
    // and so is part 3.
    return index < parts.size() && !parts[index].empty();
}

// The first white-space-delimited word of the text (what a "%s" conversion reads).
std::string FirstWord(const std::string& text) {
    size_t b = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (b < text.size() && space(text[b])) ++b;
    size_t e = b;
    while (e < text.size() && !space(text[e])) ++e;
    return text.substr(b, e - b);
}

int32_t ZoomFromText(const std::string& text) {
    double z = sctext::ParseFraction(text) * 4096.0;
    // Both limits lie one whole step outside the int32_t range because the fraction is cut off
    // towards zero: -2147483648.5 still becomes INT32_MIN properly. A parsed 1.5 gives 6144, as
    // 4096 stands for a zoom of 1.
    if (!(z > double(INT32_MIN) - 1.0)) return INT32_MIN;  // also NaN
    if (z >= double(INT32_MAX) + 1.0) return INT32_MAX;
    return int32_t(std::trunc(z));
}

// Fills "<plane>/no", "<plane>/plane_info/pos" and "<plane>/plane_info/zoom" from the
// parts 1-4 of a plane cell; values not given stay as they are.
void FillPlane(IQCDBNode* plane, const std::vector<std::string>& parts) {
    // With "12,,40" the number becomes 12, the second position value becomes 40, and the first
    // position value and the zoom keep what the node held.
    if (Given(parts, 0)) plane->CreateLong("no")->Set(sctext::ParseDecimal(parts[0]));
    if (Given(parts, 1)) plane->CreateLongArray("plane_info/pos")->Set(sctext::ParseDecimal(parts[1]), 0);
    if (Given(parts, 2)) plane->CreateLongArray("plane_info/pos")->Set(sctext::ParseDecimal(parts[2]), 1);
    if (Given(parts, 3)) {
        int32_t zoom = ZoomFromText(parts[3]);
        IQCDBDataLongArray* z = plane->CreateLongArray("plane_info/zoom");
        z->Set(zoom, 0);
        z->Set(zoom, 1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------
// Page information

void QLibScenario::ResetPageInfo() {
    m_pageInfo.page = CreateCDBNode();
    m_pageInfo.prevPage = CreateCDBNode();
    if (IQCDBNode* page = m_pageInfo.page.Get()) {
        page->CreateLong(treepath::kPlaneBgNo)->Set(0);
        IQCDBDataLongArray* pos = page->CreateLongArray("plane/bg/plane_info/pos");
        pos->Set(0, 0);
        pos->Set(0, 1);
        IQCDBDataLongArray* zoom = page->CreateLongArray("plane/bg/plane_info/zoom");
        zoom->Set(4096, 0);
        zoom->Set(4096, 1);
        // The background starts with alpha 0; SetPlane raises it to 255 once a background cell is
        // filled in.
        page->CreateLong(treepath::kPlaneBgPlaneInfoAlpha)->Set(0);
        page->CreateLong(treepath::kMusicNo)->Set(0);
        page->CreateLong(treepath::kMusicVolume)->Set(0);
    }
    // These defaults live outside the page, and RotatePageInfo copies them into "page_setting" for
    // each new page.
    m_pageInfo.settings = CreateCDBNode();
    if (IQCDBNode* settings = m_pageInfo.settings.Get()) {
        settings->CreateLong("music_fade/fadeout_time")->Set(2000);
        settings->CreateLong("music_fade/fadein_time")->Set(0);
    }
}

void QLibScenario::RotatePageInfo() {
    IQCDBNode* page = m_pageInfo.page.Get();
    if (!page) return;
    // The copy must be taken before the removals below, or the previous page would lack its texts
    // and pictures.
    ref_ptr<IQCDBNode> previous = CreateCDBNode();
    if (previous) previous->CopyFrom(page);
    m_pageInfo.prevPage = previous;
    // What is not removed here carries over to the next page, such as the background, the music
    // and the remembered cloths under "cloth_info".
    for (const char* path : {"info", "sequence", treepath::kEffectLine, "text", "page_setting", "plane/cg"})
        page->RemoveNode(path);
    // Must run before "plane/stand" is removed. PageBuilder::Stand reads "plane/last_stand" when a
    // face cell continues the previous page; without standing pictures it becomes an empty node.
    ReplaceWithCopy(page, "plane/last_stand", page->FindNode("plane/stand"));
    page->RemoveNode("plane/stand");
    page->RemoveNode("plane/overlap");
    if (m_pageInfo.settings) page->GetNode("page_setting")->CopyFrom(m_pageInfo.settings.Get());
}

HRESULT QLibScenario::PreparePage() {
    RotatePageInfo();
    // Source and target are the same node, so BuildPage skips its copy and writes straight onto
    // what the rotation left.
    return BuildPage(m_pageInfo.page.Get(), m_pageInfo.page.Get());
}

// Walks the trimmed text one Shift_JIS character at a time and replaces each "<!name>" with the
// item of that name. If "define/hero" holds "Ann", the text "<!hero> runs" becomes "Ann runs".
std::string QLibScenario::ExpandDefines(const std::string& text) {
    std::string in = QLibTrim(text);
    std::string out;
    const char* p = in.c_str();
    while (*p) {
        if (p[0] == '<' && p[1] == '!') {
            p += 2;
            std::string name;
            while (*p && *p != '>') {
                const char* next = sjis::NextCharPtr(p);
                name.append(p, size_t(next - p));
                p = next;
            }
            // Without a closing ">" the name has swallowed the rest of the text. No item is looked
            // up, so "a<!b" gives "a" followed by the error text.
            bool closed = *p == '>';
            if (closed) ++p;
            name = QLibTrim(name);
            IQCDBDataString* item = nullptr;
            // A name is one item of "define": one holding a separator names nothing.
            if (closed && keyName::IsValid(name)) {
                std::string path = "define/" + name;
                // The local tree is asked first, so a local define, macro arguments included,
                // hides a table define of the same name.
                if (m_local) item = GetCDBString(m_local.Get(), path.c_str());
                if (!item && GetTableCDB()) item = GetCDBString(GetTableCDB(), path.c_str());
            }
            // The inserted text is not scanned again, so a "<!...>" inside a define's value stays
            // as written. An item with empty text inserts nothing; the error text appears only
            // when no item was found.
            out += item ? item->Get() : kReplaceError;
            continue;
        }
        const char* next = sjis::NextCharPtr(p);
        out.append(p, size_t(next - p));
        p = next;
    }
    return out;
}

namespace {

// Builds one page from the current row of the player's top frame: each group of
// columns fills its part of the page node.
class PageBuilder {
public:
    using enum QLibScenario::Column;

    // Needs a current frame with a file, which BuildPage checks beforehand. The frame and file are
    // held by reference, so neither may go away while the builder is in use. The members are
    // declared in the order in which they depend on each other.
    PageBuilder(QLibScenario& player, IQCDBNode* page)
        : m_player(player),
          m_frame(*player.GetCurrentFrame()),
          m_file(*m_frame.file),
          m_page(page),
          m_plane(page->GetNode("plane")) {}

    // The background, the event picture, the standing pictures and the overlay.
    void Planes() {
        // An empty background cell leaves the background as it is.
        if (has(COL_BG)) {
            std::string text = cell(COL_BG);
            if (!text.empty()) SetPlane("bg", text);
        }
        if (has(COL_CG)) SetPlane("cg", cell(COL_CG));
        // The name, face and position columns of the slots each form a consecutive run in Column,
        // so slot n is found by adding n to the first column of the run.
        for (int32_t n = 0; n < QLibScenario::kStandSlots; ++n)
            if (has(COL_ST_NAME + n)) Stand(n);
        if (has(COL_OV)) {
            std::string text = cell(COL_OV);
            if (IsPrevNext(text))
                ReplaceWithCopy(m_plane, "overlap", LocalNode(MacroRefPath(text, "plane/overlap")));
            else if (!text.empty())
                m_plane->CreateString(treepath::kOverlapName)->Set(text.c_str());
        }
    }

    // The effect lines, each with a new uid and where it was started.
    void Effects() {
        if (!has(COL_EFFECT)) return;
        std::string text = cell(COL_EFFECT);
        std::vector<NamedStringMap> effects;
        if (QLibSucceeded(m_player.ParseEffectCommand(text.c_str(), effects)) && !effects.empty()) {
            IQCDBDataLong* counter = m_page->CreateLong("effect/setting/uid_count");
            // Uids continue from the counter kept in the page tree: with a count of 5, two effects
            // get 5 and 6, and 7 is stored for the next one.
            int32_t id = counter->Get();
            for (size_t i = 0; i < effects.size(); ++i) {
                IQCDBNode* line = m_page->GetNode(QLibFormatString("effect/line/%d", int(i)).c_str());
                line->CreateLong("uid")->Set(id);
                line->CreateString("command")->Set(effects[i].name.c_str());
                IQCDBNode* param = line->GetNode("param");
                for (auto& [key, value] : effects[i].attributes) {
                    if (!keyName::IsValid(key)) {
                        ReportScriptError(&m_player, "パラメータ名に区切り文字は使えません(%s)", key.c_str());
                        // Only this parameter is dropped; the effect keeps its command and its
                        // other parameters.
                        continue;
                    }
                    param->CreateString(key.c_str())->Set(value.c_str());
                }
                line->CreateString(treepath::kSysLabel)->Set(m_frame.label.bigLabel.c_str());
                line->CreateLong(treepath::kSysLifetime)->Set(0);
                line->CreateLong(treepath::kSysStackLevel)->Set(int32_t(m_player.GetFrames().size()));
                line->CreateLong(treepath::kSysExecCount)->Set(m_player.GetRunDepth());
                ++id;
            }
            m_page->CreateLong("effect/setting/uid_count")->Set(id);
        }
    }

    void Music() {
        if (!has(COL_MUSIC)) return;
        std::vector<std::string> parts = sctext::SplitComma(cell(COL_MUSIC));
        if (IsPrevNext(parts[0])) {
            ReplaceWithCopy(m_page, "music", LocalNode(MacroRefPath(parts[0], "music")));
        } else {
            // Starts from the volume the page already has, so a cell that leaves out both number
            // and volume keeps it. "5" selects number 5 at volume 0, while ",80" keeps the number
            // and sets the volume to 80. The start value falls back to 0 in both cases.
            int32_t volume = ReadOrCreateCDBLong(m_page, treepath::kMusicVolume);
            if (Given(parts, 0)) {
                m_page->CreateLong(treepath::kMusicNo)->Set(sctext::ParseDecimal(parts[0]));
                volume = 0;
            }
            if (Given(parts, 1)) volume = sctext::ParseDecimal(parts[1]);
            m_page->CreateLong(treepath::kMusicVolume)->Set(volume);
            m_page->CreateLong(treepath::kMusicFrom)->Set(Given(parts, 2) ? sctext::ParseDecimal(parts[2]) : 0);
        }
    }

    // Page flags, texts, voice and comment, and the label and line the page comes from.
    void Texts() {
        if (has(COL_PAGEFLAG))
            m_page->CreateString(treepath::kPageSettingPageSkipPageflag)->Set(cell(COL_PAGEFLAG).c_str());
        if (has(COL_TEXT)) m_page->CreateString(treepath::kTextText)->Set(cell(COL_TEXT).c_str());
        if (has(COL_NAME)) m_page->CreateString(treepath::kTextName)->Set(cell(COL_NAME).c_str());
        if (has(COL_TRUENAME)) m_page->CreateString(treepath::kTextTrueName)->Set(cell(COL_TRUENAME).c_str());
        if (has(COL_VOICE)) {
            std::vector<std::string> parts = sctext::SplitComma(cell(COL_VOICE));
            // Name and volume are independent: ",70" sets the volume without touching the voice
            // name.
            if (Given(parts, 0)) m_page->CreateString(treepath::kTextVoice)->Set(parts[0].c_str());
            if (Given(parts, 1))
                m_page->CreateLong(treepath::kPageSettingVoiceSettingVolume)->Set(sctext::ParseDecimal(parts[1]));
        }
        if (has(COL_COMMENT)) m_page->CreateString("text/comment")->Set(cell(COL_COMMENT).c_str());
        // The label and line the page comes from, and its row in the file: the rows that
        // continue a line share its number, the row tells their pages apart.
        m_page->CreateString(treepath::kExecPtrLabel)->Set(m_frame.label.fullName.c_str());
        m_page->CreateLong(treepath::kExecPtrLineno)->Set(m_frame.line);
        m_page->CreateLong(treepath::kExecPtrRow)->Set(m_frame.row);
    }

private:
    // Tells whether the file has the column at all. A column that exists may still hold an empty
    // cell in this row.
    bool has(int32_t column) const { return m_file.columns[size_t(column)] != QLibScenario::kNoColumn; }
    std::string cell(int32_t column) const {
        // Defines are expanded before the callers split at commas, so one define holding "3,10,20"
        // can supply several parts of a cell. The text also comes back trimmed.
        return has(column) ? m_player.ExpandDefines(QLibScenario::GetCell(m_file, column, m_frame.row)) : std::string();
    }
    IQCDBNode* LocalNode(const std::string& path) const {
        IQCDBNode* local = m_player.GetLocalCDB();
        return local ? local->FindNode(path.c_str()) : nullptr;
    }

    // A picture plane ("bg" or "cg") from its cell: a prev/next reference copies the
    // plane of a macro page, anything else fills the plane and shows it.
    void SetPlane(const char* name, const std::string& text) {
        std::vector<std::string> parts = sctext::SplitComma(text);
        if (IsPrevNext(parts[0])) {
            ReplaceWithCopy(m_plane, name, LocalNode(MacroRefPath(parts[0], std::string("plane/") + name)));
        } else {
            IQCDBNode* node = m_plane->GetNode(name);
            // The node is filled in place, so a new background that gives only its number keeps
            // the position and zoom of the one before.
            FillPlane(node, parts);
            node->CreateLong("plane_info/alpha")->Set(255);
        }
    }

    // Standing picture slot n: name and cloth, face, position.
    void Stand(int32_t n) {
        std::string slotPath = QLibFormatString("stand/%d", n);
        std::string nameCell = cell(COL_ST_NAME + n);
        if (IsPrevNext(nameCell)) {
            // The whole slot comes from the macro page, so this row's face and position cells for
            // the slot are not read.
            ReplaceWithCopy(m_plane, slotPath, LocalNode(MacroRefPath(nameCell, "plane/" + slotPath)));
            return;
        }
        IQCDBNode* slot = m_plane->GetNode(slotPath.c_str());
        // "name,cloth": a cell that starts with a comma names no character.
        std::vector<std::string> nameParts = sctext::SplitCommaLimited(nameCell, 2);
        std::string name = nameParts[0];
        // Without a name the slot's face, cloth and position are not written, even if their cells
        // are filled.
        if (name.empty()) return;
        std::string cloth = nameParts.size() > 1 ? FirstWord(nameParts[1]) : std::string();
        std::string posCell = cell(COL_ST_POS + n);
        slot->CreateString("name")->Set(name.c_str());

        std::string faceCell = cell(COL_ST_FACE + n);
        if (QLibScenario::IsContinuationCell(faceCell)) {
            IQCDBDataString* lastName = GetCDBString(m_page, (QLibFormatString("plane/last_stand/%d/name", n)).c_str());
            // A continued face is valid only if the same character stood in this slot on the
            // previous page; its face and mark are then taken over.
            if (lastName && name == lastName->Get()) {
                IQCDBDataLong* face = GetCDBLong(m_page, QLibFormatString("plane/last_stand/%d/face", n).c_str());
                IQCDBDataLong* manpu = GetCDBLong(m_page, QLibFormatString("plane/last_stand/%d/manpu", n).c_str());
                if (face) slot->CreateLong("face")->Set(face->Get());
                if (manpu) slot->CreateLong("manpu")->Set(manpu->Get());
            } else {
                // With another character, or none, there, the slot is blanked. The empty name
                // skips the cloth memory below, and the empty position cell gives 0, 0 and alpha
                // 255.
                name.clear();
                cloth.clear();
                posCell.clear();
                slot->CreateString("name")->Set("");
            }
        } else if (!faceCell.empty()) {
            std::vector<std::string> faceParts = sctext::SplitCommaLimited(faceCell, 2);
            if (!faceParts[0].empty()) {
                slot->CreateLong("face")->Set(sctext::ParseDecimal(faceParts[0]));
                std::string mark = faceParts.size() > 1 ? FirstWord(faceParts[1]) : std::string();
                // A face without a mark resets the mark: "3" writes face 3 and manpu 0, while
                // "3,7" writes 3 and 7.
                slot->CreateLong("manpu")->Set(mark.empty() ? 0 : sctext::ParseDecimal(mark));
            }
        }

        // Cloths are remembered per character for the whole game.
        std::string clothText;
        if (!name.empty()) {
            if (keyName::IsValid(name)) {
                IQCDBDataString* memory = m_page->CreateString(("cloth_info/" + name).c_str());
                // A cloth in the cell replaces the remembered one; otherwise the remembered one is
                // used. After "Ann,coat", a later "Ann" still gets "coat". A character who never
                // had a cloth reads as empty and ends up as "default".
                if (!cloth.empty()) memory->Set(cloth.c_str());
                clothText = memory->Get();
            } else {
                ReportScriptError(&m_player, "キャラクター名に区切り文字は使えません(%s)", name.c_str());
                // The name cannot serve as a key, so its cloth applies to this page and is not
                // remembered.
                clothText = cloth;
            }
        }
        slot->CreateString("cloth")->Set(clothText.empty() ? "default" : clothText.c_str());

        // "x,y,alpha": fields are read up to the first missing one.
        std::vector<std::string> pos = sctext::SplitCommaLimited(posCell, 3);
        int32_t x = 0, y = 0, alpha = 255;
        // A gap hides what follows it: "100,20,128" is read in full, "100,,128" gives x 100 with y
        // 0 and alpha 255, and ",20" leaves all three at their defaults.
        if (!pos[0].empty()) {
            x = sctext::ParseDecimal(pos[0]);
            if (pos.size() > 1 && !pos[1].empty()) {
                y = sctext::ParseDecimal(pos[1]);
                std::string a = pos.size() > 2 ? FirstWord(pos[2]) : std::string();
                if (!a.empty()) alpha = sctext::ParseDecimal(a);
            }
        }
        IQCDBDataLongArray* p = slot->CreateLongArray("plane_info/pos");
        p->Set(x, 0);
        p->Set(y, 1);
        slot->CreateLong("plane_info/alpha")->Set(alpha);
    }

    QLibScenario& m_player;
    const QLibScenario::ExecFrame& m_frame;
    const QLibScenario::ScriptFile& m_file;
    IQCDBNode* m_page;
    IQCDBNode* m_plane;
};

}  // namespace

// ---------------------------------------------------------------------------------
// Page building

HRESULT QLibScenario::BuildPage(IQCDBNode* source, IQCDBNode* page) {
    if (!page) return QLIB_S_OK;
    // When source and page are one node the copy is left out, and the row is laid over the
    // existing contents.
    if (source && source != page) page->CopyFrom(source);
    // Without a file there is no row to read, so the page stays as copied and the call still
    // succeeds.
    if (!m_current || !m_current->file) return QLIB_S_OK;
    PageBuilder builder(*this, page);
    builder.Planes();
    builder.Effects();
    builder.Music();
    builder.Texts();
    return QLIB_S_OK;
}
