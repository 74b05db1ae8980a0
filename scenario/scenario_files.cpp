// Scenario files and labels: appending a scenario table, removing it, and loading
// the files the project lists.
#include <cstring>
#include <iterator>

#include "core/string_util.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/tree_paths.h"
#include "storage/stream_mng.h"

namespace {

// Header names of the columns, in the order of the column slots that are not stands.
struct HeaderName {
    const char* name;
    int32_t column;
};
constexpr HeaderName kHeaderNames[] = {
    {"%line%", QLibScenario::COL_LINE},
    {"%seq%", QLibScenario::COL_SEQ},
    {"%effect%", QLibScenario::COL_EFFECT},
    {"%music%", QLibScenario::COL_MUSIC},
    {"%voice%", QLibScenario::COL_VOICE},
    {"%cg%", QLibScenario::COL_CG},
    {"%bg%", QLibScenario::COL_BG},
    {"%ov%", QLibScenario::COL_OV},
    {"%time%", QLibScenario::COL_TIME},
    {"%layer%", QLibScenario::COL_LAYER},
    {"%truename%", QLibScenario::COL_TRUENAME},
    {"%name%", QLibScenario::COL_NAME},
    {"%pageflag%", QLibScenario::COL_PAGEFLAG},
    {"%text%", QLibScenario::COL_TEXT},
    {"%comment%", QLibScenario::COL_COMMENT},
};

int32_t MatchHeader(const std::string& cell) {
    for (const HeaderName& h : kHeaderNames)
        if (sctext::EqualsNoCase(cell, h.name)) return h.column;
    for (int32_t n = 0; n < QLibScenario::kStandSlots; ++n) {
        if (sctext::EqualsNoCase(cell, QLibFormatString("%%st%d_name%%", n))) return QLibScenario::COL_ST_NAME + n;
        if (sctext::EqualsNoCase(cell, QLibFormatString("%%st%d_face%%", n))) return QLibScenario::COL_ST_FACE + n;
        if (sctext::EqualsNoCase(cell, QLibFormatString("%%st%d_pos%%", n))) return QLibScenario::COL_ST_POS + n;
    }
    return QLibScenario::kNoColumn;
}

}  // namespace

std::string QLibScenario::GetCell(const ScriptFile& file, int32_t column, int32_t row) {
    if (column < 0 || column >= COL_COUNT || !file.table) return {};
    int32_t c = file.columns[size_t(column)];
    if (c == kNoColumn) return {};
    return file.table->GetString(c, row);
}

bool QLibScenario::RowHasContent(const QLibCsvRead& table, int32_t row) {
    int32_t n = table.GetCellCount(row);
    for (int32_t c = 0; c < n; ++c)
        if (!table.GetString(c, row).empty()) return true;
    return false;
}

bool QLibScenario::IsContinuationCell(const std::string& lineCell) { return lineCell == sctext::kContinuation; }

QLibScenario::RowKind QLibScenario::ClassifySeqCell(const std::string& seq) {
    if (seq.empty()) return ROW_PAGE;
    switch (seq[0]) {
        case '#': return ROW_COMMENT;
        case '@':
        case '&':
        case '*': return ROW_LABEL;
        case '$': return ROW_COMMAND;
        default: return ROW_PAGE;
    }
}

HRESULT QLibScenario::AppendFile(IQStream* stream, const char* name) { return AppendTable(stream, name, nullptr); }

HRESULT QLibScenario::AppendTable(IQStream* stream, const char* name, const char* path) {
    // The table itself.
    ref_ptr<QLibCsvRead> table = MakeRef<QLibCsvRead>();
    if (!stream || !table->LoadFromStream(stream)) {
        LogError(this, "%s", "QLibScenario::AppendFile　ストリームが異常です");
        return QLIB_E_FAIL;
    }
    // A NUL byte cuts the table short: the rows after it would be missing without a word.
    if (table->EndedAtNul()) {
        LogError(this, "シナリオファイルにNUL文字があります(%s)", name ? name : "");
        return QLIB_E_FAIL;
    }
    // The index the file is known by in frames and labels.
    int32_t index = m_nextFileIndex++;

    // The header row names the columns; where a name appears twice, the rightmost cell wins.
    ScriptFile file;
    file.name = name ? name : "";
    file.fileIndex = index;
    file.table = table;
    int32_t headerCells = table->GetRowCount() > 0 ? table->GetCellCount(0) : 0;
    for (int32_t c = 0; c < headerCells; ++c) {
        int32_t column = MatchHeader(table->GetString(c, 0));
        if (column != kNoColumn) file.columns[size_t(column)] = c;
    }
    // A table without a "%seq%" column is not a scenario.
    if (file.columns[COL_SEQ] == kNoColumn) {
        LogError(this, "seqは必須です%s", path ? StreamSourceLine(path).c_str() : "");
        if (file.columns[COL_LINE] == kNoColumn) LogError(this, "%s", "lineは必須です");
        return QLIB_E_FAIL;
    }
    // From here on the file is part of the player.
    ScriptFile& entry = m_files[index] = std::move(file);

    // Every file has a label of its own name, so that it can be entered at its start.
    LabelInfo automatic;
    automatic.bigLabel = automatic.fullName = QLibFormatString("__label_%d__", index);
    automatic.row = 1;
    automatic.line = 0;
    automatic.fileIndex = index;
    automatic.type = LABEL_BIG;
    m_labels[automatic.fullName] = automatic;
    std::string currentBig = automatic.bigLabel;
    bool ampersand = false;

    // The labels of the rows.
    int32_t rows = table->GetRowCount();
    for (int32_t r = 1; r < rows; ++r) {
        std::string seq = GetCell(entry, COL_SEQ, r);
        std::string line = GetCell(entry, COL_LINE, r);
        char first = seq.empty() ? '\0' : seq[0];
        if (first == '#') continue;
        if (first == '@' || first == '&' || first == '*') {
            if (line.empty() || IsContinuationCell(line)) LogError(this, "行番号行以外でのラベルは不正です [%d]", r);
            LabelInfo label;
            std::string own = seq.substr(1);
            if (first == '*') {
                if (currentBig.empty()) {
                    LogError(this, "不正な小ラベルです [%s]", seq.c_str());
                    return QLIB_E_FAIL;
                }
                label.bigLabel = currentBig;
                label.subName = own;
                label.fullName = currentBig + "." + own;
                label.type = ampersand ? LABEL_SUB_SMALL : LABEL_SMALL;
            } else {
                currentBig = own;
                ampersand = first == '&';
                label.bigLabel = label.fullName = own;
                label.type = ampersand ? LABEL_SUB : LABEL_BIG;
            }
            label.row = r;
            label.fileIndex = index;
            label.line = sctext::ParseDecimal(line);
            if (m_labels.count(label.fullName)) {
                LogError(this, "同名のラベルが存在します[%s]", seq.c_str());
                return QLIB_E_FAIL;
            }
            // Label names become paths of the read marks ("labels/%s") and of the
            // chapter titles: a name holding a separator is reported and not used.
            if (!keyName::IsValid(label.fullName)) {
                LogError(this, "ラベル名に区切り文字は使えません [%s]", seq.c_str());
            } else {
                m_labels.emplace(label.fullName, label);
            }
        } else if (first != '$' && first != '\0') {
            LogError(this, "シーケンス行に不正な文字列があります。[%s]", seq.c_str());
            return QLIB_E_FAIL;
        }
        // Line check of label, "$" and page rows.
        if (line.empty() && RowHasContent(*table, r)) {
            LogError(this, "行番号が指定されていません At #%d (%d)", index, r);
            return QLIB_E_FAIL;
        }
    }
    return QLIB_S_OK;
}

bool QLibScenario::IsFileInUse(int32_t fileIndex) const {
    auto inStack = [fileIndex](const FrameStack& stack) {
        for (const ExecFrame& f : stack)
            if (f.file && f.file->fileIndex == fileIndex) return true;
        return false;
    };
    if (inStack(m_frames)) return true;
    for (const FrameStack& saved : m_savedFrames)
        if (inStack(saved)) return true;
    return false;
}

HRESULT QLibScenario::RemoveFile(const char* name) {
    std::string wanted = name ? name : "";
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        if (!sctext::EqualsNoCase(it->second.name, wanted)) continue;
        int32_t index = it->first;
        // Frames keep a pointer to their file: a file that the cursor (or a stack kept
        // aside by a nested run) stands in stays.
        if (IsFileInUse(index)) {
            LogError(this, "実行中のシナリオファイルは削除できません(%s)", wanted.c_str());
            return QLIB_E_FAIL;
        }
        m_files.erase(it);
        for (auto l = m_labels.begin(); l != m_labels.end();) {
            if (l->second.fileIndex == index)
                l = m_labels.erase(l);
            else
                ++l;
        }
        return QLIB_S_OK;
    }
    return QLIB_E_FAIL;
}

HRESULT QLibScenario::ClearScenarioFiles() {
    // Frames point into the files: the cursor goes with them.
    ClearFrames();
    m_savedFrames.clear();
    m_files.clear();
    m_labels.clear();
    return QLIB_S_OK;
}

HRESULT QLibScenario::LoadProjectScenarios(bool macroOnly) {
    ClearScenarioFiles();
    IQCDBNode* tables = m_dataTables.Tree();
    if (!tables) return QLIB_S_OK;
    IQCDBDataStringArray* list =
        tables->CreateStringArray(macroOnly ? treepath::kProjectMacrofiles : treepath::kProjectFiles);
    if (!list) return QLIB_S_OK;
    int32_t count = list->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        std::string entry = list->Get(i);
        // Names from the project's tables stay below the scenario folder.
        if (!IsConfinedDataName(entry)) {
            LogError(this, "シナリオファイル名が不正です(%s)", entry.c_str());
            continue;
        }
        std::string path = "scenario/" + entry + ".csv";
        ref_ptr<IQStream> stream = OpenStream(path.c_str());
        if (!stream) {
            path = "scenario/" + entry + ".bcs";
            stream = OpenStream(path.c_str());
        }
        // A file the project names but that is missing or holds no row is a broken
        // story: told here, as the game would otherwise end where it should go on.
        if (!stream) {
            LogError(this, "シナリオファイルが見つかりません(%s)", entry.c_str());
            continue;
        }
        HRESULT r = AppendTable(stream.Get(), entry.c_str(), path.c_str());
        if (QLibFailed(r)) return r;
        const ScriptFile& file = std::prev(m_files.end())->second;
        bool hasRow = false;
        for (int32_t row = 1; row < file.table->GetRowCount() && !hasRow; ++row)
            hasRow = RowHasContent(*file.table, row);
        if (!hasRow) LogError(this, "シナリオファイルに行がありません(%s)", entry.c_str());
    }
    return QLIB_S_OK;
}
