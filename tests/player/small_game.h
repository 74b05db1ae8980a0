// The small game the player test plays: the demo game's windows, fonts and system sounds
// (built by the demo builder into the test's folder) with an opening, a title, a story,
// backgrounds and sounds of the test's own, packed again into the game's archive. The backgrounds are flat colours with a light
// band, so that a screenshot shows at a glance which one is up; the music is a steady
// tone of kMusicHz and the voice a tone of kVoiceHz, so that the captured audio shows
// which of them plays.
#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bg.h"
#include "image/jpeg_saver.h"
#include "image/png_saver.h"
#include "sound/vorbis_encoder.h"
#include "storage/stream.h"
#include "tools/parts_picture_builder.h"
#include "tools/window_check_util.h"

namespace smallgame {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr uint32_t kMorning = 0x4070A0, kGarden = 0x508040, kNight = 0x202848;
// The opening's brand picture (a light mark on a dark ground), the title picture and its
// start button (the button's normal and highlighted frames).
constexpr uint32_t kBrand = 0x183050, kBrandMark = 0xF0C040, kTitle = 0xA03040;
constexpr uint32_t kButton = 0x3060C0, kButtonLit = 0x60A0F0;
constexpr RECT kBrandMarkRect{250, 250, 550, 350};
constexpr RECT kButtonRect{320, 440, 480, 500};
constexpr double kMusicHz = 220.0, kVoiceHz = 1320.0;
constexpr double kVoiceSeconds = 1.5;
// The names typed into the name dialog (family, given), UTF-8 as an input method gives them.
inline const char* kFamilyUtf8 = "\xE5\xB1\xB1\xE7\x94\xB0";  // 山田
inline const char* kGivenUtf8 = "\xE5\xA4\xAA\xE9\x83\x8E";   // 太郎

// A flat picture of one colour with a light band near the top, as PNG.
inline bool WriteBackground(const fs::path& path, uint32_t colour) {
    ref_ptr<IQBg> bg(new QLibBg);
    if (bg->Create(kWidth, kHeight, false, false) != QLIB_S_OK) return false;
    bg->Fill(0xFF000000u | colour, nullptr);
    const RECT band{0, 40, kWidth, 60};
    bg->Fill(0xFFE0E0E0u, &band);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return windowcheck::SavePng(bg.Get(), path.string());
}

// seconds of a sine of hz at a quarter of full scale (whole periods, so that a loop joins
// without a click), as Ogg Vorbis.
inline bool WriteTone(const fs::path& path, double hz, double seconds) {
    const uint32_t rate = 44100;
    const double periods = std::floor(hz * seconds);
    const uint32_t frames = uint32_t(periods / hz * rate);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    const double pi = 3.14159265358979323846;
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(8192.0 * std::sin(2.0 * pi * hz * double(i) / rate)));
        pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = v;
    }
    const std::vector<uint8_t> ogg = QLibEncodeOggVorbis(pcm.data(), frames, 2, rate, 0.4f);
    if (ogg.empty()) return false;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
    return bool(out);
}

// A table with the CR LF line ends the scenario player reads (the text is CP932: the
// tests are compiled with CP932 literals).
inline void WriteTable(const fs::path& path, const std::string& text) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << crlf;
}

// The story, from the label a new game starts at: the name dialog, a morning page, a
// voiced greeting that names the protagonist (his default name, which the markup
// replaces by the entered one), a choice, then either branch's page and the ending. The
// tables go where the game reads its scenario (the archive's root).
inline void WriteScenario(const fs::path& scenario) {
    std::error_code ec;
    fs::create_directories(scenario, ec);
    WriteTable(scenario / "_project.csv", "%filename%,%macro%\nstory,\n");
    WriteTable(scenario / "_bg.csv",
               "%no%,%filename%,%info%\n1,m2_morning.png,朝\n2,m2_garden.png,庭\n3,m2_night.png,夜\n");
    WriteTable(scenario / "_cg.csv", "%no%,%filename%,%conceal%,%thumbnail%\n");
    WriteTable(scenario / "_music.csv", "%no%,%filename%,%volume%,%loop%,%title%\n1,m2_tone,0,0,音\n");
    WriteTable(scenario / "_event.csv", "%no%,%label%,%cg%,%comment%\n");
    // "%namemod%" is set by the game after the name entry.
    WriteTable(scenario / "_variable.csv", "%name%,%type%,%default%\n%namemod%,local,0\n");
    WriteTable(scenario / "_define.csv", "%name%,%replace%\nfriend,友\nhero,＜湊＠名＞\n");
    WriteTable(scenario / "_chapter.csv", "%label%,%title%,%info%\nsorel_taikenban_entry_point,朝,テスト\n");
    WriteTable(scenario / "_stand.csv",
               "%sys%,%char_id%,%stx%,%cloth_id%,%fb%,,%fe%\n%face_name%,,,,普通,笑顔,怒り\n"
               "%face_no%,,,,1,2,3\n%def_begin%,,,,,,\n%def_end%,,,,,,\n");
    WriteTable(scenario / "story.csv",
               "%line%,%seq%,%bg%,%cg%,%music%,%st0_name%,%st0_face%,%st0_pos%,%st1_name%,%st1_face%,%st1_pos%,"
               "%name%,%voice%,%text%,%effect%,%comment%\n"
               "1,@sorel_taikenban_entry_point,,,,,,,,,,,,,,\n"
               "2,$name_entry,,,,,,,,,,,,,,\n"
               "3,,1,,1,,,,,,,,,朝の光が差している。,,\n"
               "4,,,,,,,,,,,<!friend>,m2_voice,「おはよう、<!hero>くん」,,\n"
               "5,$menu_begin どうする？,,,,,,,,,,,,,,\n"
               "↓,\"$menu_item 1,庭に出る,garden\",,,,,,,,,,,,,,\n"
               "↓,\"$menu_item 2,もう少し寝る,sleep\",,,,,,,,,,,,,,\n"
               "↓,$menu_end,,,,,,,,,,,,,,\n"
               "10,*garden,,,,,,,,,,,,,,\n"
               "11,,2,,,,,,,,,,,庭に出た。,,\n"
               "12,$go ending,,,,,,,,,,,,,,\n"
               "20,*sleep,,,,,,,,,,,,,,\n"
               "21,,3,,,,,,,,,,,もう少しだけ眠ろう。,,\n"
               "30,*ending,,,,,,,,,,,,,,\n"
               "31,,,,,,,,,,,,,―― おわり ――,,\n");
}

// The test's own pictures and sounds at the archive's root, where the game's pictures,
// music and voices lie side by side.
inline bool WriteMedia(const fs::path& root) {
    return WriteBackground(root / "m2_morning.png", kMorning) && WriteBackground(root / "m2_garden.png", kGarden) &&
           WriteBackground(root / "m2_night.png", kNight) && WriteTone(root / "m2_tone.ogg", kMusicHz, 4.0) &&
           WriteTone(root / "m2_voice.ogg", kVoiceHz, kVoiceSeconds);
}

inline bool SavePicture(IQBg* picture, const fs::path& path, IQBgSaver* saver) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    ref_ptr<QLibFileStream> stream(new QLibFileStream);
    if (!picture || !stream->Open(path.c_str(), "wb")) return false;
    const bool ok = QLibSucceeded(saver->Save(stream.Get(), picture, nullptr));  // JPEG: 1
    return stream->Flush() == 0 && ok;
}

// The opening's and the title's pictures under parts/title/ of the archive's root.
inline bool WriteTitlePictures(const fs::path& root) {
    const fs::path dir = root / "parts" / "title";
    ref_ptr<IQBgSaver> png(new QLibPNGSaver), jpeg(new QLibJPEGSaver);
    const auto inside = [](RECT r, int32_t x, int32_t y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    ref_ptr<IQBg> brand = partspic::PartsPicture(kWidth, kHeight)
                              .Colour([&](int32_t x, int32_t y) {
                                  return 0xFF000000u | (inside(kBrandMarkRect, x, y) ? kBrandMark : kBrand);
                              })
                              .Build();
    ref_ptr<IQBg> layout = partspic::PartsPicture(kWidth, kHeight)
                               .Layer("%button", kButtonRect)
                               .Colour([](int32_t, int32_t) { return 0u; })
                               .Build();
    ref_ptr<IQBg> title = partspic::PartsPicture(kWidth, kHeight)
                              .Colour([](int32_t, int32_t y) { return 0xFF000000u | (y < 100 ? 0xF0F0F0u : kTitle); })
                              .Build();
    constexpr int32_t bw = kButtonRect.right - kButtonRect.left, bh = kButtonRect.bottom - kButtonRect.top;
    ref_ptr<IQBg> button = partspic::PartsPicture(bw * 2, bh)
                               .Strip(bw, bh, 2)
                               .Layer("%parts", RECT{0, 0, bw, bh})
                               .Colour([](int32_t x, int32_t) { return 0xFF000000u | (x < bw ? kButton : kButtonLit); })
                               .Build();
    return SavePicture(brand.Get(), dir / "brand_logo.png", png.Get()) &&
           SavePicture(layout.Get(), dir / "title.png", png.Get()) &&
           SavePicture(title.Get(), dir / "title.jpg", jpeg.Get()) &&
           SavePicture(button.Get(), dir / "title_btn.png", png.Get());
}

// The archive's contents from the demo builder's loose files (work) in the game folder's
// layout: the windows' pictures under parts/, everything else at the root.
inline bool CopyDemoFiles(const fs::path& work, const fs::path& root) {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(work, ec)) {
        if (!entry.is_regular_file()) continue;
        const std::string rel = fs::relative(entry.path(), work).generic_string();
        fs::path to = root / entry.path().filename();
        for (const char* prefix : {"parts/", "pic/parts/"})
            if (rel.rfind(prefix, 0) == 0) to = root / "parts" / rel.substr(std::string(prefix).size());
        fs::create_directories(to.parent_path(), ec);
        fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    return true;
}

// The settings template: the demo's when it has one, else one with the game's screen size.
inline void WriteConfig(const fs::path& game) {
    if (fs::exists(game / "config.org")) return;
    WriteTable(game / "config.org", "[setting]\nscreen=window\n[game]\nscreen=800,600\n");
}

}  // namespace smallgame
