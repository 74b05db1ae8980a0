// The script check: every row of every loaded scenario file goes once through the
// player's own row handling in check mode, the files the data tables name are looked
// for, and the table entries no page uses are listed. The findings go to a text report
// ("debug.txt"), the progress to a text on the screen.
//
// Rows visited: 1 to rowCount - 1 of each table (the rows after the column names) but
// blank ones, and the number printed in an error header is the table row. Each row is visited exactly
// once whatever its handling did to the cursor, so a damaged file cannot hold the
// check on one row; what a row reports is written out and the check goes on.
#include <functional>
#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/diagnostics.h"
#include "core/if_singleton.h"
#include "core/string_util.h"
#include "platform/clock.h"
#include "scenario/dev_host.h"
#include "scenario/scenario_player.h"
#include "scenario/scenario_text.h"
#include "scenario/sequence_executor.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"
#include "storage/stream_mng.h"

IQScDevHost* GetScDevHost() { return QLibIfSingleton<IQScDevHost>::Get(IQScDevHost::IID); }

namespace {

constexpr const char* kOk = "・・・・OK!";

// The progress text; shows nothing without a host.
class Progress {
public:
    explicit Progress(IQScDevHost* host) {
        if (host) m_text = host->CreateText(640, 480, 100000, false);
    }
    ~Progress() {
        if (m_text) m_text->Close();
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Show(const std::string& text) {
        if (m_text) m_text->Add(text.c_str());
    }
    // "・・・・OK!" or the error count, then a line break.
    void Result(int32_t errors, int32_t total) {
        Show(errors == 0 ? std::string(kOk) : QLibFormatString("・・・・エラー件数 %d/%d", errors, total));
        Show("\n");
    }

private:
    ref_ptr<IQScDevText> m_text;
};

// The children of a table tree node in enumeration order.
std::vector<IQCDBNode*> Children(IQCDBNode* tables, const char* name) {
    std::vector<IQCDBNode*> out;
    IQCDBNode* node = tables ? tables->FindNode(name) : nullptr;
    if (!node) return out;
    QLibCDBEnum* e = node->BeginChild();
    while (IQCDBNode* child = node->NextChild(e)) out.push_back(child);
    node->EndChild(e);
    return out;
}

bool StreamExists(const std::string& path) { return OpenStream(path.c_str()).Get() != nullptr; }

struct UsageEntry {
    std::string name;
    bool used = false;
};

void MarkUsed(std::vector<UsageEntry>& list, const std::string& name) {
    if (name.empty()) return;
    for (UsageEntry& entry : list) {
        if (entry.name == name) {
            entry.used = true;
            return;
        }
    }
}

}  // namespace

// One run of the script check: the report, the progress text and the passes, in the
// order CheckScriptTo runs them.
struct QLibScenario::ScriptCheck {
    using EntryCheck = int32_t (ScriptCheck::*)(IQCDBNode* child, int32_t* entries);

    ScriptCheck(QLibScenario& player, IQScDirector* director)
        : p(player), director(director), host(GetScDevHost()), progress(host) {}

    QLibScenario& p;
    IQScDirector* director;
    IQScDevHost* host;
    Progress progress;
    ref_ptr<QLibFileStream> report;
    int32_t totalRows = 0, errorRows = 0;

    // ---- the report

    // Opens the report. While it cannot be opened (a spreadsheet may hold it), asks
    // once to close it and tries again every second; the frames keep running, so a quit
    // still ends the wait. Without an application nobody could close it: false.
    bool OpenReport(const char* reportPath) {
        report = MakeRef<QLibFileStream>();
        bool asked = false;
        while (!report->Open(reportPath, "wb")) {
            if (!GetCurrentApp()) {
                QLibErrorChannel().Printf("%sがオープンできません。", reportPath);
                return false;
            }
            if (!asked) {
                progress.Show(
                    QLibFormatString("%sがオープンできません。開いている場合は閉じてください。\n", reportPath));
                asked = true;
            }
            uint32_t start = platform::MilliSeconds();
            while (platform::MilliSeconds() - start < 1000) StepFrame();
        }
        return true;
    }

    // Writes what a row reported (nothing when it reported nothing) under its header.
    void WriteErrors(int32_t n, QLibMemStream* rowReport, const std::string& line) {
        if (!rowReport || rowReport->GetSize() == 0) return;
        ++errorRows;
        WriteText(report.Get(), QLibFormatString("■[エラー発生:%8d行目(%s)]\r\n", n, line.c_str()).c_str());
        rowReport->Seek(0);
        CopyStream(report.Get(), rowReport, rowReport->GetSize());
    }

    // ---- the rows

    // Enters the file at its automatic label and calls visit(n) with the frame on each
    // row n from 1 to rowCount - 1 (see the top of the file). What entering reported
    // goes to entryReport.
    void WalkRows(ScriptFile& file, ref_ptr<QLibMemStream>& entryReport, const std::function<void(int32_t)>& visit) {
        if (!p.m_current) p.PushFrame();
        entryReport = MakeRef<QLibMemStream>();
        p.SetReportStream(entryReport.Get(), false);
        HRESULT entered = p.EnterLabelEx(QLibFormatString("__label_%d__", file.fileIndex).c_str(), false);
        p.SetReportStream(nullptr, false);
        if (QLibFailed(entered)) return;
        int32_t rows = file.table ? file.table->GetRowCount() : 0;
        for (int32_t n = 1; n < rows; ++n) {
            // A row's handling may have moved, pushed or dropped frames: the walk
            // keeps its own place.
            if (!p.m_current) p.PushFrame();
            if (p.m_current->file != &file) {
                p.m_current->file = &file;
                if (const LabelInfo* own = p.FindLabel(QLibFormatString("__label_%d__", file.fileIndex)))
                    p.m_current->label = *own;
            }
            // Blank rows (the end of a table) hold no scenario row.
            if (!RowHasContent(*file.table, n)) continue;
            p.m_current->row = n;
            visit(n);
        }
    }

    // The error pass: every row of every file through the player's own handling in
    // check mode, then the variables the director sets.
    void CheckRows() {
        progress.Show("スクリプトエラーチェック");
        WriteText(report.Get(), "§スクリプトエラーチェック\r\n");
        StepFrame();
        for (auto& [index, file] : p.m_files) CheckFileRows(file);
        CheckDirectorVariables();
        progress.Result(errorRows, totalRows);
        StepFrame();
        p.SetReportStream(nullptr, true);
    }

    void CheckFileRows(ScriptFile& file) {
        progress.Show("\nfile:" + file.name);
        bool checking = true;  // false between "#macro_begin" and "#macro_end"
        ref_ptr<QLibMemStream> entryReport;
        WalkRows(file, entryReport, [&](int32_t n) { CheckRow(n, checking); });
        // A file that could not even be entered is reported under row 0.
        WriteErrors(0, entryReport.Get(), file.name);
    }

    void CheckRow(int32_t n, bool& checking) {
        ref_ptr<QLibMemStream> rowReport = MakeRef<QLibMemStream>();
        p.SetReportStream(rowReport.Get(), false);
        p.ResetPageInfo();
        std::string line = p.GetCurrentCell(COL_LINE);
        switch (p.ClassifyScenarioRow()) {
            case ROW_COMMENT: {
                std::string seq = QLibTrim(p.GetCurrentCell(COL_SEQ));
                if (seq == "#macro_begin") checking = false;
                if (seq == "#macro_end") checking = true;
                break;
            }
            case ROW_LABEL:
                p.PassLabelRow();
                p.CheckAndMarkPageRead();
                break;
            case ROW_COMMAND:
                if (!checking) break;
                p.SetDirector(director);
                RunSequenceRow(p, p.GetCurrentCell(COL_SEQ), true);
                p.SetDirector(nullptr);
                break;
            case ROW_PAGE:
                if (!checking) break;
                p.PreparePage();
                if (director) director->CheckPage(&p, p.GetPageCDB(), static_cast<IQStream*>(rowReport.Get()));
                break;
        }
        p.SetReportStream(nullptr, false);
        WriteErrors(n, rowReport.Get(), line);
        if (totalRows % 1000 == 0) StepFrame();
        ++totalRows;
    }

    // The variables the game's director sets by itself must be defined by the game, or
    // every run reports them when they are set.
    void CheckDirectorVariables() {
        if (!director) return;
        ref_ptr<QLibMemStream> undefined = MakeRef<QLibMemStream>();
        for (const char* const* name = director->GetSetVariables(); name && *name; ++name)
            if (!p.IsVariableDefined(*name))
                WriteText(undefined.Get(),
                          QLibFormatString("ゲームが設定する変数が定義されていません(%s)\r\n", *name).c_str());
        WriteErrors(0, undefined.Get(), "ディレクター");
    }

    // ---- the files the tables name

    // The existence checks, when the system tree asks for them.
    void CheckFilesExist(IQCDBNode* tables) {
        IQCDBDataLong* fileExist =
            p.m_system ? p.m_system->CreateLong(treepath::kCheckAvgBehaviorCheckFileexist) : nullptr;
        if (!fileExist || fileExist->Get() != 1) return;
        WriteText(report.Get(), "\r\n\r\n§ファイル存在チェック\r\n");
        progress.Show("ファイル存在チェック\n");
        StepFrame();
        CheckTable(tables, "　　ＢＧ", "bg", &ScriptCheck::CheckBgEntry);
        CheckTable(tables, "　　ＣＧ", "cg", &ScriptCheck::CheckCgEntry);
        CheckTable(tables, "　　ＳＴ", "stand", &ScriptCheck::CheckStandEntry);
        CheckTable(tables, "　　音楽", "music", &ScriptCheck::CheckMusicEntry);
        StepFrame();
    }

    // One table: heading, then each entry through check (which returns its failures).
    void CheckTable(IQCDBNode* tables, const char* heading, const char* node, EntryCheck check) {
        progress.Show(heading);
        StepFrame();
        int32_t entries = 0, failures = 0;
        for (IQCDBNode* child : Children(tables, node)) failures += (this->*check)(child, &entries);
        progress.Result(failures, entries);
        StepFrame();
    }

    // A table name that would leave its folder counts as missing.
    bool PictureExists(const std::string& name) {
        const std::string path = ConfinedDataPath("pic", name);
        if (path.empty()) return false;
        return host ? host->LoadPicture(path.c_str()) : StreamExists(path);
    }

    int32_t ReportMissing(const char* format, IQCDBNode* child, const std::string& file) {
        std::string info = ReadOrCreateCDBText(child, "info");
        WriteText(report.Get(), QLibFormatString(format, child->GetName(), file.c_str(), info.c_str()).c_str());
        return 1;
    }

    int32_t CheckBgEntry(IQCDBNode* child, int32_t* entries) {
        ++*entries;
        std::string file = ReadOrCreateCDBText(child, "filename");
        return PictureExists(file) ? 0 : ReportMissing("[ファイルが存在しない]:BG %s:%s:%s\n", child, file);
    }

    int32_t CheckCgEntry(IQCDBNode* child, int32_t* entries) {
        ++*entries;
        int32_t failures = 0;
        std::string file = ReadOrCreateCDBText(child, "filename");
        if (!PictureExists(file)) failures += ReportMissing("[ファイルが存在しない]:CG %s:%s:%s\n", child, file);
        std::string thumbnail = ReadOrCreateCDBText(child, "thumbnail");
        if (!PictureExists(thumbnail))
            failures += ReportMissing("[ファイルが存在しない]:Thumbnail %s:%s:%s\n", child, thumbnail);
        return failures;
    }

    int32_t CheckStandEntry(IQCDBNode* child, int32_t* entries) {
        ++*entries;
        std::string file = ReadOrCreateCDBText(child, "stx");
        const std::string path = ConfinedDataPath("pic", file);
        return !path.empty() && StreamExists(path)
                   ? 0
                   : ReportMissing("[ファイルが存在しない]:STAND %s:%s:%s\n", child, file);
    }

    // Music 0 (no music) names no file.
    int32_t CheckMusicEntry(IQCDBNode* child, int32_t* entries) {
        if (sctext::ParseDecimal(child->GetName()) == 0) return 0;
        ++*entries;
        std::string file = ReadOrCreateCDBText(child, "filename");
        const std::string base = ConfinedDataPath("music", file);
        if (!base.empty() && (StreamExists(base) || StreamExists(base + ".wav") || StreamExists(base + ".ogg")))
            return 0;
        return ReportMissing("[ファイルが存在しない]:MUSIC %s:%s:%s\n", child, file);
    }

    // ---- the entries no page uses

    static constexpr int kUsageTables = 3;  // CG, BG, music

    void ListUnusedEntries(IQCDBNode* tables) {
        WriteText(report.Get(), "\r\n\r\n§ファイル未使用チェック\r\n");
        progress.Show("ファイル未使用チェック\n");
        StepFrame();
        StepFrame();
        std::vector<UsageEntry> lists[kUsageTables];
        const char* nodes[kUsageTables] = {"cg", "bg", "music"};
        for (int i = 0; i < kUsageTables; ++i) {
            for (IQCDBNode* child : Children(tables, nodes[i])) {
                lists[i].push_back({child->GetName(), false});
                StepFrame();
            }
        }
        for (auto& [index, file] : p.m_files) MarkPageUses(file, lists);
        WriteUnused(lists);
        StepFrame();
    }

    // Marks the CG, BG and music each page of the file names.
    void MarkPageUses(ScriptFile& file, std::vector<UsageEntry> (&lists)[kUsageTables]) {
        ref_ptr<QLibMemStream> entryReport;
        WalkRows(file, entryReport, [&](int32_t n) {
            p.ResetPageInfo();
            if (p.ClassifyScenarioRow() == ROW_PAGE) {
                MarkUsed(lists[0], p.GetCurrentCell(COL_CG));
                MarkUsed(lists[1], p.GetCurrentCell(COL_BG));
                std::string music = p.GetCurrentCell(COL_MUSIC);
                MarkUsed(lists[2], music.substr(0, music.find(',')));
            }
            if (n % 200 == 0) StepFrame();
        });
    }

    void WriteUnused(const std::vector<UsageEntry> (&lists)[kUsageTables]) {
        const char* headings[kUsageTables] = {"　　ＣＧ", "　　ＢＧ", "　　ＢＧＭ"};
        const char* lines[kUsageTables] = {"[ファイル未使用]:CG %s\n", "[ファイル未使用]:BG %s\n",
                                           "[ファイル未使用]:BGM %s\n"};
        for (int i = 0; i < kUsageTables; ++i) {
            progress.Show(headings[i]);
            int32_t unused = 0;
            for (const UsageEntry& entry : lists[i]) {
                if (entry.used) continue;
                ++unused;
                WriteText(report.Get(), QLibFormatString(lines[i], entry.name.c_str()).c_str());
            }
            WriteText(report.Get(), "\n");
            progress.Result(unused, int32_t(lists[i].size()));
        }
    }

    // ---- the end

    // The report is complete; the result stays on the screen until a key.
    void Finish() {
        report->Close();
        progress.Show("終了\n");
        StepFrame();
        if (host && GetCurrentApp()) {
            while (host->AnyChanged()) StepFrame();
            while (!host->AnyPressed()) StepFrame();
        }
    }
};

HRESULT QLibScenario::CheckScript(IQScDirector* director) {
    CheckScriptTo(director, "debug.txt");
    return QLIB_S_OK;
}

HRESULT QLibScenario::CheckScriptTo(IQScDirector* director, const char* reportPath) {
    ScriptCheck check(*this, director);
    if (!check.OpenReport(reportPath)) return QLIB_E_FAIL;

    // What the check changes and puts back on every way out (also a quit).
    PageInfo savedPages = m_pageInfo;
    FrameStack savedFrames = m_frames;
    ref_ptr<IQScDirector> savedDirector = m_director;
    struct Restore {
        QLibScenario& p;
        PageInfo& pages;
        FrameStack& frames;
        ref_ptr<IQScDirector>& director;
        ~Restore() {
            p.SetReportStream(nullptr, true);
            p.m_pageInfo = pages;
            p.m_frames = std::move(frames);
            p.m_current = p.m_frames.empty() ? nullptr : &p.m_frames.back();
            p.m_director = director;
        }
    } restore{*this, savedPages, savedFrames, savedDirector};
    m_director.Reset();
    ClearFrames();
    PushFrame();

    check.CheckRows();
    IQCDBNode* tables = GetTableCDB();
    check.CheckFilesExist(tables);
    check.ListUnusedEntries(tables);
    check.Finish();
    return QLIB_S_OK;
}
