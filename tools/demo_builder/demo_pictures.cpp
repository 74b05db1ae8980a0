#include "tools/demo_builder/demo_pictures.h"

namespace demo_builder {

bool BuildDemoPictures(DemoBuild* build) {
    std::error_code ec;
    std::filesystem::create_directories(build->workDir / "pic", ec);
    if (ec) build->Fail("cannot create " + (build->workDir / "pic").string() + ": " + ec.message());
    return !ec;
}

}  // namespace demo_builder
