// The script check over an arbitrary scenario table (CP932 CSV under the header
// "%line%,%seq%,%cg%,%bg%,%music%,%text%"): every row is visited once, whatever the
// rows do to the cursor, and the player's frames come back as they were.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "scenario/scenario_player.h"
#include "scenario_fuzz_setup.h"
#include "storage/stream.h"

namespace {

// The report goes to a regular file (nothing else opens as one), removed at the end.
struct Setup : ScenarioFuzzSetup {
    Setup() : reportPath("/tmp/qlib-fuzz-check-" + std::to_string(getpid()) + ".txt") {}
    ~Setup() { ::unlink(reportPath.c_str()); }
    std::string reportPath;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size > 16384) return 0;
    std::string csv = "%line%,%seq%,%cg%,%bg%,%music%,%text%\r\n";
    csv.append(reinterpret_cast<const char*>(data), size);

    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    if (!system || QLibFailed(player->Open(system.Get(), false))) return 0;
    ref_ptr<QLibMemStream> stream = MakeRef<QLibMemStream>();
    stream->Write(csv.data(), uint32_t(csv.size()));
    stream->Seek(0);
    player->AppendFile(stream.Get(), "fuzz");
    player->NewGame(nullptr);
    player->CheckScriptTo(nullptr, setup.reportPath.c_str());
    if (!player->GetFrames().empty() || player->GetCurrentFrame()) std::abort();
    player->Close();
    return 0;
}
