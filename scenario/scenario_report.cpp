// The sequence report: where the interpreter stands, the pages, the backlog and the
// trees, as Shift-JIS text.
#include "core/string_util.h"
#include "scenario/scenario_player.h"
#include "scenario/tree_paths.h"
#include "storage/cdb_access.h"

namespace {

// The byte count goes with the data, so the stream gets no terminator, and empty text causes no
// call at all.
void Put(IQStream* stream, const std::string& text) {
    if (!text.empty()) stream->Write(text.data(), uint32_t(text.size()));
}

}  // namespace

// The bits in flags choose sections, which come out in the order of the code and not of the bit
// values: 0x102 gives the current page and then the history summary. A chosen page or tree that is
// null is left out together with its heading. The result is S_OK even when nothing was chosen.
HRESULT QLibScenario::WriteSequenceInfo(IQStream* stream, uint32_t flags) {
    if (!stream) return QLIB_E_FAIL;
    if (flags & 0x1) {
        Put(stream, "\n[シーケンス情報]\n");
        std::string chapter = ReadCDBText(m_local.Get(), treepath::kGameChaptorTitle);
        int32_t index = 0;
        // The star marks the top frame, the one being run: with three frames last is 2, so indexes
        // 0 and 1 are plain. An empty stack gives -1 and no lines under the heading.
        const int32_t last = int32_t(m_frames.size()) - 1;
        for (const ExecFrame& frame : m_frames) {
            Put(stream, QLibFormatString(index == last ? "[★%02d] ラベル:" : "[  %02d] ラベル:", index));
            Put(stream, frame.label.fullName);
            Put(stream, QLibFormatString(" 行番号:%d", frame.line));
            Put(stream, QLibFormatString(" （章タイトル:\"%s\"） \n", chapter.c_str()));
            ++index;
        }
    }
    if ((flags & 0x2) && m_pageInfo.page) {
        Put(stream, "\n[現在のページ情報]\n");
        m_pageInfo.page->Dump(stream, 0);
    }
    if ((flags & 0x4) && m_pageInfo.prevPage) {
        Put(stream, "\n[一つ前のページ情報]\n");
        m_pageInfo.prevPage->Dump(stream, 0);
    }
    if (flags & 0x100) {
        Put(stream, "\n[ヒストリー要約]\n");
        // Indexes 0 to 9 at most, fewer when the history is shorter.
        for (int32_t i = 0; i < GetHistoryCount() && i < 10; ++i) {
            IQCDBNode* entry = GetHistoryPage(i);
            Put(stream, QLibFormatString("[%02d]", i) + ReadCDBText(entry, treepath::kTextName) + "　" +
                            ReadCDBText(entry, treepath::kTextText) + "\n");
        }
    }
    struct TreeSection {
        uint32_t bit;
        const char* heading;
        IQCDBNode* tree;
    };
    const TreeSection trees[] = {
        {0x10, "\n[ローカルCDB]\n", GetLocalCDB()},
        {0x20, "\n[グローバルCDB]\n", GetGlobalCDB()},
        {0x40, "\n[テーブルCDB]\n", GetTableCDB()},
        {0x80, "\n[システムCDB]\n", GetSystemCDB()},
    };
    for (const TreeSection& s : trees) {
        // Tested before the heading is written, so that no heading stands without a dump.
        if (!(flags & s.bit) || !s.tree) continue;
        Put(stream, s.heading);
        s.tree->Dump(stream, 0);
    }
    return QLIB_S_OK;
}

// A file that cannot be created is reported through the result (E_FAIL).
HRESULT QLibScenario::WriteSequenceInfoFile(const char* path, uint32_t flags) {
    ref_ptr<QLibFileStream> file = MakeRef<QLibFileStream>();
    if (!file->Open(path, "wb")) return QLIB_E_FAIL;
    HRESULT r = WriteSequenceInfo(file.Get(), flags);
    // A failed flush overrides r, since the text may not have reached the file.
    if (file->Flush() != 0) return QLIB_E_FAIL;
    return r;
}
