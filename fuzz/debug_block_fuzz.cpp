// A message of the debug channel, taken as the debug window takes it: kept only when
// it is a whole block, then played without a director (pasted rows are appended and
// removed again, a file position is found and the stage rebuilt from the rows above
// it). The first byte picks between that and the row collection alone; a project file
// "main" is loaded so that positions in it can be played.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scenario/debug_block.h"
#include "scenario/scenario_player.h"
#include "scenario_fuzz_setup.h"
#include "storage/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ScenarioFuzzSetup setup;
    if (size < 1 || size > 65536) return 0;
    const std::string message(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        std::string rows;
        CollectDebugRows(message, 0, &rows);
        if (rows.size() > message.size() * 2 + 2) std::abort();
        return 0;
    }
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    if (!system || QLibFailed(player->Open(system.Get(), false))) return 0;
    const std::string main =
        "%line%,%seq%,%bg%,%music%,%st0_name%,%text%\r\n1,@top,,,,\r\n2,,5,\"3,70\",\"aki,winter\",a\r\n"
        "3,*s,,,,\r\n4,,,,,b\r\n";
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    stream->Write(main.data(), uint32_t(main.size()));
    stream->Seek(0);
    player->AppendFile(stream.Get(), "main");
    if (player->OnDebugData(message.data(), message.size())) {
        std::string block = player->GetDebugData();
        player->PlayDebugBlock(nullptr, block);
        for (const auto& [index, file] : player->GetFiles())
            if (file.name == "tmp") std::abort();
    }
    player->Close();
    return 0;
}
