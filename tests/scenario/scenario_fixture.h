// Shared set-up of the scenario tests: an interface manager with the storage
// classes, a temporary game folder mounted as "scenario", CP932 CSV writers, captured
// message boxes and a director that records what it is asked to do.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/null_director.h"
#include "common/temp_folder.h"
#include "core/interface_mng.h"
#include "platform/message_box.h"
#include "scenario/sc_director.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"
#include "storage/stream_mng.h"

namespace sctest {

// "↓" as the tables hold it.
inline const std::string kArrow = "\x81\xAB";

using qlibtest::TempFolder;

// Rows of cells joined into CSV text (cells are written as they are: the tests keep
// commas out of unquoted cells or quote them themselves).
inline std::string Csv(const std::vector<std::vector<std::string>>& rows) {
    std::string text;
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) text += ',';
            text += row[i];
        }
        text += "\r\n";
    }
    return text;
}

// A quoted CSV cell (for cells that hold commas).
inline std::string Q(const std::string& cell) { return "\"" + cell + "\""; }

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline ref_ptr<IQStream> MemStream(const std::string& bytes) {
    ref_ptr<QLibMemStream> s = MakeRef<QLibMemStream>();
    s->Write(bytes.data(), uint32_t(bytes.size()));
    s->Seek(0);
    return ref_ptr<IQStream>(s);
}

// One call the director received.
struct DirectorCall {
    std::string what;  // "Start", "End", "PlayPage", "OnEnterLabel", "ShowMenu", "ExecSequence"
    std::string arg;   // label name, or the page's text
};

// A director that records what it is asked to do.
class FakeDirector : public qlibtest::NullDirector {
public:
    std::vector<DirectorCall> calls;
    std::vector<ref_ptr<IQCDBNode>> pages;  // copies of the pages played
    IQScPlayer* player = nullptr;
    std::function<QLIB_SC_SEQ_RESULT(IQCDBNode* page)> onPlay;  // answers PlayPage (default 1)
    int32_t choice = 0;                                         // the menu item id ShowMenu chooses (0: none)

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c.what == "PlayPage") out.push_back(c.arg);
        return out;
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> out;
        for (auto& c : calls)
            if (c.what == "OnEnterLabel") out.push_back(c.arg);
        return out;
    }

    HRESULT Start(IQScPlayer* p) override {
        player = p;
        calls.push_back({"Start", ""});
        return 0;
    }
    HRESULT End() override {
        calls.push_back({"End", ""});
        player = nullptr;
        return 0;
    }
    QLIB_SC_SEQ_RESULT PlayPage() override {
        IQCDBNode* page = player ? player->GetPageCDB() : nullptr;
        std::string text;
        if (page)
            if (IQCDBDataString* t = GetCDBString(page, "text/text")) text = t->Get();
        calls.push_back({"PlayPage", text});
        ref_ptr<IQCDBNode> copy = CreateCDBNode();
        if (page) copy->CopyFrom(page);
        pages.push_back(copy);
        return onPlay ? onPlay(page) : QLIB_SC_SEQ_CONTINUE;
    }
    HRESULT OnEnterLabel(const char* label) override {
        calls.push_back({"OnEnterLabel", label ? label : ""});
        return 0;
    }
    QLIB_SC_SEQ_RESULT ShowMenu(IQCDBNode* menu) override {
        calls.push_back({"ShowMenu", ""});
        if (choice && menu) menu->CreateLong("result/id")->Set(choice);
        return QLIB_SC_SEQ_CONTINUE;
    }
    HRESULT ExecSequence(IQCDBNode*, bool) override {
        calls.push_back({"ExecSequence", ""});
        return 1;
    }
};

inline int RegisterRows() {
    RegisterCDBFactoryRows();
    RegisterArchiveFactoryRows();
    return 0;
}

// Base fixture: manager, captured boxes, a game folder whose "scenario" sub-folder is
// mounted through the system tree's "folder" node, and a player.
class ScenarioTest : public ::testing::Test {
protected:
    int registered = RegisterRows();
    QLibInterfaceMng mng;
    platform::MessageBoxCapture boxes;
    TempFolder dir;
    ref_ptr<IQCDBNode> system = CreateCDBNode();
    ref_ptr<QLibScenario> player = MakeRef<QLibScenario>();

    std::string ScenarioPath(const std::string& name) const { return dir.Root() + "/scenario/" + name; }
    void WriteTable(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
        WriteFile(ScenarioPath(name), Csv(rows));
    }
    // Opens the player on the game folder.
    HRESULT OpenPlayer(bool loadProject = true) {
        std::filesystem::create_directories(dir.Root() + "/scenario");
        system->CreateString("folder/scenario")->Set((dir.Root() + "/scenario").c_str());
        return player->Open(system.Get(), loadProject);
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (auto& b : boxes.Boxes()) out.push_back(b.text);
        return out;
    }
    HRESULT Append(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
        ref_ptr<IQStream> s = MemStream(Csv(rows));
        return player->AppendFile(s.Get(), name.c_str());
    }
};

}  // namespace sctest
