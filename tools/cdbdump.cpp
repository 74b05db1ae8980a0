// cdbdump: prints a configuration-tree file (YWDB) as the tree's text dump.
//
//   cdbdump [--raw] [--offset N] [--out DUMP] FILE [NODE]
//
// FILE holds a YWDB block at byte N (default 0): a save's information file, a tree
// written by Save, or a record that embeds one. NODE is a path inside the tree
// ('/'-separated) whose subtree alone is printed. Names and texts are CP932; they are
// printed as UTF-8 unless --raw asks for the bytes as stored; --out writes the dump, bytes
// as stored, to the file DUMP instead of printing it. Exit status: 0 success,
// 1 failure (also when a damaged value cut the tree short: what came before it is
// printed), 2 wrong usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/interface_mng.h"
#include "platform/text_encoding.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: cdbdump [--raw] [--offset N] [--out DUMP] FILE [NODE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool raw = false;
    unsigned long offset = 0;
    const char* dumpFile = nullptr;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            dumpFile = argv[++i];
        } else if (std::strcmp(argv[i], "--offset") == 0 && i + 1 < argc) {
            char* end = nullptr;
            offset = std::strtoul(argv[++i], &end, 0);
            if (!end || *end || offset > 0xFFFFFFFFul) return Usage();
        } else {
            return Usage();
        }
    }
    if (argc - i < 1 || argc - i > 2) return Usage();
    const char* file = argv[i];
    const std::string node = argc - i == 2 ? platform::Utf8ToCp932(argv[i + 1]) : std::string();

    RegisterCDBFactoryRows();
    QLibInterfaceMng mng;
    int status = 1;
    {
        ref_ptr<QLibFileStream> in = MakeRef<QLibFileStream>();
        if (!in->Open(platform::Utf8ToCp932(file).c_str(), "rb")) {
            std::fprintf(stderr, "cdbdump: %s: cannot open\n", file);
            return 1;
        }
        in->Seek(uint32_t(offset));
        ref_ptr<QLibCDBNode> root = MakeRef<QLibCDBNode>();
        bool complete = false;
        if (root->Load(in.Get(), &complete) == 0) {
            std::fprintf(stderr, "cdbdump: %s: not a readable YWDB tree at offset %lu\n", file, offset);
            return 1;
        }
        // The tree up to the first damaged value is still printed, but the run fails.
        if (!complete) std::fprintf(stderr, "cdbdump: %s: damaged value; the tree was read only up to it\n", file);
        IQCDBNode* start = node.empty() ? root.Get() : root->FindNode(node.c_str());
        if (!start) {
            std::fprintf(stderr, "cdbdump: %s: no node %s\n", file, argv[i + 1]);
            return 1;
        }
        if (dumpFile) {
            if (!WriteTreeDumpFile(platform::Utf8ToCp932(dumpFile).c_str(), start)) {
                std::fprintf(stderr, "cdbdump: %s: cannot write\n", dumpFile);
                return 1;
            }
            return complete ? 0 : 1;
        }
        ref_ptr<QLibMemStream> text = MakeRef<QLibMemStream>();
        start->Dump(text.Get(), 0);
        std::string bytes(text->GetSize(), '\0');
        text->Seek(0);
        text->Read(bytes.data(), uint32_t(bytes.size()));
        const std::string out = raw ? bytes : platform::Cp932ToUtf8(bytes);
        status = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 && complete
                     ? 0
                     : 1;
    }
    return status;
}
