#include "tools/demo_builder/demo_sounds.h"

namespace demo_builder {

// No sounds yet: the sound archive is made from an empty folder.
bool BuildDemoSounds(DemoBuild* build) {
    std::error_code ec;
    std::filesystem::create_directories(build->workDir / "sound", ec);
    if (ec) build->Fail("cannot create " + (build->workDir / "sound").string() + ": " + ec.message());
    return !ec;
}

}  // namespace demo_builder
