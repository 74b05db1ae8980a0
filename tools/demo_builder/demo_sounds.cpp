/*
 * Synthesises the demo's music and effects from note and tone tables, gets the voices from a
 * speech program or a babble, and encodes it all as Ogg Vorbis. Control starts in the DemoBuild
 * overload at the end, which runs the global BuildDemoSounds into a scratch folder and then moves
 * each file listed in the report to its archive place. The voice path reads the scenario tables
 * into lines, strips each text to what is said aloud, and tries Speak before falling back to
 * Babble. A line's file name ties the steps together: it keys the readings, picks the voice style
 * and names the output, so each reader must end it in ".ogg" alike. Write errors gather in the
 * report while the work goes on, but an unreadable table ends the build before any voice is made.
 */
#include "tools/demo_builder/demo_sounds.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/text_encoding.h"
#include "sound/pcm_decoder.h"
#include "sound/vorbis_encoder.h"
#include "storage/csv_read.h"
#include "storage/stream.h"
#include "tools/demo_builder/synth.h"

// POSIX leaves it to the program to declare environ. Speak hands it to posix_spawnp so that the
// child gets the same environment as the builder.
extern char** environ;

namespace fs = std::filesystem;
using namespace demosynth;

namespace {

// The frame counts that DemoMusicFrames and DemoMusicLoopStart give out are at this rate, and the
// title tempo is derived from it, so a new rate also changes the title's speed.
constexpr uint32_t kMusicRate = 44100;
constexpr uint32_t kSeRate = 44100;
// The babble's rate only. A spoken line keeps whatever rate the speech program wrote.
constexpr uint32_t kVoiceRate = 22050;

// ---- music -------------------------------------------------------------------

Track Chord(std::vector<int> roots, int interval, double gain) {
    // The roots are a copy, so shifting them here leaves the caller's list alone. The interval is
    // in semitones: 48 with 12 becomes 60, the same note an octave up.
    for (int& n : roots) n += interval;
    // Each root lasts 4.0 beats, one bar, so four roots fill a 16-beat score and two fill the
    // 8-beat one.
    Track t{roots, 4.0, 1.0, Wave::Triangle, {0.25, 0.5, 0.6, 0.6}, gain};
    return t;
}

// The loops, each a whole number of bars so that it repeats seamlessly from sample 0.
std::map<std::string, Score> MusicScores() {
    std::map<std::string, Score> m;
    const Envelope pluck{0.005, 0.15, 0.35, 0.2};
    const Envelope bassEnv{0.01, 0.2, 0.5, 0.1};
    {  // Rain: A minor, quiet, Am F C G.
        // 84 beats a minute for 16 beats gives 16 * 60 / 84 seconds, which is 504000 frames at
        // 44100 Hz. The note lists have to add up to the same 16 beats: 4 chords of 4.0, 16 bass
        // notes of 1.0, 32 melody notes of 0.5. Changing the beat count means changing the lists
        // with it.
        Score s{84, 16, {}};
        const std::vector<int> roots = {57, 53, 48, 55};
        // The three calls are the three voices of one chord sequence, read downwards: 57, 60, 64
        // is A minor, then 53, 57, 60 is F.
        s.tracks.push_back(Chord(roots, 0, 0.08));
        s.tracks.push_back(Chord({60, 57, 52, 59}, 0, 0.07));
        s.tracks.push_back(Chord({64, 60, 55, 62}, 0, 0.07));
        s.tracks.push_back(
            {{45, 0, 45, 52, 41, 0, 41, 48, 36, 0, 43, 48, 43, 0, 43, 50}, 1.0, 0.9, Wave::Sine, bassEnv, 0.3});
        s.tracks.push_back({{76, 0, 74, 72, 71, 72, 0,  0, 72, 0, 69, 67, 65, 64, 0, 0,
                             67, 0, 69, 72, 74, 0,  72, 0, 71, 0, 67, 69, 71, 0,  0, 0},
                            0.5,
                            1.6,
                            Wave::Sine,
                            pluck,
                            0.16});
        m["bgm_rain"] = s;
    }
    {  // Warm: C major, brighter, C Am F G.
        Score s{108, 16, {}};
        s.tracks.push_back(Chord({48, 45, 41, 43}, 12, 0.06));
        s.tracks.push_back(Chord({52, 48, 45, 47}, 12, 0.06));
        s.tracks.push_back(Chord({55, 52, 48, 50}, 12, 0.06));
        s.tracks.push_back(
            {{36, 43, 36, 43, 33, 40, 33, 40, 29, 36, 29, 36, 31, 38, 31, 38}, 1.0, 0.8, Wave::Triangle, bassEnv, 0.3});
        s.tracks.push_back({{72, 76, 79, 76, 81, 79, 76, 0,  77, 76, 74, 72, 74, 0, 71, 0,
                             72, 74, 76, 77, 79, 0,  81, 79, 77, 76, 74, 71, 72, 0, 0,  0},
                            0.5,
                            0.9,
                            Wave::Square,
                            pluck,
                            0.07});
        m["bgm_warm"] = s;
    }
    {  // Memory: slow, D minor, sine bells over a pad.
        // Only two bars, so two roots a chord voice, 8 bass notes of 1.0 and 16 bell notes of 0.5.
        Score s{66, 8, {}};
        s.tracks.push_back(Chord({50, 46}, 0, 0.09));
        s.tracks.push_back(Chord({53, 50}, 0, 0.08));
        s.tracks.push_back(Chord({57, 53}, 0, 0.08));
        s.tracks.push_back({{38, 0, 38, 0, 34, 0, 34, 0}, 1.0, 1.8, Wave::Sine, bassEnv, 0.25});
        s.tracks.push_back({{81, 77, 74, 77, 81, 0, 79, 77, 82, 77, 74, 70, 74, 0, 0, 0},
                            0.5,
                            2.0,
                            Wave::Sine,
                            {0.002, 0.4, 0.2, 0.5},
                            0.14});
        m["bgm_memory"] = s;
    }
    {  // Run: E minor, quick pulse under a short figure.
        Score s{140, 16, {}};
        s.tracks.push_back(
            {{40, 40, 52, 40, 40, 52, 40, 52, 36, 36, 48, 36, 38, 38, 50, 38}, 1.0, 0.5, Wave::Saw, bassEnv, 0.18});
        s.tracks.push_back(
            {{76, 0, 79, 0, 83, 81, 79, 0, 76, 0, 74, 76, 78, 0, 0, 0}, 0.5, 0.8, Wave::Square, pluck, 0.08});
        s.tracks.push_back(
            {{1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1}, 1.0, 0.1, Wave::Noise, {0.001, 0.04, 0.0, 0.03}, 0.12});
        m["bgm_run"] = s;
    }
    {  // Ending: C major, gentle, a resolving cadence.
        Score s{76, 16, {}};
        s.tracks.push_back(Chord({48, 53, 55, 48}, 0, 0.08));
        s.tracks.push_back(Chord({52, 57, 59, 55}, 0, 0.07));
        s.tracks.push_back(Chord({55, 60, 62, 60}, 0, 0.07));
        s.tracks.push_back(
            {{36, 0, 43, 0, 41, 0, 45, 0, 43, 0, 38, 0, 36, 0, 36, 0}, 1.0, 1.8, Wave::Sine, bassEnv, 0.28});
        s.tracks.push_back({{79, 0, 76, 77, 79, 0, 0,  0, 81, 0, 79, 77, 76, 0, 0, 0,
                             74, 0, 76, 77, 79, 0, 74, 0, 76, 0, 74, 72, 72, 0, 0, 0},
                            0.5,
                            1.8,
                            Wave::Triangle,
                            pluck,
                            0.13});
        m["bgm_ending"] = s;
    }
    return m;
}

// The title music: a one-bar intro of exactly kDemoTitleLoopStart frames (a rising
// arpeggio over a held chord), then four bars in F major that loop from the intro's
// end. The tempo makes one beat a quarter of the intro.
struct TitleMusic {
    Score intro, loop;
};
TitleMusic TitleScores() {
    // One beat is 93334 / 4 = 23333.5 frames, which makes the tempo about 113.4 beats a minute.
    // Deriving it from the loop start keeps the four-beat intro at its exact length if that
    // constant changes.
    const double tempo = 60.0 * kMusicRate / (kDemoTitleLoopStart / 4.0);
    const Envelope pluck{0.004, 0.3, 0.3, 0.4};
    const Envelope bassEnv{0.01, 0.2, 0.5, 0.1};
    TitleMusic t;
    t.intro = Score{tempo, 4, {}};
    t.intro.tracks.push_back({{65, 69, 72, 77, 81, 77, 72, 69}, 0.5, 3.0, Wave::Sine, pluck, 0.16});
    t.intro.tracks.push_back({{53}, 4.0, 1.0, Wave::Triangle, {0.5, 0.5, 0.7, 0.3}, 0.14});
    // The same tempo as the intro, so the beat carries on across the join. The 16 beats come to 4
    // * 93334 = 373336 frames.
    t.loop = Score{tempo, 16, {}};
    t.loop.tracks.push_back(Chord({53, 50, 46, 48}, 0, 0.07));  // F Dm Bb C
    t.loop.tracks.push_back(Chord({57, 53, 50, 52}, 0, 0.06));
    t.loop.tracks.push_back(Chord({60, 57, 53, 55}, 0, 0.06));
    t.loop.tracks.push_back(
        {{41, 0, 48, 0, 38, 0, 45, 0, 34, 0, 41, 0, 36, 0, 43, 0}, 1.0, 1.6, Wave::Sine, bassEnv, 0.28});
    t.loop.tracks.push_back({{77, 0, 76, 77, 79, 0, 77, 0,  74, 0, 72, 74, 77, 0, 0, 0,
                              70, 0, 72, 74, 77, 0, 74, 72, 72, 0, 74, 76, 77, 0, 0, 0},
                             0.5,
                             1.8,
                             Wave::Sine,
                             pluck,
                             0.15});
    return t;
}

// The samples of a music file: the loop, after the intro where there is one.
Buffer RenderMusic(const std::string& name) {
    if (name == kDemoTitleMusic) {
        const TitleMusic t = TitleScores();
        Buffer out = RenderScore(t.intro, kMusicRate, false);
        // Cuts or pads the intro to the exact frame count. The title screen loops back to this
        // frame, so one sample more or less would put the jump off the loop's first sample.
        out.samples.resize(kDemoTitleLoopStart);
        const Buffer loop = RenderScore(t.loop, kMusicRate);
        out.samples.insert(out.samples.end(), loop.samples.begin(), loop.samples.end());
        return out;
    }
    const auto scores = MusicScores();
    const auto it = scores.find(name);
    // An unknown name gives an empty buffer, matching the 0 frames that DemoMusicFrames reports
    // for it.
    return it == scores.end() ? Buffer(kMusicRate) : RenderScore(it->second, kMusicRate);
}

// ---- sound effects -------------------------------------------------------------

std::map<std::string, Buffer> SeSounds() {
    std::map<std::string, Buffer> m;
    {  // Select: a short soft blip.
        // The buffer's length is fixed first, and the tones are then mixed into it: 44100 * 8 /
        // 100 is 3528 frames, or 80 ms.
        Buffer b(kSeRate, kSeRate * 8 / 100);
        AddTone(b, 0, 0.03, 1320, Wave::Triangle, {0.002, 0.02, 0.4, 0.04}, 0.5);
        m["se_select01"] = b;
    }
    {  // Confirm: two rising notes.
        Buffer b(kSeRate, kSeRate * 30 / 100);
        AddTone(b, 0, 0.06, NoteFrequency(79), Wave::Triangle, {0.002, 0.05, 0.5, 0.1}, 0.5);
        // Starts 0.07 s in, just after the first note's 0.06 s, so the two are heard one after the
        // other.
        AddTone(b, 0.07, 0.1, NoteFrequency(84), Wave::Triangle, {0.002, 0.08, 0.5, 0.12}, 0.5);
        m["se_confirm01"] = b;
    }
    {  // Cancel: a falling note.
        Buffer b(kSeRate, kSeRate * 20 / 100);
        // The last argument is the pitch the tone slides to, here from note 76 down to note 69.
        AddTone(b, 0, 0.1, NoteFrequency(76), Wave::Triangle, {0.002, 0.05, 0.5, 0.08}, 0.5, false, NoteFrequency(69));
        m["se_cancel01"] = b;
    }
    {  // Click: a tick of noise.
        Buffer b(kSeRate, kSeRate * 4 / 100);
        AddTone(b, 0, 0.005, 0, Wave::Noise, {0.0005, 0.01, 0.0, 0.01}, 0.6);
        AddTone(b, 0, 0.01, 2000, Wave::Sine, {0.0005, 0.01, 0.0, 0.01}, 0.3);
        m["se_click01"] = b;
    }
    {  // Shutter (the screenshot's sound): two clicks of noise, the blade opening and closing.
        Buffer b(kSeRate, kSeRate * 20 / 100);
        AddTone(b, 0, 0.01, 0, Wave::Noise, {0.0005, 0.02, 0.0, 0.02}, 0.7);
        AddTone(b, 0.07, 0.015, 0, Wave::Noise, {0.0005, 0.03, 0.0, 0.03}, 0.6);
        AddTone(b, 0.07, 0.02, 1800, Wave::Sine, {0.0005, 0.02, 0.0, 0.02}, 0.25);
        m["sys_shot"] = b;
    }
    {  // Thunder: a long rumble of noise with a low swell.
        Buffer b(kSeRate, kSeRate * 2);
        AddTone(b, 0, 0.3, 0, Wave::Noise, {0.01, 0.2, 0.5, 1.4}, 0.5);
        // Slides from 55 Hz down to 40 Hz under the noise.
        AddTone(b, 0.05, 0.5, 55, Wave::Sine, {0.05, 0.3, 0.6, 1.0}, 0.5, false, 40);
        m["se_thunder01"] = b;
    }
    return m;
}

// ---- files -----------------------------------------------------------------------

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // The error code is not looked at, because a folder that could not be made shows up as a
    // failed open just below.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // No bytes counts as a failure too, so an encoder that returns nothing is reported rather than
    // leaving an empty file listed as written.
    if (!out || bytes.empty()) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Takes interleaved samples and passes the encoder a count of frames: 88200 stereo samples are
// 44100 frames. The relative path goes into the report only after the write succeeded, and the
// caller that moves the files relies on that list.
bool WriteOgg(const DemoSoundOptions& o, DemoSoundReport* r, const std::string& relative,
              const std::vector<int16_t>& pcm, uint32_t channels, uint32_t rate) {
    const std::vector<uint8_t> ogg =
        QLibEncodeOggVorbis(pcm.data(), static_cast<uint32_t>(pcm.size() / channels), channels, rate, 0.3f);
    std::string error;
    if (!WriteFile(fs::path(o.outFolder) / relative, ogg, &error)) {
        r->errors.push_back(error);
        return false;
    }
    r->written.push_back(relative);
    return true;
}

// False only when the file cannot be opened. An empty file reads as an empty string with true,
// which is why Speak tests for emptiness itself.
bool ReadBytes(const fs::path& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// A missing file and one that does not parse give the same error, which names the path.
bool ReadTable(const fs::path& path, QLibCsvRead* table, std::string* error) {
    std::string bytes;
    if (!ReadBytes(path, &bytes) || !table->ParseText(bytes.data(), bytes.size())) {
        *error = "cannot read the table " + path.string();
        return false;
    }
    return true;
}

// The first match wins, and a name beyond the first 100 columns is not found. Callers must test
// for -1 before using the result as a column.
int32_t Column(const QLibCsvRead& t, const char* name) {
    for (int32_t c = 0; c < 100; ++c)  // the header row's columns
        if (t.GetString(c, 0) == name) return c;
    return -1;
}

// The cell's parts between full-width "@" separators (CP932 0x81 0x97).
std::vector<std::string> SplitAt(const std::string& cell) {
    // Starts with one part, so an empty cell gives one empty string, and a separator at either end
    // gives an empty part there. Callers have to skip the empty ones.
    std::vector<std::string> out(1);
    for (size_t i = 0; i < cell.size(); ++i) {
        const auto c = static_cast<uint8_t>(cell[i]);
        // The lead bytes of two-byte CP932 characters. Stepping over whole characters matters
        // because 0x81 can also be a second byte: in 82 81 97 xx the pair 81 97 straddles two
        // characters, and a plain byte search would split there.
        const bool lead = (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
        if (lead && i + 1 < cell.size()) {
            if (c == 0x81 && static_cast<uint8_t>(cell[i + 1]) == 0x97) {
                out.emplace_back();
            } else {
                // Both bytes are copied together and skipped together. A lead byte at the very end
                // of the cell has no partner and is copied alone.
                out.back().append(cell, i, 2);
            }
            ++i;
        } else {
            out.back() += cell[i];
        }
    }
    return out;
}

// The text markup as it would be said: "＜base＝ruby＞" by its ruby, "＜default＠other＞"
// by its default, a ruby "＜ruby＞" after its base left out (the base is said),
// "≪...≫" by what it emphasises.
std::string SpokenMarkup(const std::string& utf8) {
    // The literals are converted from CP932, so they must be CP932 bytes in the built program.
    // With another execution character set the comparisons would look for the wrong bytes.
    const std::string open = platform::Cp932ToUtf8("＜"), close = platform::Cp932ToUtf8("＞");
    const std::string equals = platform::Cp932ToUtf8("＝"), at = platform::Cp932ToUtf8("＠");
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        // An opening mark without a closing one counts as plain text and is copied. Going byte by
        // byte is fine in UTF-8, since a match of the mark's first byte can only fall on the start
        // of a character.
        const size_t end = utf8.compare(i, open.size(), open) == 0 ? utf8.find(close, i) : std::string::npos;
        if (end == std::string::npos) {
            out += utf8[i++];
            continue;
        }
        const std::string tag = utf8.substr(i + open.size(), end - i - open.size());
        // The equals sign is tested first, so a tag holding both signs is treated as base and
        // ruby. A tag with neither adds nothing, and its base has already been copied as ordinary
        // text.
        if (const size_t e = tag.find(equals); e != std::string::npos)
            out += tag.substr(e + equals.size());
        else if (const size_t a = tag.find(at); a != std::string::npos)
            out += tag.substr(0, a);
        i = end + close.size();
    }
    for (const char* mark : {"≪", "≫"}) {
        const std::string m = platform::Cp932ToUtf8(mark);
        // Searching on from the erased position finds marks that stood side by side. Only the
        // marks go; the text between them stays.
        for (size_t at = out.find(m); at != std::string::npos; at = out.find(m, at)) out.erase(at, m.size());
    }
    return out;
}

// The line as it would be said: defines replaced, tags, markup and quotation brackets
// dropped.
std::string Speakable(const std::string& utf8, const std::map<std::string, std::string>& defines) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        if (utf8[i] == '<') {
            const size_t end = utf8.find('>', i);
            // A tag that never closes drops the rest of the line.
            if (end == std::string::npos) break;
            if (utf8[i + 1] == '!') {
                // For "<!hero>" at 0 the end is 6, and substr(2, 4) gives "hero". An unknown
                // define is dropped like any other tag.
                const auto d = defines.find(utf8.substr(i + 2, end - i - 2));
                if (d != defines.end()) out += d->second;
            }
            i = end + 1;
            continue;
        }
        static const char* const kDropped[] = {"「", "」", "『", "』"};
        bool dropped = false;
        for (const char* q : kDropped) {
            const std::string u = platform::Cp932ToUtf8(q);
            if (utf8.compare(i, u.size(), u) == 0) {
                i += u.size();
                dropped = true;
                break;
            }
        }
        if (!dropped) out += utf8[i++];
    }
    // Markup is resolved last, so markup that came in with a define's replacement is handled too.
    // Angle-bracket tags inside a replacement are not, because the loop does not scan what it
    // inserts.
    return SpokenMarkup(out);
}

// Each character's voice: espeak-ng's pitch (0..99) and the babble's base frequency,
// chosen by the voice file's prefix.
struct VoiceStyle {
    int pitch;
    double babbleHz;
};
VoiceStyle StyleFor(const std::string& file) {
    static const std::pair<const char*, VoiceStyle> kStyles[] = {
        {"shiori", {62, 250}}, {"mitsuki", {80, 310}}, {"kaito", {30, 130}}, {"sys_", {70, 280}}};
    // rfind from position 0 can only match at the start, so this is a prefix test. A file
    // "kaito_01.ogg" gets pitch 30 and 130 Hz; a name with no listed prefix gets the middle values
    // below.
    for (const auto& [prefix, style] : kStyles)
        if (file.rfind(prefix, 0) == 0) return style;
    return {50, 200};
}

// Runs the speech program on the text (read from a file: the text never reaches a
// shell or the argument list) and returns its 16-bit mono samples, or false.
bool Speak(const std::string& program, const std::string& text, int pitch, const fs::path& work,
           std::vector<int16_t>* pcm, uint32_t* rate) {
    // An empty program name turns speech off, and the caller then babbles the line.
    if (program.empty()) return false;
    const fs::path textFile = work / "line.txt", wavFile = work / "line.wav";
    {
        std::ofstream t(textFile, std::ios::binary | std::ios::trunc);
        t << text;
        if (!t) return false;
    }
    std::error_code ec;
    // Each line uses the same two file names. Without this, a run that exits cleanly but writes
    // nothing would leave the previous line's sound to be taken for this one's.
    fs::remove(wavFile, ec);
    const std::string pitchArg = std::to_string(pitch), textArg = textFile.string(), wavArg = wavFile.string();
    // The Japanese voice at 150 words a minute, text from a file, sound to a WAV file.
    std::vector<std::string> args = {program, "-v", "ja", "-p", pitchArg, "-s", "150", "-f", textArg, "-w", wavArg};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not be changed or go out of scope until
    // the spawn has returned. The array has to end in a null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's output and error streams to /dev/null, so that its messages do not mix
    // with the builder's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Released before the result is tested, so the failing path frees it as well.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // A signal can interrupt the wait. Without the retry the status would be read before the child
    // had ended, and the WAV file might be incomplete.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;

    std::string wav;
    if (!ReadBytes(wavFile, &wav) || wav.empty()) return false;
    auto stream = MakeRef<QLibMemStream>();
    stream->Write(wav.data(), static_cast<uint32_t>(wav.size()));
    // Writing leaves the position at the end, so the stream is rewound before the decoder reads
    // its header.
    stream->Seek(0);
    QLibPcmDecorder decoder;
    if (QLibFailed(decoder.Open(stream.Get()))) return false;
    const QLibWaveFormat* f = decoder.GetFormat();
    // The samples go out as one channel of int16_t with no conversion, so any other format is
    // refused.
    if (f->channels != 1 || f->bitsPerSample != 16) return false;
    *rate = f->samplesPerSec;
    pcm->clear();
    std::vector<int16_t> chunk(4096);
    int32_t got;
    // Read counts in bytes: 4096 samples are asked for as 8192 bytes, and got / 2 is the number of
    // samples received. Zero or a negative result ends the loop.
    while ((got = decoder.Read(chunk.data(), static_cast<int32_t>(chunk.size() * 2))) > 0)
        pcm->insert(pcm->end(), chunk.begin(), chunk.begin() + got / 2);
    // A line the program could not say comes back silent or nearly empty.
    int peak = 0;
    // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
    for (int16_t s : *pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // At least a quarter of a second, 5512 samples at 22050 Hz, and a peak of about 3 percent of
    // full scale. On false, the samples and the rate may already have been overwritten, so the
    // caller must set both again.
    return pcm->size() >= *rate / 4 && peak >= 1000;
}

}  // namespace

// The looped pieces come in the map's sorted order, with the title music added last because it is
// built apart from them.
std::vector<std::string> DemoMusicNames() {
    std::vector<std::string> names;
    for (const auto& entry : MusicScores()) names.push_back(entry.first);
    names.push_back(kDemoTitleMusic);
    return names;
}

std::vector<std::string> DemoSeNames() {
    std::vector<std::string> names;
    for (const auto& entry : SeSounds()) names.push_back(entry.first);
    return names;
}

// Works the length out from the score without rendering it: "bgm_rain" gives 504000. The title
// counts its intro as well, 93334 + 373336 = 466670.
uint32_t DemoMusicFrames(const std::string& name) {
    const auto frames = [](const Score& s) {
        return static_cast<uint32_t>(std::llround(s.beats * 60.0 / s.tempo * kMusicRate));
    };
    if (name == kDemoTitleMusic) return kDemoTitleLoopStart + frames(TitleScores().loop);
    const auto scores = MusicScores();
    const auto it = scores.find(name);
    return it == scores.end() ? 0 : frames(it->second);
}

uint32_t DemoMusicLoopStart(const std::string& name) { return name == kDemoTitleMusic ? kDemoTitleLoopStart : 0; }

// An empty path or a missing file is a success that leaves the map as it was. A file that exists
// must parse and have both columns.
bool ReadDemoVoiceReadings(const std::string& path, std::map<std::string, std::string>* readings, std::string* error) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return true;
    QLibCsvRead t;
    if (!ReadTable(path, &t, error)) return false;
    const int32_t file = Column(t, "%file%"), reading = Column(t, "%reading%");
    if (file < 0 || reading < 0) {
        *error = path + ": no %file% or %reading% column";
        return false;
    }
    for (int32_t r = 1; r < t.GetRowCount(); ++r) {
        std::string name = t.GetString(file, r);
        if (name.empty()) continue;
        const size_t dot = name.rfind('.');
        // Any extension is replaced, so "x.wav" and "x" both become the key "x.ogg", the form
        // ReadDemoVoiceLines gives its files. If a name occurs twice, the later row wins.
        if (dot != std::string::npos) name.resize(dot);
        (*readings)[name + ".ogg"] = platform::Cp932ToUtf8(t.GetString(reading, r));
    }
    return true;
}

bool DemoSpeakableAsIs(const std::string& utf8) {
    // Three-byte UTF-8 sequences E3 90 80 .. E9 BF BF cover U+3400..U+9FFF (the CJK
    // ideographs); EF A4 80 .. EF AB BF the compatibility ideographs.
    for (size_t i = 0; i + 2 < utf8.size(); ++i) {
        const auto a = static_cast<uint8_t>(utf8[i]), b = static_cast<uint8_t>(utf8[i + 1]);
        // Kana start with E3 81 to E3 83 and so stay below the 0x90 limit: E3 81 8B passes, while
        // the kanji E6 BC A2 is refused. Testing at each byte is sound because continuation bytes
        // lie in 80..BF and cannot equal these lead bytes.
        if ((a == 0xe3 && b >= 0x90) || (a >= 0xe4 && a <= 0xe9) || (a == 0xef && b >= 0xa4 && b <= 0xab)) return false;
    }
    return true;
}

bool ReadDemoVoiceLines(const std::string& scenarioFolder, std::vector<DemoVoiceLine>* lines, std::string* error) {
    const fs::path folder(scenarioFolder);
    QLibCsvRead project, defineTable;
    if (!ReadTable(folder / "_project.csv", &project, error) || !ReadTable(folder / "_define.csv", &defineTable, error))
        return false;
    std::map<std::string, std::string> defines;
    const int32_t dn = Column(defineTable, "%name%"), dr = Column(defineTable, "%replace%");
    // The column tests sit in the loop condition, so a define table without these columns gives no
    // defines instead of an error.
    for (int32_t r = 1; dn >= 0 && dr >= 0 && r < defineTable.GetRowCount(); ++r)
        defines[platform::Cp932ToUtf8(defineTable.GetString(dn, r))] =
            platform::Cp932ToUtf8(defineTable.GetString(dr, r));
    const int32_t fileColumn = Column(project, "%filename%");
    std::map<std::string, bool> seen;
    for (int32_t p = 1; fileColumn >= 0 && p < project.GetRowCount(); ++p) {
        const std::string name = project.GetString(fileColumn, p);
        if (name.empty()) continue;
        QLibCsvRead t;
        // A listed script that cannot be read ends the whole pass. Lines found before it stay in
        // the output.
        if (!ReadTable(folder / (name + ".csv"), &t, error)) return false;
        const int32_t voice = Column(t, "%voice%"), text = Column(t, "%text%");
        // A script without voices or text is passed over, not reported.
        if (voice < 0 || text < 0) continue;
        for (int32_t r = 1; r < t.GetRowCount(); ++r) {
            // "files,volume": the files before the first comma.
            std::string cell = t.GetString(voice, r);
            // Without a comma, find returns npos and the whole cell is kept. The byte search is
            // sound in CP932, where a comma is not a possible second byte.
            cell = cell.substr(0, cell.find(','));
            for (std::string file : SplitAt(cell)) {
                // The name becomes part of an output path, so one that could lead out of the voice
                // folder is skipped, as are the empty parts SplitAt returns.
                if (file.empty() || file.find("..") != std::string::npos || file.find('/') != std::string::npos)
                    continue;
                const size_t dot = file.rfind('.');
                if (dot != std::string::npos) file.resize(dot);
                file += ".ogg";
                // The first row to name a file decides its text, and later rows reuse that
                // recording. Two files in one cell both get the row's full text.
                if (seen[file]) continue;
                seen[file] = true;
                lines->push_back({file, Speakable(platform::Cp932ToUtf8(t.GetString(text, r)), defines)});
            }
        }
    }
    return true;
}

bool BuildDemoSounds(const DemoSoundOptions& o, DemoSoundReport* r) {
    // WriteOgg's result is ignored on purpose here: it has already noted the error, and the last
    // line of this function turns any error into false.
    for (const std::string& name : DemoMusicNames())
        WriteOgg(o, r, "music/" + name + ".ogg", ToPcm16(RenderMusic(name), 2, 0.6f), 2, kMusicRate);
    for (const auto& [name, buffer] : SeSounds())
        WriteOgg(o, r, "se/" + name + ".ogg", ToPcm16(buffer, 1, 0.7f), 1, kSeRate);

    std::vector<DemoVoiceLine> lines;
    std::string error;
    std::map<std::string, std::string> readings, systemVoices;
    if (!ReadDemoVoiceLines(o.scenarioFolder, &lines, &error) ||
        !ReadDemoVoiceReadings(o.readingsFile, &readings, &error) ||
        !ReadDemoVoiceReadings(o.systemVoicesFile, &systemVoices, &error)) {
        r->errors.push_back(error);
        return false;
    }
    // The screens' voices are said from their reading, like a story line with one.
    for (const auto& [file, reading] : systemVoices) {
        lines.push_back({file, reading});
        // Entered as a reading too, so the kanji test further down is not applied to it. It
        // replaces a reading of the same file from the readings table.
        readings[file] = reading;
    }
    std::error_code ec;
    // The process id keeps two builds running at once from overwriting each other's line files.
    const fs::path work = fs::temp_directory_path(ec) / ("demo_voice." + std::to_string(getpid()));
    fs::create_directories(work, ec);
    for (const DemoVoiceLine& line : lines) {
        const VoiceStyle style = StyleFor(line.file);
        std::vector<int16_t> pcm;
        uint32_t rate = kVoiceRate;
        const auto reading = readings.find(line.file);
        // The reading comes first, then the text if it has no kanji, else nothing. An empty
        // reading also gives nothing, even where the text itself could be said, and the line is
        // babbled.
        const std::string said =
            reading != readings.end() ? reading->second : (DemoSpeakableAsIs(line.text) ? line.text : std::string());
        if (!said.empty() && Speak(o.speechProgram, said, style.pitch, work, &pcm, &rate)) {
            ++r->spoken;
        } else {
            // The babble follows the line's text, not its reading. Samples and rate are both set
            // afresh, since a failed Speak may have changed them.
            pcm = ToPcm16(Babble(line.text, style.babbleHz, kVoiceRate), 1, 0.7f);
            rate = kVoiceRate;
            ++r->babbled;
        }
        WriteOgg(o, r, "voice/" + line.file, pcm, 1, rate);
    }
    fs::remove_all(work, ec);
    return r->errors.empty();
}

namespace demo_builder {

bool BuildDemoSounds(DemoBuild* build) {
    DemoSoundOptions options;
    options.scenarioFolder = (build->demoDir / "scenario").string();
    // The sounds are made in a folder of their own, then moved to their places in the
    // archive.
    const fs::path made = build->workDir / ".sound";
    options.outFolder = made.string();
    options.readingsFile = (build->demoDir / "voice_readings.csv").string();
    options.systemVoicesFile = (build->demoDir / "system_voices.csv").string();
    DemoSoundReport report;
    // The leading colons choose the global function that does the work over this namespace's
    // function of the same name.
    bool ok = ::BuildDemoSounds(options, &report);
    for (const std::string& error : report.errors) build->Fail(error);
    // Runs even after a failure, so the files that were written still reach their places.
    for (const std::string& file : report.written) {
        const fs::path target = build->workDir / demo_builder::ArchiveName(file);
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // Source and target both lie below workDir, so this is normally a rename within one file
        // system. It also resets ec, so a folder that could not be made shows up here as a failed
        // move.
        fs::rename(made / file, target, ec);
        if (ec) {
            build->Fail("cannot move " + file + " into place: " + ec.message());
            ok = false;
        }
    }
    std::error_code ec;
    // Clears away the emptied folders and anything that could not be moved.
    fs::remove_all(made, ec);
    std::printf("demo sounds: %zu files, %d voices spoken, %d synthesised\n", report.written.size(), report.spoken,
                report.babbled);
    return ok;
}

}  // namespace demo_builder
