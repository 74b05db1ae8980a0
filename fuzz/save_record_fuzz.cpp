// Reads arbitrary save records through every reader of the player: the header check,
// the information and thumbnail reader, reading without restoring, and a load into a
// running game. The harness fixes up the magic, the application name and the header
// checksum, so the bytes reach the sections behind the header; the product key is
// empty, which leaves the body unciphered, so the LZSS and tree readers see the bytes
// as they are. A load that fails must leave the running game as it was.
//
// QLIB_FUZZ_WRITE_SEEDS=<folder>: writes valid records of several shapes as seeds
// into the folder and exits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "scenario/save_record.h"
#include "scenario/scenario_player.h"
#include "scenario_fuzz_setup.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

namespace {

const char kStory[] = "%line%,%seq%,%text%\r\n1,@main,\r\n2,,one\r\n3,,two\r\n,,\r\n10,&sub,\r\n11,,in sub\r\n";

std::string Bytes(IQStream* s) {
    std::vector<uint8_t> b = saverecord::StreamBytes(s);
    return std::string(b.begin(), b.end());
}

using Setup = ScenarioFuzzSetup;

ref_ptr<QLibScenario> MakePlayer() {
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    system->CreateString("app/name")->Set("FuzzApp");
    system->CreateString("app/productname_a")->Set("");
    system->CreateLong("savedata/thumbnail_size_cx")->Set(8);
    system->CreateLong("savedata/thumbnail_size_cy")->Set(6);
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();
    if (QLibFailed(player->Open(system.Get(), false))) return {};
    player->SetReportStream(nullptr, false);
    ref_ptr<QLibMemStream> story = MakeRef<QLibMemStream>();
    story->Write(kStory, uint32_t(sizeof(kStory) - 1));
    story->Seek(0);
    if (QLibFailed(player->AppendFile(story.Get(), "main")) || QLibFailed(player->NewGame("main"))) return {};
    return player;
}

// One record: pages, local tree and frames as a game in progress has them; `full`
// adds the information and a trailer with one snapshot.
std::string Record(QLibScenario* player, int pages, int frames, bool full, uint32_t thumbnailBytes) {
    QLibScenario::SaveSnapshot s;
    s.page = CreateCDBNode();
    s.page->CreateString("text/text")->Set("one");
    s.page->CreateLong("text/line")->Set(2);
    ref_ptr<IQCDBNode> local = CreateCDBNode();
    local->CreateString("game/save/uid")->Set("0000000000000001");
    local->CreateLong("game/playtime")->Set(5);
    if (pages > 1) {
        IQCDBDataLongArray* flags = local->CreateLongArray("define/flags");
        for (int i = 0; i < 12; ++i) flags->Set(i * 7 - 3, i);
        local->CreateStringArray("define/names")->Set("\x82\xA0", 2);
        const uint8_t marks[6] = {0xFF, 0, 0x81, 0x40, 1, 2};
        local->CreateBinary("read/main")->SetData(marks, sizeof marks);
    }
    s.local = MakeRef<QLibMemStream>();
    local->Save(s.local.Get());
    s.sequence = CreateCDBNode();
    const char* labels[] = {"main", "sub"};
    for (int f = 0; f < frames; ++f) {
        const std::string at = std::to_string(f);
        s.sequence->CreateLong((at + "/lineno").c_str())->Set(f ? 11 : 3);
        s.sequence->CreateString((at + "/label").c_str())->Set(labels[f % 2]);
    }
    for (int p = 0; p < pages; ++p) {
        s.recentPages.push_back(CreateCDBNode());
        s.recentPages.back()->CreateString("text/text")->Set(("page " + std::to_string(p)).c_str());
    }
    std::string thumbnail(thumbnailBytes, '\0');
    for (uint32_t i = 0; i < thumbnailBytes; ++i) thumbnail[i] = char(i * 37);
    if (thumbnailBytes) s.thumbnail->Write(thumbnail.data(), thumbnailBytes);
    ref_ptr<IQCDBNode> info;
    if (full) {
        info = CreateCDBNode();
        info->CreateString("game/name")->Set("fuzz");
        info->CreateString("save/comment")->Set("\x83\x65\x83\x58\x83\x67");
    }
    ref_ptr<QLibMemStream> out = MakeRef<QLibMemStream>();
    saverecord::WriteSaveRecord(player, out.Get(), full ? nullptr : "auto", s, info.Get());
    if (full) {
        ref_ptr<IQCDBNode> trailer = CreateCDBNode();
        saverecord::SnapshotToNode(s, trailer->GetNode("0"));
        saverecord::WriteTrailer(out.Get(), trailer.Get());
    }
    return Bytes(out.Get());
}

// Writes records of several shapes into a folder (the seeds in fuzz/corpus).
void WriteSeeds(const std::string& folder) {
    ref_ptr<QLibScenario> player = MakePlayer();
    if (!player) return;
    std::ofstream(folder + "/record.sav", std::ios::binary) << Record(player.Get(), 1, 1, true, 4);
    std::ofstream(folder + "/no_info.sav", std::ios::binary) << Record(player.Get(), 1, 1, false, 0);
    std::ofstream(folder + "/nested.sav", std::ios::binary) << Record(player.Get(), 4, 2, true, 64);
    std::ofstream(folder + "/long_history.sav", std::ios::binary) << Record(player.Get(), 12, 1, false, 300);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (const char* folder = std::getenv("QLIB_FUZZ_WRITE_SEEDS")) {
        WriteSeeds(folder);
        std::exit(0);
    }
    if (size > (1u << 20)) return 0;
    std::string record(reinterpret_cast<const char*>(data), size);
    if (record.size() >= saverecord::kHeaderSize) {
        saverecord::SaveRecordHeader h;
        std::memcpy(h.bytes, record.data(), saverecord::kHeaderSize);
        std::memcpy(h.bytes, saverecord::kMagic, saverecord::kMagicSize);
        std::memset(h.bytes + saverecord::kAppNameOffset, 0, saverecord::kTextField);
        std::memcpy(h.bytes + saverecord::kAppNameOffset, "FuzzApp", 7);
        h.SetU32(saverecord::kChecksumOffset, saverecord::HeaderChecksum(h.bytes));
        record.replace(0, saverecord::kHeaderSize, reinterpret_cast<const char*>(h.bytes), saverecord::kHeaderSize);
    }
    static ref_ptr<QLibScenario> player = MakePlayer();
    if (!player) return 0;
    auto stream = [&] {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        s->Write(record.data(), uint32_t(record.size()));
        s->Seek(0);
        return s;
    };
    player->CheckSave(stream().Get());
    IQCDBNode* info = nullptr;
    IQBg* thumbnail = nullptr;
    if (QLibSucceeded(player->ReadSaveInfo(stream().Get(), nullptr, &thumbnail, &info)) && info) info->Release();
    IQCDBNode* body = nullptr;
    if (QLibSucceeded(player->ReadSave(stream().Get(), nullptr, &body)) && body) body->Release();

    std::vector<uint8_t> before = saverecord::TreeImage(player->GetLocalCDB());
    const size_t frames = player->GetFrames().size();
    if (QLibFailed(player->LoadGame(stream().Get()))) {
        if (saverecord::TreeImage(player->GetLocalCDB()) != before || player->GetFrames().size() != frames)
            std::abort();
    } else {
        player->NewGame("main");  // back to a known game for the next input
    }
    return 0;
}
