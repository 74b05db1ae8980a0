// Builds pages from arbitrary cell text. The input is cut at its NUL bytes into the
// cells of one row of a table with every page column (stand slots 0-2 included); the
// row is built after a define-laden row, and each cell also goes through ExpandDefines
// on its own. Neither may crash or read outside the table, and a cell without "<"
// expands to itself, trimmed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "core/string_util.h"
#include "scenario/scenario_player.h"
#include "scenario_fuzz_setup.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

namespace {

const char* const kHeader[] = {"%line%",     "%seq%",      "%bg%",      "%cg%",       "%ov%",       "%effect%",
                               "%music%",    "%voice%",    "%time%",    "%layer%",    "%truename%", "%name%",
                               "%pageflag%", "%text%",     "%comment%", "%st0_name%", "%st0_face%", "%st0_pos%",
                               "%st1_name%", "%st1_face%", "%st1_pos%", "%st2_name%", "%st2_face%", "%st2_pos%"};
constexpr size_t kColumns = sizeof(kHeader) / sizeof(kHeader[0]);

// A CSV cell: quoted, inner quotes doubled.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScenarioFuzzSetup setup;
    if (size > 16384) return 0;
    std::vector<std::string> cells(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (cells.size() == kColumns - 1) break;
            cells.emplace_back();
        } else {
            cells.back() += char(data[i]);
        }
    }

    std::string csv;
    for (size_t c = 0; c < kColumns; ++c) csv += (c ? "," : "") + std::string(kHeader[c]);
    csv += "\r\n1,@p\r\n";
    // A row that fills the planes, stands and music, so that "prev"/"next" references
    // and partial cells of the fuzzed row meet filled trees.
    csv += "1,,\"1,2,3,1.5\",\"2\",\"3\",,\"4,80\",\"v\",10,1,t,n,0,text,,\"a\",\"1\",\"1,2,3\"\r\n";
    csv += "1";  // the fuzzed row's line cell: cells[0] goes to "%seq%"
    for (const std::string& cell : cells) csv += "," + Quote(cell);
    csv += "\r\n";

    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    if (!system || QLibFailed(player->Open(system.Get(), false))) return 0;
    player->SetReportStream(nullptr, false);
    IQCDBNode* local = player->GetLocalCDB();
    local->CreateString("define/a")->Set("A");
    local->CreateString("define/loop")->Set("<!loop>");
    local->CreateString("define/b")->Set("<!a>,<!a>");
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    stream->Write(csv.data(), uint32_t(csv.size()));
    stream->Seek(0);
    if (QLibFailed(player->AppendFile(stream.Get(), "fuzz"))) return 0;
    if (QLibFailed(player->NewGame("p"))) return 0;
    QLibScenario::ExecFrame* frame = player->GetCurrentFrame();
    if (!frame || !frame->file || !frame->file->table) std::abort();
    const int32_t rows = frame->file->table->GetRowCount();
    for (int32_t r = 2; r < rows; ++r) {
        frame->row = r;
        if (QLibFailed(player->PreparePage())) std::abort();
    }
    for (const std::string& cell : cells) {
        std::string out = player->ExpandDefines(cell);
        // Without a "<" there is nothing to expand: the cell comes back trimmed.
        if (cell.find('<') == std::string::npos && out != QLibTrim(cell)) std::abort();
    }
    player->Close();
    return 0;
}
