// The demo game's sound builder: deterministic synthesis, music and sound effects that
// decode with the engine's Ogg decoder at their expected lengths, and voices that fall
// back to a synthesised babble when no speech program is there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/read_file.h"
#include "platform/text_encoding.h"
#include "sound/pcm_decoder_ogg.h"
#include "storage/csv_read.h"
#include "storage/stream.h"
#include "tools/demo_builder/demo_sounds.h"
#include "tools/demo_builder/synth.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() : m_path(fs::temp_directory_path() / ("demo_sounds_test." + std::to_string(getpid()))) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Decoded {
    bool ok = false;
    uint32_t channels = 0, rate = 0, frames = 0;
    int peak = 0;
};

using qlibtest::ReadFile;

// Decodes the whole file with the engine's decoder.
Decoded Decode(const fs::path& path) {
    Decoded d;
    const std::string bytes = ReadFile(path);
    auto stream = MakeRef<QLibMemStream>();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0);
    QLibPcmDecorderOgg decoder;
    if (bytes.empty() || decoder.Open(stream.Get()) != QLIB_S_OK) return d;
    d.channels = decoder.GetFormat()->channels;
    d.rate = decoder.GetFormat()->samplesPerSec;
    std::vector<int16_t> buf(8192);
    int32_t got;
    uint64_t samples = 0;
    while ((got = decoder.Read(buf.data(), static_cast<int32_t>(buf.size() * 2))) > 0) {
        for (int32_t i = 0; i < got / 2; ++i) d.peak = std::max(d.peak, std::abs(static_cast<int>(buf[i])));
        samples += static_cast<uint64_t>(got / 2);
    }
    d.frames = static_cast<uint32_t>(samples / d.channels);
    d.ok = true;
    return d;
}

// A small story (CRLF rows, as the tables are kept) with four voiced lines (one row
// voicing two speakers) and a define.
void WriteFixtureScenario(const fs::path& folder) {
    WriteText(folder / "_project.csv", "%filename%,%macro%\r\nstory,\r\n");
    WriteText(folder / "_define.csv", "%name%,%replace%\r\nheroine,栞\r\nhero,＜湊＠名＞\r\n");
    WriteText(folder / "story.csv",
              "%line%,%seq%,%name%,%voice%,%text%\r\n"
              "1,@start,,,\r\n"
              "2,,<!heroine>,shiori_001,「傘、忘れたの？」\r\n"
              "3,,美月＠海斗,\"mitsuki_001＠kaito_001.wav,80\",「おはよう」\r\n"
              "4,,,,地の文には声がない。\r\n"
              "5,,<!heroine>,shiori_001,同じ声は一度だけ作る。\r\n"
              "6,,海斗,kaito_002,「雷だ」\r\n"
              "7,,海斗,kaito_003,「<!hero>、≪傘＜かさ＞≫は＜明日＝あした＞な」\r\n");
    // Kanji need a reading; a line without one is babbled even where espeak-ng is.
    WriteText(folder / "readings.csv", "%file%,%reading%\r\nshiori_001.ogg,かさ、わすれたの？\r\n");
}

}  // namespace

TEST(DemoSynth, RenderingIsDeterministicAndLoopsExactly) {
    demosynth::Score score{120, 8, {}};
    score.tracks.push_back({{60, 64, 67, 0}, 0.5, 1.5, demosynth::Wave::Triangle, {}, 0.3});
    score.tracks.push_back({{36}, 2.0, 1.0, demosynth::Wave::Noise, {0.001, 0.1, 0.0, 0.5}, 0.2});
    const demosynth::Buffer a = demosynth::RenderScore(score, 22050);
    const demosynth::Buffer b = demosynth::RenderScore(score, 22050);
    EXPECT_EQ(a.Frames(), 22050u * 4);  // 8 beats at 120 bpm
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(demosynth::ToPcm16(a, 2), demosynth::ToPcm16(b, 2));

    const demosynth::Buffer x = demosynth::Babble("ａいうえお", 250, 22050);
    EXPECT_EQ(x.samples, demosynth::Babble("ａいうえお", 250, 22050).samples);
    EXPECT_NE(x.samples, demosynth::Babble("かきくけこ", 250, 22050).samples);
    // Length follows the characters (two-byte ones count once) within 0.4..6 s.
    EXPECT_EQ(x.Frames(), static_cast<size_t>(std::llround(7 * 0.12 * 22050)));
    EXPECT_EQ(demosynth::Babble("", 250, 22050).Frames(), static_cast<size_t>(0.4 * 22050));
    EXPECT_LE(demosynth::Babble(std::string(500, 'a'), 250, 22050).Frames(), 6u * 22050);
}

TEST(DemoSounds, BuildsDecodableMusicEffectsAndBabbledVoices) {
    TempDir dir;
    WriteFixtureScenario(dir.Path());
    DemoSoundOptions options{dir.Path().string(), (dir.Path() / "game").string(), "/nonexistent/espeak-ng", "", ""};
    DemoSoundReport report;
    ASSERT_TRUE(BuildDemoSounds(options, &report)) << (report.errors.empty() ? "" : report.errors[0]);
    EXPECT_EQ(report.spoken, 0);
    EXPECT_EQ(report.babbled, 5);

    for (const std::string& name : DemoMusicNames()) {
        const Decoded d = Decode(dir.Path() / "game/music" / (name + ".ogg"));
        ASSERT_TRUE(d.ok) << name;
        EXPECT_EQ(d.channels, 2u);
        EXPECT_EQ(d.rate, 44100u);
        EXPECT_EQ(d.frames, DemoMusicFrames(name)) << name;
        EXPECT_GE(d.frames, 44100u * 3) << name;
        EXPECT_GT(d.peak, 3000) << name;
    }
    // The title music plays its intro once and loops from the intro's end.
    EXPECT_EQ(DemoMusicLoopStart(kDemoTitleMusic), kDemoTitleLoopStart);
    EXPECT_GT(DemoMusicFrames(kDemoTitleMusic), kDemoTitleLoopStart + 44100u * 4);
    EXPECT_EQ(DemoMusicLoopStart("bgm_rain"), 0u);
    // The widgets' effects exist under the names the game registers, and the screenshot's
    // shutter under the name the player plays.
    const std::vector<std::string> se = DemoSeNames();
    for (const char* name : {"se_select01", "se_confirm01", "sys_shot"})
        EXPECT_NE(std::find(se.begin(), se.end(), name), se.end()) << name;
    for (const std::string& name : se) {
        const Decoded d = Decode(dir.Path() / "game/se" / (name + ".ogg"));
        ASSERT_TRUE(d.ok) << name;
        EXPECT_GT(d.frames, 0u);
        EXPECT_LE(d.frames, 44100u * 3);
        EXPECT_GT(d.peak, 1000) << name;
    }
    for (const char* voice : {"shiori_001.ogg", "mitsuki_001.ogg", "kaito_001.ogg", "kaito_002.ogg"}) {
        const Decoded d = Decode(dir.Path() / "game/voice" / voice);
        ASSERT_TRUE(d.ok) << voice;
        EXPECT_EQ(d.rate, 22050u);
        EXPECT_GE(d.frames, 22050u * 4 / 10) << voice;
        EXPECT_LE(d.frames, 22050u * 6) << voice;
        EXPECT_GT(d.peak, 1000) << voice;
    }
    EXPECT_EQ(report.written.size(), DemoMusicNames().size() + se.size() + 5);

    // A second build writes the same bytes: the built game is reproducible.
    DemoSoundOptions again = options;
    again.outFolder = (dir.Path() / "again").string();
    DemoSoundReport second;
    ASSERT_TRUE(BuildDemoSounds(again, &second));
    ASSERT_EQ(second.written, report.written);
    for (const std::string& file : report.written)
        EXPECT_EQ(ReadFile(dir.Path() / "game" / file), ReadFile(dir.Path() / "again" / file)) << file;
}

TEST(DemoSounds, VoiceLinesComeFromTheVoiceCells) {
    TempDir dir;
    WriteFixtureScenario(dir.Path());
    std::vector<DemoVoiceLine> lines;
    std::string error;
    ASSERT_TRUE(ReadDemoVoiceLines(dir.Path().string(), &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].file, "shiori_001.ogg");
    EXPECT_EQ(lines[0].text, platform::Cp932ToUtf8("傘、忘れたの？"));  // brackets dropped, UTF-8
    EXPECT_EQ(lines[2].file, "kaito_001.ogg");                          // the extension becomes .ogg
    EXPECT_EQ(lines[2].text, platform::Cp932ToUtf8("おはよう"));
    // The text markup as it is said: the default name, the base under a plain ruby,
    // the ruby of a base-and-ruby tag, the emphasised text.
    EXPECT_EQ(lines[4].text, platform::Cp932ToUtf8("湊、傘はあしたな"));

    std::vector<DemoVoiceLine> none;
    EXPECT_FALSE(ReadDemoVoiceLines((dir.Path() / "missing").string(), &none, &error));
    EXPECT_FALSE(error.empty());
}

TEST(DemoSounds, EspeakSpeaksWhereInstalled) {
    if (!fs::exists("/usr/bin/espeak-ng")) GTEST_SKIP() << "espeak-ng is not installed";
    TempDir dir;
    WriteFixtureScenario(dir.Path());
    DemoSoundOptions options{dir.Path().string(), (dir.Path() / "game").string(), "espeak-ng",
                             (dir.Path() / "readings.csv").string(), ""};
    DemoSoundReport report;
    ASSERT_TRUE(BuildDemoSounds(options, &report));
    // The kana line and the one with a reading are spoken; "雷だ" and the line with
    // the name have neither.
    EXPECT_EQ(report.spoken, 3);
    EXPECT_EQ(report.babbled, 2);
    const Decoded d = Decode(dir.Path() / "game/voice/shiori_001.ogg");
    ASSERT_TRUE(d.ok);
    EXPECT_GT(d.frames, d.rate / 4);
}

TEST(DemoSounds, KanjiNeedAReading) {
    EXPECT_TRUE(DemoSpeakableAsIs(platform::Cp932ToUtf8("かさ、わすれたの？　……ッ！ abc")));
    EXPECT_FALSE(DemoSpeakableAsIs(platform::Cp932ToUtf8("傘")));
    EXPECT_FALSE(DemoSpeakableAsIs(platform::Cp932ToUtf8("また明日")));
    std::map<std::string, std::string> readings;
    std::string error;
    EXPECT_TRUE(ReadDemoVoiceReadings("/nonexistent/readings.csv", &readings, &error));
    EXPECT_TRUE(readings.empty());
}

TEST(DemoSounds, TheDemoStoryNamesOnlySoundsTheBuilderMakes) {
    const fs::path folder = fs::path(DEMO_FOLDER) / "scenario";
    const std::string table = ReadFile(folder / "_music.csv");
    QLibCsvRead music;
    ASSERT_TRUE(music.ParseText(table.data(), table.size()));
    const std::vector<std::string> names = DemoMusicNames();
    int32_t file = -1;
    for (int32_t c = 0; c < 100; ++c)
        if (music.GetString(c, 0) == "%filename%") file = c;
    ASSERT_GE(file, 0);
    for (int32_t r = 1; r < music.GetRowCount(); ++r) {
        const std::string name = music.GetString(file, r);
        if (name.empty()) continue;
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    std::vector<DemoVoiceLine> lines;
    std::string error;
    ASSERT_TRUE(ReadDemoVoiceLines(folder.string(), &lines, &error)) << error;
    // Every voiced line can be spoken: kana as it stands, or a reading.
    std::map<std::string, std::string> readings;
    ASSERT_TRUE(ReadDemoVoiceReadings((fs::path(DEMO_FOLDER) / "voice_readings.csv").string(), &readings, &error))
        << error;
    for (const DemoVoiceLine& line : lines) {
        EXPECT_FALSE(line.text.empty()) << line.file;
        const auto reading = readings.find(line.file);
        EXPECT_TRUE(DemoSpeakableAsIs(reading != readings.end() ? reading->second : line.text)) << line.file;
    }
}
