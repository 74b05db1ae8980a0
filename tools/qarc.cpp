// qarc: makes, lists, extracts and checks QArc archives.
//
//   qarc create [--version 1.10|1.20] ARCHIVE FOLDER
//   qarc list ARCHIVE [NAME...]
//   qarc extract ARCHIVE OUTDIR NAME...
//   qarc verify ARCHIVE [FOLDER]
//
// Names inside archives are the engine's CP932 paths with '/'; on the command line
// and on disk they are UTF-8 and are converted at this edge. Exit status: 0 success,
// 1 failure, 2 wrong usage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text_encoding.h"
#include "storage/archive.h"
#include "storage/archive_creator.h"
#include "storage/safe_file.h"
#include "storage/stream.h"
#include "tools/archive_pack.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qarc create [--version 1.10|1.20] ARCHIVE FOLDER   (default 1.20)\n"
                 "       qarc list ARCHIVE [NAME...]\n"
                 "       qarc extract ARCHIVE OUTDIR NAME...\n"
                 "       qarc verify ARCHIVE [FOLDER]\n");
    return 2;
}

using archive_pack::ToEngine;

// Opens an archive file given by its file-system path.
bool OpenArchive(const std::string& path, ref_ptr<QLibFileStream>* file, ref_ptr<QLibArchive>* archive) {
    std::string enginePath;
    if (!ToEngine(path, &enginePath)) {
        std::fprintf(stderr, "qarc: %s: path cannot be expressed in CP932\n", path.c_str());
        return false;
    }
    *file = MakeRef<QLibFileStream>();
    if (!(*file)->Open(enginePath.c_str(), "rb")) {
        std::fprintf(stderr, "qarc: %s: cannot open\n", path.c_str());
        return false;
    }
    *archive = MakeRef<QLibArchive>();
    if (QLibFailed((*archive)->Open(file->Get()))) {
        std::fprintf(stderr, "qarc: %s: not a readable QArc archive (damaged or another format)\n", path.c_str());
        return false;
    }
    return true;
}

const char* ModeName(uint32_t mode) {
    switch (mode) {
        case kArchiveEntryStored: return "stored";
        case kArchiveEntryCompressed: return "zlib";
        default: return "unknown";
    }
}

int Create(int argc, char** argv) {
    int version = kArchiveVersion120;
    int i = 0;
    if (i < argc && std::strcmp(argv[i], "--version") == 0) {
        if (i + 1 >= argc) return Usage();
        if (std::strcmp(argv[i + 1], "1.10") == 0)
            version = kArchiveVersion110;
        else if (std::strcmp(argv[i + 1], "1.20") == 0)
            version = kArchiveVersion120;
        else
            return Usage();
        i += 2;
    }
    if (argc - i != 2) return Usage();
    const std::string archivePath = argv[i];
    const fs::path folder = argv[i + 1];
    uint32_t added = 0;
    std::string error;
    if (!archive_pack::PackFolder(archivePath, folder, version, &added, &error)) {
        std::fprintf(stderr, "qarc: %s\n", error.c_str());
        return 1;
    }
    std::printf("%u entries written to %s\n", added, archivePath.c_str());
    return 0;
}

// Entries whose stored bytes lie past the end of the file (a cut archive): listed
// with "cut", and the command fails.
const char* CutMark(QLibArchive* archive, const ArchiveEntry& e) {
    return archive->EntryInsideSource(e) ? "" : " cut (data past the end of the file)";
}

int ReportCut(const char* path, uint32_t cut, uint32_t listed) {
    if (cut == 0) return 0;
    std::fprintf(stderr, "qarc: %s: %u of %u entries lie past the end of the file (the archive is cut short)\n", path,
                 cut, listed);
    return 1;
}

int List(int argc, char** argv) {
    if (argc < 1) return Usage();
    ref_ptr<QLibFileStream> file;
    ref_ptr<QLibArchive> archive;
    if (!OpenArchive(argv[0], &file, &archive)) return 1;
    uint32_t cut = 0;
    if (argc == 1) {
        for (uint32_t i = 0; i < archive->GetEntryCount(); ++i) {
            ArchiveEntry e;
            uint64_t h = 0;
            archive->GetEntry(i, &e, &h);
            const char* mark = CutMark(archive.Get(), e);
            if (*mark) ++cut;
            std::printf("%016llx %-6s stored=%u offset=%u%s\n", static_cast<unsigned long long>(h), ModeName(e.mode),
                        e.storedSize, e.offset, mark);
        }
        std::fflush(stdout);
        return ReportCut(argv[0], cut, archive->GetEntryCount());
    }
    for (int i = 1; i < argc; ++i) {
        std::string name;
        ArchiveEntry e;
        if (ToEngine(argv[i], &name) && archive->FindEntry(name.c_str(), &e)) {
            const char* mark = CutMark(archive.Get(), e);
            if (*mark) ++cut;
            std::printf("%s present %-6s stored=%u offset=%u%s\n", argv[i], ModeName(e.mode), e.storedSize, e.offset,
                        mark);
        } else {
            std::printf("%s absent\n", argv[i]);
        }
    }
    std::fflush(stdout);
    return ReportCut(argv[0], cut, uint32_t(argc - 1));
}

// The file-system path below outDir for an entry name, or false for a name that
// would leave outDir (absolute, "..", empty components).
bool OutputPath(const fs::path& outDir, const std::string& name, fs::path* out) {
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    if (n.empty() || n.front() == '/') return false;
    fs::path rel(n);
    for (const auto& part : rel)
        if (part == ".." || part == "." || part.empty()) return false;
    *out = outDir / rel;
    return true;
}

// The first path below outDir on the way to target (target itself included) that is a
// symbolic link; empty when there is none. Nothing is written through such a link: it
// could lead out of outDir.
fs::path LinkOnTheWay(const fs::path& outDir, const fs::path& target) {
    fs::path at = outDir;
    for (const auto& part : target.lexically_relative(outDir)) {
        at /= part;
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(at, ec))) return at;
    }
    return {};
}

int Extract(int argc, char** argv) {
    if (argc < 3) return Usage();
    ref_ptr<QLibFileStream> file;
    ref_ptr<QLibArchive> archive;
    if (!OpenArchive(argv[0], &file, &archive)) return 1;
    const fs::path outDir = argv[1];
    // Check every name first, so that a wrong one writes nothing.
    std::vector<std::pair<std::string, fs::path>> jobs;
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        std::string name;
        fs::path target;
        if (!OutputPath(outDir, argv[i], &target)) {
            std::fprintf(stderr, "qarc: %s: not a name that can be written below %s\n", argv[i], outDir.c_str());
            ok = false;
        } else if (!ToEngine(argv[i], &name) || !archive->FindEntry(name.c_str(), nullptr)) {
            std::fprintf(stderr, "qarc: %s: not in the archive\n", argv[i]);
            ok = false;
        } else if (const fs::path link = LinkOnTheWay(outDir, target); !link.empty()) {
            std::fprintf(stderr, "qarc: %s: %s is a symbolic link: nothing is written through it\n", argv[i],
                         link.c_str());
            ok = false;
        } else {
            jobs.emplace_back(name, target);
        }
    }
    if (!ok) return 1;
    // Stored entries carry no check of their own: the archive's CRC-32 of the data
    // region vouches for them, so a mismatch extracts none of them. A 1.00 archive has
    // no CRC-32: its stored entries come out with a warning that nothing checked them.
    // Compressed entries are checked by zlib as they inflate.
    const int32_t crc = archive->Verify({});
    for (const auto& [name, target] : jobs) {
        ArchiveEntry e;
        archive->FindEntry(name.c_str(), &e);
        if (!archive->EntryInsideSource(e)) {
            std::fprintf(stderr, "qarc: %s: its data lies past the end of the archive (cut short)\n",
                         platform::Cp932ToUtf8(name).c_str());
            ok = false;
        } else if (e.mode == kArchiveEntryStored && e.storedSize > 0 && crc == -1) {
            std::fprintf(stderr, "qarc: %s: unchecked: a 1.00 archive carries no CRC-32\n",
                         platform::Cp932ToUtf8(name).c_str());
        } else if (e.mode == kArchiveEntryStored && e.storedSize > 0 && crc != 0) {
            std::fprintf(stderr,
                         "qarc: %s: stored entry cannot be trusted: the archive's data does not match its "
                         "CRC-32\n",
                         platform::Cp932ToUtf8(name).c_str());
            ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "qarc: nothing extracted\n");
        return 1;
    }
    for (const auto& [name, target] : jobs) {
        IQStream* raw = nullptr;
        if (QLibFailed(archive->OpenStream(name.c_str(), &raw))) {
            std::fprintf(stderr, "qarc: %s: entry is damaged\n", target.c_str());
            return 1;
        }
        ref_ptr<IQStream> entry(raw);
        raw->Release();
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        // Checked again once the folders are made: a link may have appeared since.
        if (const fs::path link = LinkOnTheWay(outDir, target); !link.empty()) {
            std::fprintf(stderr, "qarc: %s: %s is a symbolic link: nothing is written through it\n", target.c_str(),
                         link.c_str());
            return 1;
        }
        std::string engineTarget;
        ref_ptr<QLibSafeFileStream> out = MakeRef<QLibSafeFileStream>();
        if (!ToEngine(target.string(), &engineTarget) || !out->Open(engineTarget.c_str(), "wb")) {
            std::fprintf(stderr, "qarc: %s: cannot create\n", target.c_str());
            return 1;
        }
        entry->Seek(0);
        const uint32_t size = entry->GetSize();
        if (CopyStream(out.Get(), entry.Get(), 0) != size || !out->Commit()) {
            std::fprintf(stderr, "qarc: %s: writing failed (entry damaged or disk full)\n", target.c_str());
            return 1;
        }
        std::printf("%s\n", target.c_str());
    }
    return 0;
}

// The whole content of an entry, or false when it cannot be opened or read whole.
bool ReadEntry(QLibArchive* archive, const ArchiveEntry& e, uint64_t hash, std::string* out) {
    IQStream* raw = nullptr;
    if (QLibFailed(archive->OpenEntry(e, hash, &raw)) || !raw) return false;
    ref_ptr<IQStream> entry(raw);
    raw->Release();
    out->assign(entry->GetSize(), '\0');
    entry->Seek(0);
    return out->empty() || entry->Read(out->data(), uint32_t(out->size())) == out->size();
}

// Every entry opens and reads whole (compressed ones inflate to their recorded size).
uint32_t CountUnreadableEntries(QLibArchive* archive) {
    uint32_t bad = 0;
    for (uint32_t i = 0; i < archive->GetEntryCount(); ++i) {
        ArchiveEntry e;
        uint64_t hash = 0;
        std::string content;
        if (archive->GetEntry(i, &e, &hash) && archive->EntryInsideSource(e) && !ReadEntry(archive, e, hash, &content))
            ++bad;
    }
    return bad;
}

// The archive holds no names: each file below the folder it was made from is looked
// up by its name and compared with what the archive serves. Prints what differs;
// false when anything does.
bool VerifyAgainstFolder(QLibArchive* archive, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::printf("failed: %s is not a folder\n", folder.c_str());
        return false;
    }
    uint32_t files = 0, missing = 0, different = 0;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        ++files;
        const std::string rel = it->path().lexically_relative(folder).generic_string();
        std::string name, content;
        ArchiveEntry e;
        if (!ToEngine(rel, &name) || !archive->FindEntry(name.c_str(), &e)) {
            if (++missing <= 5) std::printf("not found by its name: %s\n", rel.c_str());
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!ReadEntry(archive, e, HashArchiveName(name, archive->GetHeader().seed), &content) || content != expected) {
            if (++different <= 5) std::printf("differs from the file: %s\n", rel.c_str());
        }
    }
    if (ec) {
        std::printf("failed: %s cannot be listed: %s\n", folder.c_str(), ec.message().c_str());
        return false;
    }
    if (missing)
        std::printf(
            "damaged: %u of %u names are not found in the archive (its index or name-hash seed is damaged, "
            "or it was made from another folder)\n",
            missing, files);
    if (different) std::printf("damaged: %u of %u entries differ from their files\n", different, files);
    if (files != archive->GetEntryCount())
        std::printf("different: the archive holds %u entries, the folder %u files\n", archive->GetEntryCount(), files);
    return missing == 0 && different == 0 && files == archive->GetEntryCount();
}

int Verify(int argc, char** argv) {
    if (argc != 1 && argc != 2) return Usage();
    ref_ptr<QLibFileStream> file;
    ref_ptr<QLibArchive> archive;
    if (!OpenArchive(argv[0], &file, &archive)) return 1;
    // Every entry must lie inside the data region, which runs to the end of the file.
    uint32_t outside = 0;
    for (uint32_t i = 0; i < archive->GetEntryCount(); ++i) {
        ArchiveEntry e;
        if (archive->GetEntry(i, &e) && !archive->EntryInsideSource(e)) ++outside;
    }
    if (outside) std::printf("damaged: %u entries lie past the end of the data region\n", outside);
    const uint32_t unreadable = CountUnreadableEntries(archive.Get());
    if (unreadable) std::printf("damaged: %u entries cannot be read whole\n", unreadable);
    const bool namesOk = argc < 2 || VerifyAgainstFolder(archive.Get(), argv[1]);
    const bool entriesOk = outside == 0 && unreadable == 0 && namesOk;
    const int32_t r = archive->Verify({});
    switch (r) {
        case 0:
            if (!entriesOk) return 1;
            if (argc == 2) {
                std::printf("ok: the data matches its CRC-32 and every file of the folder is found by its name\n");
            } else {
                std::printf("ok: the data matches its CRC-32\n");
                std::printf(
                    "names unchecked: the archive holds none; qarc verify ARCHIVE FOLDER looks every file of "
                    "the folder it was made from up by its name\n");
            }
            return 0;
        case 1: std::printf("damaged: the data does not match its CRC-32\n"); return 1;
        case -1: std::printf("unchecked: a 1.00 archive carries no CRC-32\n"); return 1;
        default: std::printf("failed: verify returned %d\n", r); return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "create") return Create(argc - 2, argv + 2);
    if (command == "list") return List(argc - 2, argv + 2);
    if (command == "extract") return Extract(argc - 2, argv + 2);
    if (command == "verify") return Verify(argc - 2, argv + 2);
    return Usage();
}
