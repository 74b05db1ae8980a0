// The demo game builder: turns the descriptions in the repository's demo/ folder into
// a game folder the player opens (scenario tables, pictures, sounds, archives).
//
// Layout of the built game folder, as the player reads it:
//   config.org    the settings template: the game's logical screen of 800 x 600
//   data.qac      the main archive. The player's virtual folders "scenario", "pic",
//                 "se", "voice" and "music" all name its root, and "parts" (as well as
//                 "pic/parts") its parts/ folder; so a file the player opens as
//                 "pic/bg_entrance.png", "music/BGM90" or "scenario/story.csv" lies at
//                 the root, one it opens as "parts/..." or "pic/parts/..." in parts/.
// The steps write every file under the name the player opens it by (WriteFile puts it
// where the archive needs it). The loose files the archive is packed from are left in
// a work folder beside the game (<out>.work) for looking at.
#pragma once
#include <cstddef>
#include <cstdint>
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
    // Writes the file the player opens as `name` into the work folder at its place in
    // the archive (parent folders created); false (and an error) on failure.
    bool WriteFile(const std::string& name, const void* data, size_t size);
};

// Where a file the player opens as `name` lies in the main archive: the first folder
// of "pic/", "scenario/", "se/", "voice/" and "music/" names the archive's root, so
// it is dropped; "parts/" stays.
inline std::string ArchiveName(const std::string& name) {
    for (const char* folder : {"pic/", "scenario/", "se/", "voice/", "music/"}) {
        const size_t n = std::char_traits<char>::length(folder);
        if (name.compare(0, n, folder) == 0) return name.substr(n);
    }
    return name;
}

// Archives carry the time they were written (a FILETIME in header bytes 12-19); the
// demo's carry a fixed one, so that two builds write the same bytes. Does nothing to
// bytes that are not an archive.
void FixArchiveTime(uint8_t* bytes, size_t size);

// Builds the whole game; true when every step succeeded.
bool BuildDemo(DemoBuild* build);

}  // namespace demo_builder
