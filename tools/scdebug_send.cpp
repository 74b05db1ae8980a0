// scdebug_send: sends a block to a game whose debug window waits (the player's
// /debug_window switch), over the private debug channel of the same user.
//
//   scdebug_send [--app NAME] [--utf8] --this TABLE
//   scdebug_send [--app NAME] --from FILE,ROW
//
// --this plays the scenario table in the file TABLE (CP932 as the game stores it, or
// UTF-8 with --utf8); --from plays the game's scenario file FILE from table row ROW
// (1 is the column-name row). NAME is the game's "app/name" (the channel is named
// after it). Exit status: 0 sent, 1 not sent (no game waits, the channel is not
// private, the block is too large, the table cannot be read), 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/interface_mng.h"
#include "platform/message_channel.h"
#include "platform/text_encoding.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: scdebug_send [--app NAME] [--utf8] --this TABLE | --from FILE,ROW\n");
    return 2;
}

// The table's lines, each ending in CR LF.
std::string CrLfLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string app, table, from;
    bool utf8 = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--app") == 0 && i + 1 < argc) {
            app = argv[++i];
        } else if (std::strcmp(argv[i], "--utf8") == 0) {
            utf8 = true;
        } else if (std::strcmp(argv[i], "--this") == 0 && i + 1 < argc) {
            table = argv[++i];
        } else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
            from = argv[++i];
        } else {
            return Usage();
        }
    }
    if (table.empty() == from.empty()) return Usage();

    std::string block = "###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\n";
    if (!table.empty()) {
        std::ifstream in(table, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "scdebug_send: %s: cannot be read\n", table.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string rows = utf8 ? platform::Utf8ToCp932(text.str()) : text.str();
        block += "exec_this\r\nbegin\r\n" + CrLfLines(rows) + "end\r\n";
    } else {
        block += "exec_from," + platform::Utf8ToCp932(from) + "\r\n";
    }
    block += "###AVG_DEBUG_EXCEL_DATA_END###";

    RegisterCDBFactoryRows();
    QLibInterfaceMng mng;
    std::string endpoint;
    {
        ref_ptr<IQCDBNode> system = CreateCDBNode();
        if (!app.empty()) system->CreateString("app/name")->Set(platform::Utf8ToCp932(app).c_str());
        endpoint = QLibScenario::DebugChannelEndpoint(system.Get());
    }
    const std::string folder = QLibScenario::DebugChannelFolder();
    switch (platform::MessageChannel::Send(folder, endpoint, block)) {
        case platform::ChannelResult::kOk: return 0;
        case platform::ChannelResult::kNoEndpoint:
            std::fprintf(stderr, "scdebug_send: no game waits at %s%s\n", folder.c_str(), endpoint.c_str());
            return 1;
        case platform::ChannelResult::kUnsafe:
            std::fprintf(stderr, "scdebug_send: %s is not private to this user; nothing sent\n", folder.c_str());
            return 1;
        case platform::ChannelResult::kTooLarge:
            std::fprintf(stderr, "scdebug_send: the block is too large (%zu bytes)\n", block.size());
            return 1;
        default: std::fprintf(stderr, "scdebug_send: the block could not be sent\n"); return 1;
    }
}
