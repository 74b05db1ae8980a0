/*
 * Builds a character stand archive in memory and writes it out in one go. The setters record
 * rectangles, cloths, faces and layers in one configuration tree, while each layer picture is
 * encoded to PNG at once and queued. Saving stores the tree as the entry "info", then the queued
 * pictures. A layer that fails marks the writer as failed for good, so saving refuses to write an
 * incomplete stand.
 */
#include "image/stx_writer.h"

#include "core/string_util.h"
#include "image/png_saver.h"
#include "storage/archive_creator.h"

namespace {

void SetRectItem(IQCDBNode* tree, const std::string& path, const RECT& r) {
    IQCDBDataLongArray* a = tree->CreateLongArray(path.c_str());
    a->Set(r.left, 0), a->Set(r.top, 1), a->Set(r.right, 2), a->Set(r.bottom, 3);
}

}  // namespace

QLibStxWriter::QLibStxWriter() : m_tree(MakeRef<QLibCDBNode>()) {}

void QLibStxWriter::SetRect(const RECT& rect) { SetRectItem(m_tree.Get(), "StxInfo/rect", rect); }

bool QLibStxWriter::AddLayer(const char* name, IQBg* picture, const RECT& rect, const char* option) {
    if (!name || !*name || !picture) {
        m_failed = true;
        return false;
    }
    Entry e{std::string(name) + ".png", MakeRef<QLibMemStream>()};
    // Encoding comes before any change to the tree, so a failed layer leaves no node that names an
    // absent entry.
    if (QLibFailed(MakeRef<QLibPNGSaver>()->Save(e.png.Get(), picture, nullptr))) {
        m_failed = true;
        return false;
    }
    const std::string base = QLibFormatString("LayerInfo/%s/0/", name);
    m_tree->CreateString((base + "filename").c_str())->Set(e.name.c_str());
    SetRectItem(m_tree.Get(), base + "rect", rect);
    if (option) m_tree->CreateString((base + "option").c_str())->Set(option);
    m_entries.push_back(std::move(e));
    return true;
}

void QLibStxWriter::SetCloth(int32_t base, const char* cloth, const char* layer) {
    m_tree->CreateStringArray(QLibFormatString("StxInfo/base/%d/cloth/%s", base, cloth).c_str())->Set(layer, 0);
}

// Face 3 on base 0 with layers a and b gives StxInfo/face/3 = 0 and StxInfo/base/0/face/3 = [a,
// b].
void QLibStxWriter::SetFace(int32_t face, int32_t base, const std::vector<std::string>& layers) {
    m_tree->CreateLong(QLibFormatString("StxInfo/face/%d", face).c_str())->Set(base);
    IQCDBDataStringArray* a =
        m_tree->CreateStringArray(QLibFormatString("StxInfo/base/%d/face/%d", base, face).c_str());
    for (size_t i = 0; i < layers.size(); ++i) a->Set(layers[i].c_str(), int32_t(i));
}

HRESULT QLibStxWriter::Save(IQStream* out) {
    if (m_failed || !out) return QLIB_E_FAIL;
    ref_ptr<QLibMemStream> info = MakeRef<QLibMemStream>();
    // The tree's Save signals failure with 0, unlike the HRESULT calls below.
    if (m_tree->Save(info.Get()) == 0) return QLIB_E_FAIL;
    ref_ptr<QLibArchiveCreator110> creator = MakeRef<QLibArchiveCreator110>();
    if (QLibFailed(creator->Begin(out, nullptr, 0))) return QLIB_E_FAIL;
    if (QLibFailed(creator->AddStream("info", info.Get(), kArchiveStoreAuto))) return QLIB_E_FAIL;
    for (const Entry& e : m_entries)
        if (QLibFailed(creator->AddStream(e.name.c_str(), e.png.Get(), kArchiveStoreAuto))) return QLIB_E_FAIL;
    return creator->Finish(nullptr);
}
