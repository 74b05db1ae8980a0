// Feeds arbitrary bytes as a typed save folder (the settings file's savedest and the
// folder fields): the field's cut never splits a double-byte character nor passes its
// limit, and the folder checks answer without touching the disk.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/sjis.h"
#include "game/shell/config_dialog.h"
#include "game/shell/config_savedest.h"

namespace {

// Nothing exists: the checks stop before any write test.
class NothingThere : public SaveFolderProbe {
public:
    platform::FolderFacts Inspect(const std::string&) override { return {}; }
    bool MakeFolders(const std::string&, bool* denied) override {
        if (denied) *denied = false;
        return false;
    }
    bool Exists(const std::string&) override { return false; }
    bool CreateFile(const std::string&) override { std::abort(); }
    bool RemoveFile(const std::string&) override { std::abort(); }
    bool CreateFolder(const std::string&) override { std::abort(); }
    bool RemoveFolder(const std::string&) override { std::abort(); }
    std::string Canonical(const std::string&) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t limit : {size_t(0), size_t(1), kFolderTextBytes, size}) {
        const size_t keep = Cp932FitLength(text, limit);
        if (keep > limit || keep > text.size()) std::abort();
        // The kept part ends on a character boundary.
        size_t at = 0;
        while (at < keep) at += sjis::IsLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
        if (at != keep) std::abort();
    }
    NothingThere probe;
    const FolderRefusal refusal = CheckSaveFolder(text, "/game/", probe);
    if (refusal == FolderRefusal::None) std::abort();
    (void)FolderRefusalText(refusal);
    return 0;
}
