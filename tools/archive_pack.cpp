/*
 * Lists a folder's files first, then streams them one by one through an archive creator into a
 * safe file stream. Both the archive path and the entry names go through the same CP932
 * conversion. Each failure returns through one helper before Commit is reached, so Commit runs
 * only for a finished archive.
 */
#include "tools/archive_pack.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/text_encoding.h"
#include "storage/archive_creator.h"
#include "storage/safe_file.h"

namespace fs = std::filesystem;

namespace archive_pack {

bool ToEngine(const std::string& utf8, std::string* cp932) {
    *cp932 = platform::Utf8ToCp932(utf8);
    // Converting back and comparing detects loss: a character that CP932 lacks does not return as
    // the same UTF-8 bytes.
    return platform::Cp932ToUtf8(*cp932) == utf8;
}

bool PackFolder(const fs::path& archivePath, const fs::path& folder, int version, uint32_t* filesAdded,
                std::string* error) {
    auto fail = [&](const std::string& what, const std::string& message) {
        *error = what + ": " + message;
        return false;
    };
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail(folder.string(), "not a folder");
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, because equivalent reports an error when the archive does not
        // exist yet, and in ec that would end the listing.
        std::error_code same;
        if (it->is_regular_file(ec) && !fs::equivalent(it->path(), archivePath, same)) files.push_back(it->path());
    }
    if (ec) return fail(folder.string(), "cannot list: " + ec.message());
    // Directory iteration order is unspecified; sorting makes the entry order repeatable.
    std::sort(files.begin(), files.end());

    std::string engineArchive;
    if (!ToEngine(archivePath.string(), &engineArchive))
        return fail(archivePath.string(), "path cannot be expressed in CP932");
    ref_ptr<QLibSafeFileStream> out = MakeRef<QLibSafeFileStream>();
    if (!out->Open(engineArchive.c_str(), "wb")) return fail(archivePath.string(), "cannot create");
    ref_ptr<QLibArchiveCreator> creator;
    // Any value other than kArchiveVersion110 selects the 1.20 creator.
    if (version == kArchiveVersion110)
        creator = MakeRef<QLibArchiveCreator110>();
    else
        creator = MakeRef<QLibArchiveCreator120>();
    if (QLibFailed(creator->Begin(out.Get(), nullptr, 0)))
        return fail(archivePath.string(), "cannot start the archive");
    for (const fs::path& f : files) {
        // For folder "data", the file "data/bg/a.png" becomes "bg/a.png".
        const std::string rel = f.lexically_relative(folder).generic_string();
        std::string name;
        if (!ToEngine(rel, &name)) return fail(rel, "name cannot be expressed in CP932");
        std::ifstream in(f, std::ios::binary);
        std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return fail(f.string(), "cannot read");
        // Keeps the uint32_t cast below from truncating: 4294967295 bytes still pass, one more is
        // refused.
        if (data.size() > 0xFFFFFFFFull) return fail(f.string(), "larger than 4 GiB");
        if (QLibFailed(
                creator->AddMemory(name.c_str(), data.data(), static_cast<uint32_t>(data.size()), kArchiveStoreAuto)))
            return fail(rel, "cannot be added (the archive would pass 4 GiB?)");
    }
    ArchiveCreateInfo info;
    HRESULT r = creator->Finish(&info);
    if (!info.allDistinct) return fail(folder.string(), "two names are the same inside an archive (names ignore case)");
    // The short circuit skips Commit when Finish failed.
    if (QLibFailed(r) || !out->Commit()) return fail(archivePath.string(), "writing failed");
    if (filesAdded) *filesAdded = info.filesAdded;
    return true;
}

}  // namespace archive_pack
