// The run loop, the frame stack and label navigation.
#include <utility>

#include "core/diagnostics.h"
#include "platform/clock.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/sequence_executor.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

// Keeps the run depth raised while a loop runs, also when a frame step throws.
class RunDepthScope {
public:
    explicit RunDepthScope(QLibScenario& player) : m_player(player) {
        m_player.SetRunDepth(m_player.GetRunDepth() + 1);
    }
    ~RunDepthScope() { m_player.SetRunDepth(m_player.GetRunDepth() - 1); }
    // A copy would lower the depth a second time when it is destroyed.
    RunDepthScope(const RunDepthScope&) = delete;
    RunDepthScope& operator=(const RunDepthScope&) = delete;

private:
    QLibScenario& m_player;
};

const char* Safe(const char* text) { return text ? text : ""; }

}  // namespace

// ---------------------------------------------------------------------------------
// Frames

void QLibScenario::ClearFrames() {
    // m_current points into m_frames, so whatever changes the stack must set it again. It is null
    // exactly when the stack is empty.
    m_frames.clear();
    m_current = nullptr;
}

QLibScenario::ExecFrame* QLibScenario::PushFrame() {
    m_frames.emplace_back();
    m_current = &m_frames.back();
    return m_current;
}

// Popping an empty stack does nothing but leave m_current null, so callers need not check first.
void QLibScenario::PopFrame() {
    if (!m_frames.empty()) m_frames.pop_back();
    m_current = m_frames.empty() ? nullptr : &m_frames.back();
}

// Sets the whole stack aside and starts with an empty one. Saved stacks nest: PopFrameStack brings
// back the one saved last.
void QLibScenario::PushFrameStack() {
    m_savedFrames.push_back(std::move(m_frames));
    // A moved-from container has no promised content, so it is emptied explicitly.
    m_frames.clear();
    m_current = nullptr;
}

void QLibScenario::PopFrameStack() {
    // With nothing saved, the result is an empty stack, which ends a running loop.
    if (m_savedFrames.empty()) {
        ClearFrames();
        return;
    }
    m_frames = std::move(m_savedFrames.back());
    m_savedFrames.pop_back();
    m_current = m_frames.empty() ? nullptr : &m_frames.back();
}

std::string QLibScenario::GetCurrentCell(int32_t column) {
    if (!m_current || !m_current->file) return {};
    return GetCell(*m_current->file, column, m_current->row);
}

// A null code is stored as empty text. Without the system tree the code is dropped.
void QLibScenario::SetExitCode(const char* code) {
    if (!m_system) return;
    std::string text = Safe(code);
    m_system->CreateString(treepath::kExitCode)->Set(text.c_str());
}

// ---------------------------------------------------------------------------------
// Running

HRESULT QLibScenario::Run(IQScDirector* director) {
    // Every page and label goes to the director: a run without one is refused.
    if (!director) {
        LogError(this, "%s", "QLibScenario::Run　ディレクターが指定されていません");
        return QLIB_E_FAIL;
    }
    SetVariable("%memory%", 0);
    SaveGlobalData();
    StepFrame();
    m_director.Reset(director);
    // A quit raised by a frame step unwinds through here: the player lets the
    // director go on the way out.
    struct DirectorScope {
        // A reference to the member, so the destructor releases m_director itself, both on a
        // normal return and when an exception passes.
        ref_ptr<IQScDirector>& held;
        ~DirectorScope() { held.Reset(); }
    } directorScope{m_director};
    director->Start(this);
    StepFrame();
    {
        // The block ends the scope before the last StepFrame, which therefore runs at the old
        // depth. For the outermost run the depth inside is 1, the value RunScenarioLoop and
        // DispatchRequest test for.
        RunDepthScope depth(*this);
        RunScenarioLoop();
    }
    StepFrame();
    director->End();
    m_director.Reset();
    SaveGlobalData();
    return QLIB_S_OK;
}

// Replaces the page, the local tree, the frames and the backlog before any label is looked at, so
// a bad label still leaves the old game gone. A null label stops after this preparation and
// succeeds.
HRESULT QLibScenario::NewGame(const char* label) {
    ResetPageInfo();
    m_local = CreateCDBNode();
    ResetLocalVariables();
    ClearFrames();
    m_backlog.StartGame();
    const int32_t historyNum = ReadOrCreateCDBLong(GetConfigCDB(), treepath::kControlHistoryNum);
    SetHistoryLimits(historyNum, historyNum);
    SetVariable("%memory%", 0);
    if (!label) return QLIB_S_OK;

    // A trial jump with messages off: an unknown start label gives E_FAIL without a report. The
    // old setting is put back before the real jump, which may report again.
    bool show = m_showErrors;
    m_showErrors = false;
    HRESULT r = EnterLabel(label, true);
    // On an empty stack the jump pushes its own frame and looks the label up by its full name,
    // without the rules on leaving a section.
    ClearFrames();
    m_showErrors = show;
    if (QLibFailed(r)) return QLIB_E_FAIL;
    return Go(label);
}

QLibScenario::RowKind QLibScenario::ClassifyScenarioRow() {
    if (!m_current || !m_current->file) return ROW_PAGE;
    std::string line = GetCurrentCell(COL_LINE);
    if (!IsContinuationCell(line)) m_current->line = sctext::ParseDecimal(line);
    return ClassifySeqCell(GetCurrentCell(COL_SEQ));
}

// Runs until the stack is empty. Each pass handles the row under the top frame's cursor: comments
// and labels are stepped over, commands may move the cursor or change the stack, and other rows
// are played as pages.
void QLibScenario::RunScenarioLoop() {
    // A nested loop leaves the play states and the first-page mark of the outer run alone.
    if (m_runDepth == 1) {
        ResetPlayStates();
        m_firstPage = true;
    }
    // Rows run back to back until a page waits. A script that loops without a page
    // (a "$go" back to its own label) would keep the program from ever stepping a
    // frame, so that not even a quit could end it: every kRowsPerFrameStep rows
    // without a page, one frame is stepped.
    int32_t rowsWithoutPage = 0;
    while (!m_frames.empty()) {
        if (++rowsWithoutPage >= kRowsPerFrameStep) {
            rowsWithoutPage = 0;
            StepFrame();
            // The frame step may have emptied the stack, and m_current would then be null below.
            if (m_frames.empty()) break;
        }
        // A frame that stands in no file has nothing to run: its section is over.
        if (!m_current->file) {
            Return();
            continue;
        }
        RowKind kind = ClassifyScenarioRow();
        if (kind == ROW_COMMENT) {
            // AdvanceRow gives 2 when no frame is left and 1 while there is more to run.
            if (AdvanceRow() == 2) break;
        } else if (kind == ROW_LABEL) {
            PassLabelRow();
            if (AdvanceRow() == 2) break;
        } else if (kind == ROW_COMMAND) {
            std::string cell = GetCurrentCell(COL_SEQ);
            // The position before the command, compared afterwards to see whether the command
            // moved the cursor.
            ScriptFile* file = m_current->file;
            int32_t row = m_current->row;
            QLIB_SC_SEQ_RESULT result = RunSequenceRow(*this, cell, false);
            if (result == QLIB_SC_SEQ_EXIT) {
                // The code was left in the system tree by the command. It is copied out first
                // because Exit writes to the same node.
                std::string code = ReadOrCreateCDBText(m_system.Get(), treepath::kExitCode);
                Exit(code.c_str());
                break;
            }
            if (m_frames.empty()) break;
            StepContinualEffects();
            // The row is stepped only if the command left the cursor where it was. After a jump
            // from row 12 to row 40 the loop goes on at row 40, which an extra step would skip.
            if (m_current->file == file && m_current->row == row && AdvanceRow() == 2) break;
        } else {
            rowsWithoutPage = 0;
            // Asked before the page is played, because the call also marks the line as read. The
            // answer is written into the page once PreparePage has run.
            bool read = CheckAndMarkPageRead();
            // Continuation rows belong to the line above them and get no checkpoint of their own.
            if (!IsContinuationCell(GetCurrentCell(COL_LINE))) Checkpoint("");
            PreparePage();
            if (m_firstPage) {
                // The first page has no predecessor, so an empty node stands in for it.
                m_pageInfo.prevPage = CreateCDBNode();
                m_firstPage = false;
            }
            IQCDBNode* page = m_pageInfo.page.Get();
            if (read && page) page->CreateLong(treepath::kPageSettingPageSkipReadflag)->Set(1);
            // Without a director the page counts as played at once.
            int32_t result = m_director ? m_director->PlayPage() : QLIB_SC_SEQ_CONTINUE;
            if (result == QLIB_SC_SEQ_EXIT) {
                std::string code = ReadOrCreateCDBText(m_system.Get(), treepath::kExitCode);
                Exit(code.c_str());
                break;
            }
            StepContinualEffects();
            int32_t advance = AdvanceRow();
            // Fetched again, since the page may have been replaced while it played or while the
            // row advanced.
            page = m_pageInfo.page.Get();
            IQCDBDataString* text = page ? GetCDBString(page, treepath::kTextText) : nullptr;
            if (text && text->Get()[0] != '\0') RenewSaveUid();
            // Tested last, so that the final page of a run also renews the save uid when it has
            // text.
            if (advance == 2) break;
        }
    }
    // Only the outermost loop turns these states off. A nested one would stop auto play or
    // skipping for the run around it.
    if (m_runDepth == 1 && m_system) {
        m_system->CreateLong(treepath::kAvgAutoPlayState)->Set(0);
        m_system->CreateLong(treepath::kAvgSkipToMenuState)->Set(0);
    }
}

// Steps to the next row, or returns from the section when it ends there. The section ends at the
// end of the table, at a row with an empty line cell, or at a label that closes it: '&' closes a
// big or small label's section, '&' and '@' both close a sub label's. A big section thus runs on
// through "@x", while a sub section returns. Gives 2 when that return emptied the stack, otherwise
// 1.
int32_t QLibScenario::AdvanceRow() {
    if (m_frames.empty()) return 2;
    ExecFrame& frame = *m_current;
    ++frame.row;
    bool ends = true;
    if (frame.file && frame.file->table && frame.row < frame.file->table->GetRowCount()) {
        std::string line = GetCell(*frame.file, COL_LINE, frame.row);
        if (!line.empty()) {
            std::string seq = GetCell(*frame.file, COL_SEQ, frame.row);
            char first = seq.empty() ? '\0' : seq[0];
            bool bigSection = frame.label.type == LABEL_BIG || frame.label.type == LABEL_SMALL;
            bool subSection = frame.label.type == LABEL_SUB || frame.label.type == LABEL_SUB_SMALL;
            ends = (bigSection && first == '&') || (subSection && (first == '&' || first == '@'));
        }
    }
    // The caller's frame is not stepped: its cursor already stands on the row where it goes on.
    if (ends) Return();
    return m_frames.empty() ? 2 : 1;
}

// Reading past a label row enters that label, so the frame's section and the director follow the
// text without a jump.
HRESULT QLibScenario::PassLabelRow() {
    if (!m_current) return QLIB_E_FAIL;
    std::string seq = GetCurrentCell(COL_SEQ);
    if (seq.empty()) return QLIB_E_FAIL;
    std::string name = seq.substr(1);
    // Small labels are registered under their big label: "*b" inside "a" is looked up as "a.b".
    if (seq[0] == '*') name = m_current->label.bigLabel + "." + name;
    const LabelInfo* label = FindLabel(name);
    // A label that is not registered (its file stopped loading at an error, or the name
    // was refused) is reported and the row is passed without moving the cursor.
    if (!label) {
        ReportScriptError(this, "ラベルが登録されていません(%s)", name.c_str());
        return QLIB_E_FAIL;
    }
    LabelInfo copy = *label;
    if (QLibFailed(MoveCursorToLabel(copy))) return QLIB_E_FAIL;
    if (m_director) m_director->OnEnterLabel(copy.fullName.c_str());
    return QLIB_S_OK;
}

// Every jump ends here. The file is looked up before anything is written, so a failure leaves the
// frame unchanged. On success the target's line is marked as read and the continual effects are
// pruned for the new position.
HRESULT QLibScenario::MoveCursorToLabel(const LabelInfo& label) {
    if (!m_current) return QLIB_E_FAIL;
    auto file = m_files.find(label.fileIndex);
    if (file == m_files.end()) return QLIB_E_FAIL;
    LabelInfo copy = label;  // label may live in the frame being written
    m_current->label = std::move(copy);
    m_current->file = &file->second;
    // Taken from the frame's label, because copy has been moved from.
    m_current->row = m_current->label.row;
    m_current->line = m_current->label.line;
    m_current->state = 0;
    CheckAndMarkPageRead();
    PruneContinualEffects();
    return QLIB_S_OK;
}

bool QLibScenario::CheckAndMarkPageRead() {
    if (!m_current || !m_global || m_current->label.fullName.empty()) return false;
    // Such a name cannot be a tree key, so the page stays unmarked and counts as unread.
    if (!keyName::IsValid(m_current->label.fullName)) return false;
    IQCDBDataLong* mark = m_global->CreateLong(("labels/" + m_current->label.fullName).c_str());
    if (!mark) return false;
    int32_t stored = mark->Get();
    if (stored != 0 && stored >= m_current->line) return true;
    mark->Set(m_current->line);
    return false;
}

HRESULT QLibScenario::ResetPlayStates() {
    if (!m_system) return QLIB_S_OK;
    m_system->CreateLong(treepath::kAvgAutoPlayState)->Set(0);
    m_system->CreateLong(treepath::kAvgSkipToMenuState)->Set(0);
    m_system->CreateLong("avg/viewpoint/frametype")->Set(0);
    return QLIB_S_OK;
}

HRESULT QLibScenario::ShowMenuPage() {
    // Does its work once, before the first page of a run has been played. Later calls succeed
    // without drawing.
    if (!m_firstPage) return QLIB_S_OK;
    ref_ptr<IQCDBNode> saved = m_pageInfo.page;
    // Without a director there is nothing to show the pictures on.
    if (m_director && saved) {
        // The stripped page is a copy, so the saved one keeps its text and settings and can be put
        // back after playing.
        ref_ptr<IQCDBNode> copy = CreateCDBNode();
        if (copy) {
            copy->CopyFrom(saved.Get());
            // The text window shows with the menu, as it did when the menu was reached
            // by reading, unless the page itself hid it.
            const int32_t hide = ReadCDBLong(saved.Get(), treepath::kPageSettingWindowHide) != 0 ? 1 : 0;
            copy->RemoveNode("text");
            copy->RemoveNode(treepath::kEffectLine);
            // Drops the whole settings branch. The hide flag was read beforehand and is the one
            // setting written back.
            copy->RemoveNode("page_setting");
            copy->CreateLong(treepath::kPageSettingWindowHide)->Set(hide);
            m_pageInfo.page = copy;
            m_director->PlayPage();
            m_pageInfo.page = saved;
        }
    }
    StepContinualEffects();
    // The run loop will no longer treat the next page as the first, so it keeps the previous page
    // it has.
    m_firstPage = false;
    return QLIB_S_OK;
}

// ---------------------------------------------------------------------------------
// Jumps

HRESULT QLibScenario::Go(const char* label) { return EnterLabel(label, false); }
HRESULT QLibScenario::GoEx(const char* label) { return EnterLabelEx(label, false); }
HRESULT QLibScenario::Gosub(const char* label, const char* returnLabel) {
    return EnterGosub(label, returnLabel, false);
}
HRESULT QLibScenario::Return() { return LeaveGosub(false); }
HRESULT QLibScenario::Exit(const char* code) { return ExitRun(code, false); }

// Finds the target and makes sure there is a frame to write to. On an empty stack it pushes one
// and sets *pushed, and the caller must pop it if the jump does not happen. Otherwise the current
// big label is tried first: "b" inside "a" means "a.b" if that exists, and the plain label "b" if
// not.
const QLibScenario::LabelInfo* QLibScenario::LookupGoLabel(const char* name, bool* pushed) {
    std::string wanted = Safe(name);
    *pushed = false;
    if (m_frames.empty()) {
        PushFrame();
        *pushed = true;
        return FindLabel(wanted);
    }
    if (const LabelInfo* local = FindLabel(m_current->label.bigLabel + "." + wanted)) return local;
    return FindLabel(wanted);
}

// A frame pushed for a jump on a stopped run is taken off again when the jump fails or
// only checks: the stack is then as it was before the call.
HRESULT QLibScenario::EnterLabel(const char* name, bool checkOnly) {
    bool pushed = false;
    const LabelInfo* target = LookupGoLabel(name, &pushed);
    auto fail = [&]() {
        if (pushed) PopFrame();
        return QLIB_E_FAIL;
    };
    if (!target) {
        ReportScriptError(this, "go:指定ラベルが見つからない:(%s);", Safe(name));
        return fail();
    }
    // A frame just pushed stands in no section, so there is nothing to leave and the rules below
    // do not apply.
    if (!pushed) {
        int32_t currentType = m_current->label.type;
        // A target without a small part is a whole section. A sub label's frame may not go there,
        // since it has to return to its caller, and a sub label is entered by gosub so that it has
        // a caller to return to.
        if (target->subName.empty()) {
            if (currentType == LABEL_SUB || currentType == LABEL_SUB_SMALL) {
                ReportScriptError(this, "go:サブラベル内から、大ラベルへのgoはできません(%s)", Safe(name));
                return fail();
            }
            if (target->type == LABEL_SUB || target->type == LABEL_SUB_SMALL) {
                ReportScriptError(this, "go:飛び先が、サブラベルです(%s)", Safe(name));
                return fail();
            }
        } else if (target->bigLabel != m_current->label.bigLabel) {
            // Small labels can be reached from inside their own big label: from "a", "a.b" is
            // allowed and "c.b" is refused.
            ReportScriptError(this, "go:飛び先が、他の大ラベルまたはサブラベルに属している(%s)", Safe(name));
            return fail();
        }
    }
    if (checkOnly) {
        if (pushed) PopFrame();
        return QLIB_S_OK;
    }
    if (QLibFailed(MoveCursorToLabel(*target))) return fail();
    return QLIB_S_OK;
}

// Uses the same lookup as EnterLabel but without the section rules, so it can go to any registered
// label, even out of a sub label or into another section.
HRESULT QLibScenario::EnterLabelEx(const char* name, bool checkOnly) {
    bool pushed = false;
    const LabelInfo* target = LookupGoLabel(name, &pushed);
    if (!target) {
        ReportScriptError(this, "go:指定ラベルが見つからない:(%s);", Safe(name));
        if (pushed) PopFrame();
        return QLIB_E_FAIL;
    }
    if (checkOnly || QLibFailed(MoveCursorToLabel(*target))) {
        if (pushed) PopFrame();
        return checkOnly ? QLIB_S_OK : QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}

// The target is checked before the cursor moves to the return label, so that a
// refused gosub leaves the cursor where it was.
HRESULT QLibScenario::EnterGosub(const char* label, const char* returnLabel, bool checkOnly) {
    // A trial run, because the cursor must not move before the target has passed its checks. A bad
    // return label is reported but does not refuse the gosub.
    bool returnOk = QLibSucceeded(EnterLabel(returnLabel, true));
    if (!returnOk) ReportScriptError(this, "gosub:戻り先ラベル設定失敗(%s)", Safe(returnLabel));
    const LabelInfo* target = FindLabel(Safe(label));
    if (!target) {
        ReportScriptError(this, "gosub:飛び先ラベルが見つからない(%s)", Safe(label));
        return QLIB_E_FAIL;
    }
    if (target->type != LABEL_SUB && target->type != LABEL_SUB_SMALL) {
        ReportScriptError(this, "gosub:飛び先ラベルがサブラベルではありません(%s)", Safe(label));
        return QLIB_E_FAIL;
    }
    if (checkOnly) return QLIB_S_OK;
    LabelInfo copy = *target;
    // The caller's own frame is moved to the return label before the new frame goes on top. With
    // the gosub on row 12 and the return label on row 20, the caller waits at row 20, and popping
    // the sub frame is enough to go on there.
    if (returnOk) EnterLabel(returnLabel, false);
    PushFrame();
    if (QLibFailed(MoveCursorToLabel(copy))) {
        PopFrame();
        return QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}

// Popping the last frame empties the stack and so ends the run loop. A check has nothing to test
// and succeeds.
HRESULT QLibScenario::LeaveGosub(bool checkOnly) {
    if (checkOnly) return QLIB_S_OK;
    PopFrame();
    PruneContinualEffects();
    return QLIB_S_OK;
}

// Where Return drops one frame, this drops them all, so the run ends whatever the gosub depth.
HRESULT QLibScenario::ExitRun(const char* code, bool checkOnly) {
    if (checkOnly) return QLIB_S_OK;
    ClearFrames();
    SetExitCode(code);
    PruneContinualEffects();
    return QLIB_S_OK;
}

// Puts the cursor on a line inside a label's section: first onto the label, then down the rows to
// the one with that line number. The top frame is reused, and one is pushed if the stack is empty.
HRESULT QLibScenario::RestoreFrame(const char* label, int32_t lineNo) {
    bool pushed = false;
    if (m_frames.empty()) {
        PushFrame();
        pushed = true;
    }
    const LabelInfo* target = FindLabel(Safe(label));
    if (!target || QLibFailed(MoveCursorToLabel(*target))) {
        if (pushed) PopFrame();
        return QLIB_E_FAIL;
    }
    ScriptFile& file = *m_current->file;
    int32_t rows = file.table ? file.table->GetRowCount() : 0;
    for (int32_t r = m_current->row; r < rows; ++r) {
        std::string line = GetCell(file, COL_LINE, r);
        // A continuation row holds no number to compare, so the match is the row that begins the
        // line.
        if (IsContinuationCell(line)) continue;
        if (sctext::ParseDecimal(line) == lineNo) {
            m_current->row = r;
            m_current->line = lineNo;
            return QLIB_S_OK;
        }
    }
    return QLIB_E_FAIL;
}

HRESULT QLibScenario::DebugJumpTo(const char* fileName, int32_t row) {
    const ScriptFile* file = nullptr;
    for (auto& [index, f] : m_files) {
        if (sctext::EqualsNoCase(f.name, Safe(fileName))) {
            file = &f;
            break;
        }
    }
    if (!file || !file->table) return QLIB_E_FAIL;
    int32_t rows = file->table->GetRowCount();
    // A row past the end counts as the last row.
    if (row >= rows) row = rows - 1;
    bool haveLine = false, haveSmall = false, haveBig = false;
    int32_t line = 0;
    std::string smallName, bigName;
    for (int32_t r = row; r >= 1; --r) {
        std::string lineCell = GetCell(*file, COL_LINE, r);
        if (!haveLine && !lineCell.empty() && !IsContinuationCell(lineCell)) {
            line = sctext::ParseDecimal(lineCell);
            haveLine = true;
        }
        std::string seq = GetCell(*file, COL_SEQ, r);
        if (seq.empty()) continue;
        // The first hit going up is the nearest small label. The scan stops at the big label, so a
        // small label of an earlier section is not picked up.
        if (!haveSmall && seq[0] == '*') {
            smallName = seq.substr(1);
            haveSmall = true;
        }
        if (seq[0] == '@' || seq[0] == '&') {
            bigName = seq.substr(1);
            haveBig = true;
            break;
        }
    }
    std::string target;
    if (haveBig) {
        target = haveSmall ? bigName + "." + smallName : bigName;
    } else {
        const LabelInfo* first = nullptr;
        const LabelInfo* best = nullptr;
        for (auto& [name, info] : m_labels) {
            if (info.fileIndex != file->fileIndex) continue;
            // Without a label above the row, the file's first label (by row) owns it.
            if (!first || info.row < first->row) first = &info;
            // Takes the label with the greatest row above the wanted one. With labels on rows 5
            // and 9 and the wanted row 12, the one on row 9 wins.
            if (info.row < row && (!best || info.row >= best->row)) best = &info;
        }
        if (!best) best = first;
        if (!best) return QLIB_E_FAIL;
        target = best->fullName;
    }
    return RestoreFrame(target.c_str(), line);
}
