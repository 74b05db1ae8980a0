#include "tools/demo_builder/demo_build.h"

#include <fstream>
#include <system_error>

#include "storage/archive_format.h"
#include "tools/archive_pack.h"
#include "tools/demo_builder/demo_pictures.h"
#include "tools/demo_builder/demo_sounds.h"

namespace fs = std::filesystem;

namespace demo_builder {

bool DemoBuild::WriteFile(const fs::path& relative, const void* data, size_t size) {
    const fs::path target = workDir / relative;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (ec || !out || !out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)) || !out.flush()) {
        Fail(target.string() + ": cannot write");
        return false;
    }
    return true;
}

namespace {

// The scenario tables go into the game folder as they stand.
bool CopyScenario(DemoBuild* build) {
    const fs::path from = build->demoDir / "scenario", to = build->outDir / "scenario";
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to, ec);
    if (!ec) fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) build->Fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
    return !ec;
}

}  // namespace

bool BuildDemo(DemoBuild* build) {
    std::error_code ec;
    if (!fs::is_directory(build->demoDir / "scenario", ec)) {
        build->Fail(build->demoDir.string() + ": not a demo folder (no scenario/ in it)");
        return false;
    }
    // A clean work folder, so that nothing of an older build is packed.
    fs::remove_all(build->workDir, ec);
    fs::create_directories(build->workDir, ec);
    fs::create_directories(build->outDir, ec);
    if (ec) {
        build->Fail("cannot create " + build->outDir.string() + ": " + ec.message());
        return false;
    }
    bool ok = CopyScenario(build);
    ok = BuildDemoPictures(build) && ok;
    ok = BuildDemoSounds(build) && ok;
    if (!ok) return false;
    std::string error;
    if (!archive_pack::PackFolder(build->outDir / "data.qac", build->workDir, kArchiveVersion120, nullptr, &error)) {
        build->Fail(error);
        return false;
    }
    return true;
}

}  // namespace demo_builder
