/*
 * Turns a demo folder into a game folder: it writes the loose files into a work folder, packs that
 * folder into data.qac and puts the settings template beside the archive. BuildDemo runs the steps
 * in order, and they share one DemoBuild, which carries the three folders and collects the error
 * texts. Steps write through DemoBuild::WriteFile, which maps the player's name to the place in
 * the archive. The archive's time is set after packing, since it lies in the header that packing
 * writes.
 */
#include "tools/demo_builder/demo_build.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "storage/archive_format.h"
#include "tools/archive_pack.h"
#include "tools/demo_builder/demo_pictures.h"
#include "tools/demo_builder/demo_sounds.h"

namespace fs = std::filesystem;

namespace demo_builder {

// Names that differ only in a dropped first folder meet in one file: "pic/a.png" and "se/a.png"
// both become "a.png" in the work folder, and the later write replaces the earlier.
bool DemoBuild::WriteFile(const std::string& name, const void* data, size_t size) {
    const fs::path target = workDir / ArchiveName(name);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    // The flush is part of the test because a small write may stay in the stream's buffer, where a
    // full disk would not show yet.
    if (ec || !out || !out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size)) || !out.flush()) {
        Fail(target.string() + ": cannot write");
        return false;
    }
    return true;
}

void FixArchiveTime(uint8_t* bytes, size_t size) {
    // 2026-01-01 00:00 UTC in 100 ns units since 1601-01-01.
    constexpr uint64_t kFixedTime = (1767225600ull + 11644473600ull) * 10000000ull;
    // The time ends at byte 20, so shorter data is left alone.
    if (!bytes || size < 20 || ArchiveVersionOfMagic(bytes) == 0) return;
    // Writes the lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) bytes[12 + i] = uint8_t(kFixedTime >> (8 * i));
}

namespace {

// Sets the fixed time into the archive file's header.
bool FixArchiveFileTime(DemoBuild* build, const fs::path& file) {
    // Opening for both reading and writing keeps the contents; output alone would empty the
    // archive.
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    uint8_t header[20] = {};
    if (!f || !f.read(reinterpret_cast<char*>(header), sizeof header)) {
        build->Fail(file.string() + ": cannot read back");
        return false;
    }
    FixArchiveTime(header, sizeof header);
    // Reading has moved the position to 20, so it must go back for the header to be replaced in
    // place.
    f.seekp(0);
    if (!f.write(reinterpret_cast<const char*>(header), sizeof header) || !f.flush()) {
        build->Fail(file.string() + ": cannot write");
        return false;
    }
    return true;
}

// The scenario tables go into the archive as they stand (the player reads them as
// "scenario/<name>"); the notes beside them do not.
bool CopyScenario(DemoBuild* build) {
    const fs::path from = build->demoDir / "scenario";
    std::vector<fs::path> tables;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(from, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".csv") tables.push_back(entry.path());
    // When the folder cannot be opened the loop above has nothing to visit, and only ec tells this
    // from an empty folder.
    if (ec) {
        build->Fail("cannot read " + from.string() + ": " + ec.message());
        return false;
    }
    // A directory is listed in no fixed order; sorting keeps the order of writes and errors the
    // same from run to run.
    std::sort(tables.begin(), tables.end());
    bool ok = true;
    for (const fs::path& table : tables) {
        std::ifstream in(table, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A table that could not be opened has the fail state without end of file. The loop goes
        // on, so one run reports each such table.
        if (!in && !in.eof()) {
            build->Fail(table.string() + ": cannot read");
            ok = false;
            continue;
        }
        ok = build->WriteFile("scenario/" + table.filename().string(), bytes.data(), bytes.size()) && ok;
    }
    return ok;
}

// The settings template: the player copies it to the user's settings on the first run
// and reads the game's screen size from it.
bool WriteSettingsTemplate(DemoBuild* build) {
    static const char kTemplate[] =
        "[setting]\r\n"
        "screen=window\r\n"
        "[config]\r\n"
        "savedest=\r\n"
        "[archive]\r\n"
        "add=\r\n"
        "[game]\r\n"
        "screen=800,600\r\n";
    const fs::path target = build->outDir / "config.org";
    // Binary mode keeps the \r\n of the template as written; text mode on Windows would turn it
    // into \r\r\n.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    // The size less one leaves out the string's closing null.
    if (!out || !out.write(kTemplate, sizeof kTemplate - 1) || !out.flush()) {
        build->Fail(target.string() + ": cannot write");
        return false;
    }
    return true;
}

}  // namespace

// The scenario folder is checked before anything is deleted, so a wrong demo path leaves an
// earlier build as it was.
bool BuildDemo(DemoBuild* build) {
    std::error_code ec;
    if (!fs::is_directory(build->demoDir / "scenario", ec)) {
        build->Fail(build->demoDir.string() + ": not a demo folder (no scenario/ in it)");
        return false;
    }
    // A clean work folder, so that nothing of an older build is packed.
    fs::remove_all(build->workDir, ec);
    fs::create_directories(build->workDir, ec);
    fs::create_directories(build->outDir, ec);
    if (ec) {
        build->Fail("cannot create " + build->outDir.string() + ": " + ec.message());
        return false;
    }
    // Nothing of an older layout stays beside the game.
    fs::remove_all(build->outDir / "scenario", ec);
    bool ok = CopyScenario(build);
    ok = WriteSettingsTemplate(build) && ok;
    ok = BuildDemoPictures(build) && ok;
    ok = BuildDemoSounds(build) && ok;
    // Each step above runs even after a failure, to gather the errors, but an incomplete work
    // folder is not packed.
    if (!ok) return false;
    std::string error;
    if (!archive_pack::PackFolder(build->outDir / "data.qac", build->workDir, kArchiveVersion120, nullptr, &error)) {
        build->Fail(error);
        return false;
    }
    return FixArchiveFileTime(build, build->outDir / "data.qac");
}

}  // namespace demo_builder
