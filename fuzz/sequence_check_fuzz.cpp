// Checks every "$" row of an arbitrary scenario table in check mode, from frames of
// every label type: block walks and skips must stay inside the table and check mode
// must leave the cursor where it was. The input is the table's body (CP932 CSV under
// the header "%line%,%seq%,%text%"); its first byte picks the frame's label type.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scenario/scenario_player.h"
#include "scenario/sequence_executor.h"
#include "scenario_fuzz_setup.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScenarioFuzzSetup setup;
    if (size < 1 || size > 16384) return 0;
    const int32_t labelType = data[0] % 5;
    std::string csv = "%line%,%seq%,%text%\r\n";
    csv.append(reinterpret_cast<const char*>(data + 1), size - 1);

    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    if (!system || QLibFailed(player->Open(system.Get(), false))) return 0;
    player->SetReportStream(nullptr, false);
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    stream->Write(csv.data(), uint32_t(csv.size()));
    stream->Seek(0);
    if (QLibFailed(player->AppendFile(stream.Get(), "fuzz"))) return 0;
    if (QLibFailed(player->NewGame("__label_0__"))) return 0;

    const QLibScenario::ScriptFile& file = player->GetFiles().begin()->second;
    const int32_t rows = file.table ? file.table->GetRowCount() : 0;
    for (int32_t r = 1; r < rows; ++r) {
        std::string seq = QLibScenario::GetCell(file, QLibScenario::COL_SEQ, r);
        if (seq.empty() || seq[0] != '$') continue;
        QLibScenario::ExecFrame* frame = player->GetCurrentFrame();
        if (!frame || player->GetFrames().size() != 1) std::abort();
        frame->row = r;
        frame->label.type = labelType;
        RunSequenceRow(*player, seq, true);
        if (player->GetCurrentFrame() != frame || frame->row != r) std::abort();
    }
    player->Close();
    return 0;
}
