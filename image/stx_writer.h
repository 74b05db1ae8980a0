// QLibStxWriter: writes a character stand file in the form QLibStxFile reads: an
// archive ("QArc1.10") whose entry "info" is the configuration tree and whose other
// entries are the layer pictures as PNG ("<layer>.png").
//
//   StxInfo/rect                 the stand rectangle
//   StxInfo/face/<face>          the base number of each face
//   StxInfo/base/<b>/cloth/<c>   the layer of cloth c (one name)
//   StxInfo/base/<b>/face/<f>    the face layers of face f (any number of names)
//   LayerInfo/<layer>/0/...      filename, rect and option of each layer
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/geometry.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

class QLibStxWriter {
public:
    QLibStxWriter();

    void SetRect(const RECT& rect);
    // A layer picture placed at rect's top-left (rect gives its size too); the option
    // is left out when null.
    bool AddLayer(const char* name, IQBg* picture, const RECT& rect, const char* option = nullptr);
    void SetCloth(int32_t base, const char* cloth, const char* layer);
    void SetFace(int32_t face, int32_t base, const std::vector<std::string>& layers);

    // Writes the file to out; 0, or 0x80004005 when a picture could not be encoded
    // (AddLayer returned false) or a write failed.
    HRESULT Save(IQStream* out);

private:
    struct Entry {
        std::string name;
        ref_ptr<QLibMemStream> png;
    };
    ref_ptr<IQCDBNode> m_tree;
    std::vector<Entry> m_entries;
    bool m_failed = false;
};
