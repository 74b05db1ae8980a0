// The demo game's sounds, made at build time: synthesised music loops ("music/"),
// synthesised sound effects ("se/") and the voices the story names ("voice/"), spoken
// by espeak-ng where it is installed and can say the line, else a synthesised babble.
// Everything is written as Ogg Vorbis.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/demo_builder/demo_build.h"

struct DemoSoundOptions {
    std::string scenarioFolder;               // the story's tables (CP932 CSV), e.g. demo/scenario
    std::string outFolder;                    // the game folder: music/, se/ and voice/ go inside
    std::string speechProgram = "espeak-ng";  // looked up on PATH; empty: voices are babbled
    // Kana readings of voice lines (CP932 CSV: %file%,%reading%); missing: none. The
    // speech program's Japanese voice says kana but not kanji, so a line with kanji is
    // spoken from its reading, and babbled without one.
    std::string readingsFile;
    // The voices of the player's own screens (CP932 CSV: %file%,%reading%), spoken
    // from their reading; missing: none.
    std::string systemVoicesFile;
};

struct DemoSoundReport {
    std::vector<std::string> written;  // paths relative to the game folder
    int spoken = 0;                    // voices espeak-ng said
    int babbled = 0;                   // voices synthesised instead
    std::vector<std::string> errors;   // what stopped the build (empty on success)
};

// The music loops and sound effects the builder makes, by file name (no extension).
std::vector<std::string> DemoMusicNames();
std::vector<std::string> DemoSeNames();
// The length of a music file in sample frames at the music's rate (44100 Hz); 0 for
// an unknown name.
uint32_t DemoMusicFrames(const std::string& name);
// Where the music's loop starts, in sample frames: after the intro of a piece that has
// one (the title music), else 0.
uint32_t DemoMusicLoopStart(const std::string& name);
// The title music's name and its intro's length, which the title screen plays it with.
inline constexpr char kDemoTitleMusic[] = "BGM90";
inline constexpr uint32_t kDemoTitleLoopStart = 93334;

// Builds every sound; false (with the reasons in report->errors) when a table cannot
// be read or a file cannot be written. A missing or failing speech program is not an
// error: that voice is babbled.
bool BuildDemoSounds(const DemoSoundOptions& options, DemoSoundReport* report);

// One voice line the story names: the file (relative to "voice/", ".ogg") and its text
// as UTF-8 without tags, defines replaced.
struct DemoVoiceLine {
    std::string file;
    std::string text;
};
// The readings file as voice file (".ogg") -> UTF-8 reading; false when the file is
// there but cannot be read. A missing file gives no readings.
bool ReadDemoVoiceReadings(const std::string& path, std::map<std::string, std::string>* readings, std::string* error);
// Whether the speech program can say the UTF-8 text as it stands (no kanji in it).
bool DemoSpeakableAsIs(const std::string& utf8);

// The voice lines of the story's scenario files (those in _project.csv); false when a
// table cannot be read.
bool ReadDemoVoiceLines(const std::string& scenarioFolder, std::vector<DemoVoiceLine>* lines, std::string* error);

namespace demo_builder {

// The demo builder's sound step: every sound below build->workDir / "sound" ("music/",
// "se/", "voice/" inside it), from the tables in build->demoDir / "scenario". True when
// every sound was written; failures are added to build->errors.
bool BuildDemoSounds(DemoBuild* build);

}  // namespace demo_builder
