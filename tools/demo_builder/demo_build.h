// The demo game builder: turns the descriptions in the repository's demo/ folder into
// a game folder the player opens (scenario tables, pictures, sounds, archives).
//
// Layout of the built game folder:
//   scenario/...  the demo's scenario tables, copied as they stand (CP932)
//   data.qac      one archive of the pictures and sounds; the paths inside start with
//                 "pic/" and "sound/" (the player mounts "pic" onto "data.qac/pic/"
//                 and "sound" onto "data.qac/sound/")
// The loose files the archive is packed from are written to a work folder beside the
// game (<out>.work) and are left there for looking at.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace demo_builder {

// What one building step reads and where it writes; errors go into `errors`.
struct DemoBuild {
    std::filesystem::path demoDir;  // the repository's demo/ folder
    std::filesystem::path outDir;   // the game folder being built
    std::filesystem::path workDir;  // loose files, one sub-folder per archive
    std::vector<std::string> errors;

    void Fail(const std::string& message) { errors.push_back(message); }
    // Writes bytes under workDir (parent folders created); false (and an error) on failure.
    bool WriteFile(const std::filesystem::path& relative, const void* data, size_t size);
};

// Builds the whole game; true when every step succeeded.
bool BuildDemo(DemoBuild* build);

}  // namespace demo_builder
