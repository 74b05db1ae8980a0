// Sounds the player refuses, from the game's main archive: headers that declare what
// cannot be (lengths and counts of gigabytes, 255 channels, 4 GB per second), entries
// whose bytes were changed or zeroed. Each load fails (or plays what it can), and
// system.log names the sound once, with the archive and the entry, and why.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/archive_file.h"
#include "common/system_log_capture.h"
#include "common/temp_folder.h"
#include "core/if_singleton.h"
#include "platform/text_encoding.h"
#include "sound/device_fixture.h"
#include "sound/sc_voice_mng.h"
#include "sound/se_mng.h"
#include "sound_test_util.h"
#include "storage/cdb_node.h"

using namespace soundtest;

namespace {

// The CRC of an Ogg page: polynomial 0x04C11DB7, not reflected, over the page with its
// CRC field zero.
uint32_t OggCrc(const uint8_t* bytes, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t(bytes[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

struct OggPage {
    size_t start = 0, body = 0, end = 0;
    std::vector<size_t> packetEnds;  // offsets in the body where packets end
};

// The pages of an Ogg stream (empty when the bytes are no Ogg pages).
std::vector<OggPage> Pages(const Bytes& b) {
    std::vector<OggPage> pages;
    size_t at = 0;
    while (at + 27 <= b.size()) {
        if (std::memcmp(&b[at], "OggS", 4) != 0) return {};
        OggPage p;
        p.start = at;
        const size_t segments = b[at + 26];
        p.body = at + 27 + segments;
        size_t size = 0;
        for (size_t i = 0; i < segments; ++i) {
            size += b[at + 27 + i];
            if (b[at + 27 + i] < 255) p.packetEnds.push_back(size);
        }
        p.end = p.body + size;
        if (p.end > b.size()) return {};
        pages.push_back(p);
        at = p.end;
    }
    return pages;
}

// The bytes with the body of a page changed at an offset, the page's CRC made right.
Bytes PatchPage(Bytes b, size_t page, size_t offset, const Bytes& with) {
    const std::vector<OggPage> pages = Pages(b);
    if (page >= pages.size() || pages[page].body + offset + with.size() > pages[page].end) return {};
    const OggPage& p = pages[page];
    std::memcpy(&b[p.body + offset], with.data(), with.size());
    std::memset(&b[p.start + 22], 0, 4);
    const uint32_t crc = OggCrc(&b[p.start], p.end - p.start);
    for (int i = 0; i < 4; ++i) b[p.start + 22 + i] = uint8_t(crc >> (8 * i));
    return b;
}

Bytes Le32(uint32_t v) {
    Bytes b;
    Put32(b, v);
    return b;
}

// A second of a tone in Ogg Vorbis: the identification header is the first page, the
// comment and setup headers the second.
Bytes GoodOgg() { return EncodeOgg(Sine(44100, 2, 44100, 440, 8000), 2, 44100); }

// The comment header with a vendor text of that length, or that many comments.
Bytes HugeVendor() { return PatchPage(GoodOgg(), 1, 7, Le32(0xFFFFFFF0u)); }
Bytes HugeCommentCount() {
    const Bytes ogg = GoodOgg();
    const std::vector<OggPage> pages = Pages(ogg);
    if (pages.size() < 2) return {};
    uint32_t vendor = 0;
    std::memcpy(&vendor, &ogg[pages[1].body + 7], 4);
    return PatchPage(ogg, 1, 11 + vendor, Le32(0xFFFFFFF0u));
}
// The setup header declares 256 codebooks (the most it can).
Bytes HugeCodebookCount() {
    const Bytes ogg = GoodOgg();
    const std::vector<OggPage> pages = Pages(ogg);
    if (pages.size() < 2 || pages[1].packetEnds.empty()) return {};
    return PatchPage(ogg, 1, pages[1].packetEnds[0] + 7, Bytes{0xFF});
}
// 255 channels at 0xFFFFFFFF Hz in the identification header.
Bytes ImpossibleChannelsAndRate() {
    Bytes with = {255};
    const Bytes rate = Le32(0xFFFFFFFFu);
    with.insert(with.end(), rate.begin(), rate.end());
    return PatchPage(GoodOgg(), 0, 11, with);
}
// Bytes changed in a page, its CRC left: the page is dropped, and the pages after it
// show the gap (a first page of sound that is missing leaves none). Five seconds of
// sound, so that pages of sound follow the one changed.
Bytes Flipped(size_t page) {
    Bytes ogg = EncodeOgg(Sine(5 * 44100, 2, 44100, 440, 8000), 2, 44100);
    const std::vector<OggPage> pages = Pages(ogg);
    if (page >= pages.size()) return {};
    const size_t middle = (pages[page].body + pages[page].end) / 2;
    for (size_t i = middle; i < middle + 8 && i < pages[page].end; ++i) ogg[i] ^= 0x5A;
    return ogg;
}
Bytes Zeroed() { return Bytes(GoodOgg().size(), 0); }

// MPEG layer 3 in WAVE at a byte rate of 4 GB per second.
Bytes MpegAtHugeByteRate() {
    Bytes extra;
    Put16(extra, 1);
    Put32(extra, 2);
    Put16(extra, 417);
    Put16(extra, 1);
    Put16(extra, 1393);
    Bytes fmt = FmtBody(0x55, 2, 44100, 0, 1, extra);
    const Bytes rate = Le32(0xFFFFFFFFu);
    std::memcpy(fmt.data() + 8, rate.data(), 4);
    Bytes chunks;
    PutChunk(chunks, "fmt ", fmt);
    PutChunk(chunks, "data", EncodeMp3(Sine(4410, 2, 44100, 440, 8000), 2, 44100));
    return Riff(chunks);
}

// PCM whose format chunk declares 0xFFFFFFF0 bytes: the data chunk lies inside it.
Bytes PcmFormatOfHugeSize() {
    Bytes chunks;
    PutTag(chunks, "fmt ");
    Put32(chunks, 0xFFFFFFF0u);
    const Bytes fmt = FmtBody(1, 2, 44100, 16, 4);
    chunks.insert(chunks.end(), fmt.begin(), fmt.end());
    PutChunk(chunks, "data", Samples16(Sine(4410, 2, 44100, 440, 8000)));
    return Riff(chunks);
}

// PCM of 65535 channels.
Bytes PcmOfManyChannels() {
    Bytes chunks;
    Bytes fmt = FmtBody(1, 2, 44100, 16, 4);
    fmt[2] = 0xFF;
    fmt[3] = 0xFF;
    PutChunk(chunks, "fmt ", fmt);
    PutChunk(chunks, "data", Bytes(4000, 0));
    return Riff(chunks);
}

// The granule position of a page: 0 on the pages of the headers.
int64_t Granule(const Bytes& b, const OggPage& p) {
    int64_t g = 0;
    std::memcpy(&g, &b[p.start + 6], 8);
    return g;
}

// A second of a tone whose pages of sound are cut off (the headers stay), or whose bodies
// are zeroed or have every bit flipped, each page's CRC made right again.
enum class AudioPages { Cut, Zeroed, Flipped };
Bytes OggWithAudioPages(AudioPages what) {
    Bytes ogg = GoodOgg();
    const std::vector<OggPage> pages = Pages(ogg);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (Granule(ogg, pages[i]) == 0) continue;
        if (what == AudioPages::Cut) return Bytes(ogg.begin(), ogg.begin() + long(pages[i].start));
        Bytes body(ogg.begin() + long(pages[i].body), ogg.begin() + long(pages[i].end));
        for (uint8_t& v : body) v = what == AudioPages::Zeroed ? 0 : uint8_t(~v);
        ogg = PatchPage(ogg, i, 0, body);
    }
    return what == AudioPages::Cut ? Bytes{} : ogg;
}

// PCM whose data chunk lies inside another chunk, so that the walk never reaches it.
Bytes PcmWithDataInsideAnotherChunk() {
    Bytes inner;
    PutChunk(inner, "data", Samples16(Sine(4410, 2, 44100, 440, 8000)));
    Bytes chunks;
    PutChunk(chunks, "fmt ", FmtBody(1, 2, 44100, 16, 4));
    PutChunk(chunks, "junk", inner);
    return Riff(chunks);
}

}  // namespace

// Sounds that open but give nothing to hear, as a page's voice and as an effect (loaded
// into memory and streamed): each plays silence, ends on its own, and is named once in
// system.log with its archive and entry.
TEST_F(SoundDeviceTest, SoundsThatDecodeToNothingAreNamedOnceAsVoicesAndEffects) {
    Open();
    const struct {
        const char* stem;
        std::function<Bytes()> make;
        const char* why;
    } cases[] = {
        {"empty_data.wav", [] { return PcmWav(2, 44100, 16, {}); }, "音声のデータがありません"},
        {"data_inside.wav", PcmWithDataInsideAnotherChunk, "WAVEにdataチャンクがありません"},
        {"headers_only.ogg", [] { return OggWithAudioPages(AudioPages::Cut); }, "音声のデータがありません"},
        {"zeroed_pages.ogg", [] { return OggWithAudioPages(AudioPages::Zeroed); }, "無音"},
        {"flipped_pages.ogg", [] { return OggWithAudioPages(AudioPages::Flipped); }, "音声のデータがありません"},
    };
    qlibtest::TempFolder dir;
    ASSERT_FALSE(dir.Root().empty()) << "no temporary folder";
    std::vector<std::pair<std::string, std::string>> voiceFiles, seFiles;
    for (const auto& c : cases) {
        const Bytes bytes = c.make();
        ASSERT_FALSE(bytes.empty()) << c.stem << ": the fixture could not be made";
        voiceFiles.emplace_back(std::string("shiori_001_") + c.stem, std::string(bytes.begin(), bytes.end()));
        seFiles.emplace_back(std::string("se_click01_") + c.stem, std::string(bytes.begin(), bytes.end()));
    }
    const std::string voiceArchive = dir.Path("voice.qac"), seArchive = dir.Path("se.qac");
    ASSERT_TRUE(qlibtest::WriteArchiveFile(voiceArchive, voiceFiles));
    ASSERT_TRUE(qlibtest::WriteArchiveFile(seArchive, seFiles));
    IQStreamMng* streams = QLibIfSingleton<IQStreamMng>::Get(IQStreamMng::IID, QLibStreamMng::CLSID);
    ASSERT_NE(streams, nullptr);
    streams->SetMount("voice", voiceArchive.c_str());
    streams->SetMount("se", seArchive.c_str());

    auto config = MakeRef<QLibCDBNode>();
    auto local = MakeRef<QLibCDBNode>();
    QLibScVoiceMng voices(config.Get(), local.Get());
    voices.SetDevice(device.Get());
    auto effects = MakeRef<QLibSeMng>();
    effects->Attach(device.Get());
    // Runs the device until nothing plays: what it gave, or empty when it still plays
    // after 100 steps (5 s of a sound of a tenth of a second at most).
    auto runUntilQuiet = [&](const std::function<bool()>& playing) {
        std::vector<int16_t> out;
        for (int step = 0; step < 100; ++step) {
            if (!playing()) return out;
            const std::vector<int16_t> piece = Run(QLibPcmDevice::kTickMs);
            out.insert(out.end(), piece.begin(), piece.end());
            effects->Update();
        }
        ADD_FAILURE() << "still playing after 100 steps";
        return std::vector<int16_t>{};
    };
    auto peak = [](const std::vector<int16_t>& s) {
        int m = 0;
        for (int16_t v : s) m = std::max(m, std::abs(int(v)));
        return m;
    };

    qlibtest::SystemLogCapture log;
    int32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        const std::string voice = std::string("shiori_001_") + c.stem, effect = std::string("se/se_click01_") + c.stem;
        for (int i = 0; i < 2; ++i) {
            voices.Load(voice.c_str(), "栞", 0);
            voices.Play();
            EXPECT_EQ(peak(runUntilQuiet([&] { return voices.IsPlaying(); })), 0);
            effects->Register(id, effect.c_str(), 1);
            int32_t handle = -1;
            effects->Play(id, false, &handle);
            EXPECT_EQ(peak(runUntilQuiet([&] { return effects->IsPlayingId(id); })), 0);
            ++id;
            EXPECT_EQ(effects->PlayByName(effect.c_str(), false, &handle), QLIB_S_OK);
            EXPECT_EQ(peak(runUntilQuiet([&] { return effects->IsPlayingHandle(handle); })), 0);
        }
    }
    const std::string text = platform::Utf8ToCp932(log.Text());
    for (const auto& c : cases) {
        for (const auto& [archive, entry] : {std::pair{voiceArchive, std::string("shiori_001_") + c.stem},
                                             std::pair{seArchive, std::string("se_click01_") + c.stem}}) {
            SCOPED_TRACE(entry);
            const std::string where = "ゲームデータ(" + archive + ")の" + entry;
            const size_t at = text.find(where);
            if (at == std::string::npos) {
                ADD_FAILURE() << "not named in:\n" << platform::Cp932ToUtf8(text);
                continue;
            }
            EXPECT_EQ(text.find(where, at + 1), std::string::npos) << "named twice in:\n"
                                                                   << platform::Cp932ToUtf8(text);
            const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
            const std::string line = text.substr(lineStart, text.find('\r', at) - lineStart);
            EXPECT_NE(line.find(c.why), std::string::npos) << platform::Cp932ToUtf8(line);
        }
    }
}

TEST_F(SoundDeviceTest, EveryRefusedSoundIsLoggedOnceWithItsArchiveAndEntry) {
    Open();
    const struct {
        const char* entry;
        std::function<Bytes()> make;
        const char* why;  // a part of the line; null: plays, and is not named
        bool loads;       // the in-memory sound loads what it could decode
    } cases[] = {
        {"se/vendor.ogg", HugeVendor, "Ogg Vorbisのデータを開けません", false},
        {"se/comments.ogg", HugeCommentCount, "Ogg Vorbisのデータを開けません", false},
        {"se/codebooks.ogg", HugeCodebookCount, "Ogg Vorbisのデータを開けません", false},
        {"se/channels.ogg", ImpossibleChannelsAndRate, "Ogg Vorbis", false},
        {"se/header_flipped.ogg", [] { return Flipped(1); }, "Ogg Vorbisのデータを開けません", false},
        {"se/data_flipped.ogg", [] { return Flipped(3); }, "Ogg Vorbisのデータが壊れています", true},
        {"se/zeroed.ogg", Zeroed, "音声ファイルの形式ではありません", false},
        // The byte rate only sizes the pieces of a conversion: the data plays.
        {"se/mpeg.wav", MpegAtHugeByteRate, nullptr, true},
        {"se/format.wav", PcmFormatOfHugeSize, "WAVEにdataチャンクがありません", false},
        {"se/channels.wav", PcmOfManyChannels, "再生できないPCM形式です(65535ch 16bit 44100Hz)", false},
    };
    qlibtest::TempFolder dir;
    ASSERT_FALSE(dir.Root().empty()) << "no temporary folder";
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& c : cases) {
        const Bytes bytes = c.make();
        ASSERT_FALSE(bytes.empty()) << c.entry << ": the fixture could not be made";
        files.emplace_back(c.entry, std::string(bytes.begin(), bytes.end()));
    }
    const std::string archive = dir.Path("data.qac");
    ASSERT_TRUE(qlibtest::WriteArchiveFile(archive, files));
    qlibtest::SystemLogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string name = archive + "/" + c.entry;
        // Loaded twice as an effect and twice as a stream: told once.
        for (int i = 0; i < 2; ++i) {
            ref_ptr<IQPcmMem> effect = NewMem();
            EXPECT_EQ(effect->LoadByName(name.c_str(), nullptr) == QLIB_S_OK, c.loads);
            ref_ptr<IQPcmStream> stream = NewStream();
            if (stream->LoadByName(name.c_str(), nullptr) == QLIB_S_OK && stream->Play(false) == QLIB_S_OK) Run(1500);
        }
    }
    const std::string text = platform::Utf8ToCp932(log.Text());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string where = "ゲームデータ(" + archive + ")の" + c.entry;
        const size_t at = text.find(where);
        if (!c.why) {
            EXPECT_EQ(at, std::string::npos) << "named in:\n" << platform::Cp932ToUtf8(text);
            continue;
        }
        ASSERT_NE(at, std::string::npos) << "not named in:\n" << platform::Cp932ToUtf8(text);
        EXPECT_EQ(text.find(where, at + 1), std::string::npos) << "named twice in:\n" << platform::Cp932ToUtf8(text);
        const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const std::string line = text.substr(lineStart, text.find('\r', at) - lineStart);
        EXPECT_NE(line.find(c.why), std::string::npos) << platform::Cp932ToUtf8(line);
    }
}
