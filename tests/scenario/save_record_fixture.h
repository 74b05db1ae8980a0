// Shared set-up of the save tests: a player whose checkpoint and snapshot copy are
// test doubles (the checkpoint copies page, frames and local tree as the player's own
// does), a system tree naming the application, and helpers over record bytes.
#pragma once
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "scenario/save_record.h"
#include "scenario_fixture.h"

namespace savetest {

using namespace sctest;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

class SavePlayer : public QLibScenario {
public:
    HRESULT Checkpoint(const char*) override {
        if (!GetCheckpointsEnabled()) return QLIB_S_OK;
        ref_ptr<IQCDBNode> page = CreateCDBNode();
        page->CopyFrom(GetPageCDB());
        SaveSnapshot& snapshot = Backlog().Current();
        snapshot.page = page;
        snapshot.local = MakeRef<QLibMemStream>();
        m_local->Save(snapshot.local.Get());
        ref_ptr<IQCDBNode> sequence = CreateCDBNode();
        int i = 0;
        for (const ExecFrame& f : GetFrames()) {
            IQCDBNode* child = sequence->GetNode(std::to_string(i++).c_str());
            child->CreateLong("lineno")->Set(f.line);
            child->CreateString("label")->Set(f.label.fullName.c_str());
        }
        snapshot.sequence = sequence;
        ++checkpoints;
        return QLIB_S_OK;
    }
    bool GetSnapshot(int32_t index, IQCDBNode* dest) override {
        if (!IsValidSnapshotIndex(index)) return false;
        return saverecord::SnapshotToNode(Backlog().Snapshots()[size_t(index)], dest);
    }
    SaveSnapshot& Snapshot() { return Backlog().Current(); }
    std::deque<SaveSnapshot>& Snapshots() { return Backlog().Snapshots(); }
    uint32_t PlayTimeBase() { return Backlog().PlayTimeBase(); }
    std::deque<ref_ptr<IQCDBNode>>& History() { return Backlog().Pages(); }
    int checkpoints = 0;
};

// The YWDB image of a node's content (copied under a root, so names do not count).
inline std::string Image(IQCDBNode* node) {
    ref_ptr<IQCDBNode> root = CreateCDBNode();
    if (node) root->CopyFrom(node);
    std::vector<uint8_t> b = saverecord::TreeImage(root.Get());
    return std::string(b.begin(), b.end());
}

inline std::string Bytes(IQStream* s) {
    std::vector<uint8_t> b = saverecord::StreamBytes(s);
    return std::string(b.begin(), b.end());
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// CSV text of rows under the standard header, cells with commas or quotes quoted.
inline std::string StoryCsv(Rows rows) {
    for (auto& row : rows)
        for (auto& cell : row) {
            if (cell.find_first_of(",\"") == std::string::npos) continue;
            std::string quoted = "\"";
            for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            cell = quoted + "\"";
        }
    rows.insert(rows.begin(), {"%line%", "%seq%", "%text%"});
    return Csv(rows);
}

class SaveTest : public ScenarioTest {
protected:
    ref_ptr<SavePlayer> sp = MakeRef<SavePlayer>();
    ref_ptr<FakeDirector> director = MakeRef<FakeDirector>();

    SaveTest() {
        player = sp;
        Configure(system.Get());
    }
    static void Configure(IQCDBNode* sys) {
        sys->CreateString("app/name")->Set("TestApp");
        sys->CreateString("app/productname_a")->Set("Test Product A");
        sys->CreateLong("savedata/thumbnail_size_cx")->Set(800);
        sys->CreateLong("savedata/thumbnail_size_cy")->Set(600);
    }
    void Load(const Rows& rows, const std::string& name = "main") {
        ASSERT_EQ(player->AppendFile(MemStream(StoryCsv(rows)).Get(), name.c_str()), QLIB_S_OK);
    }
    // A record of the player's current checkpoint, as bytes.
    std::string Record(const char* kind = nullptr) {
        ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
        EXPECT_EQ(player->SaveGame(s.Get(), kind), QLIB_S_OK);
        return Bytes(s.Get());
    }
};

// A minimal snapshot: a page with a text, a local tree, one frame.
inline QLibScenario::SaveSnapshot MakeSnapshot(const char* text, const char* label = "main", int32_t line = 1) {
    QLibScenario::SaveSnapshot s;
    s.page = CreateCDBNode();
    s.page->CreateString("text/text")->Set(text);
    ref_ptr<IQCDBNode> local = CreateCDBNode();
    local->CreateLong("flag/x")->Set(7);
    local->CreateString("game/save/uid")->Set("00000000AAAAAAAA");
    s.local = MakeRef<QLibMemStream>();
    local->Save(s.local.Get());
    s.sequence = CreateCDBNode();
    s.sequence->CreateLong("0/lineno")->Set(line);
    s.sequence->CreateString("0/label")->Set(label);
    return s;
}

}  // namespace savetest
