// Character stand files (STX): an archive whose entry "info" is a configuration tree
// ("StxInfo" with the stand rectangle, faces, cloths and face layers; "LayerInfo"
// with each layer's entry name, rectangle and option) and whose other entries are
// the layer pictures (PNG, BMP or JPEG).
//
// QLibStxFile opens one and composes stands: for a cloth and a face, the base
// (cloth) picture and the face layers. A face of one layer (or single) is drawn onto
// a copy of the base; several face layers become patches, each the body under the
// layer with the face drawn over it. A layer that is missing, has no file name or
// does not load makes the composition fail (0x80004005) instead of leaving a hole.
//
// Layer pictures of a file opened by path are loaded through the picture loader with
// the cache key "[path:layer]" and cache value 5; a file opened from a stream loads
// them without a key. The loader is process-wide and replaceable (the image manager
// installs its cached stream loads); the default reads PNG, BMP and JPEG directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/ref_ptr.h"
#include "image/bg.h"
#include "image/geometry.h"
#include "storage/archive.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

struct StxLayer {
    ref_ptr<IQBg> picture;
    RECT rect{};
};

struct StxStandData {
    RECT rect{};
    RECT baseRect{};
    ref_ptr<IQBg> base;
    std::vector<StxLayer> layers;
    std::string option;
};

// Loads a picture from a stream: cacheKey null means uncached. 0 and a picture with
// one reference for the caller in *out, or a negative code.
using StxPictureLoader = HRESULT (*)(IQStream* stream, const char* cacheKey, int32_t cacheValue, IQBg** out);

class QLibStxFile : public QLibUnknown<IUnknown> {
public:
    QLibStxFile() = default;
    explicit QLibStxFile(const char* path) { Open(path); }
    explicit QLibStxFile(IQStream* stream) { Open(stream); }

    // Opens the path through the stream manager; 0x80004005 when it cannot be opened.
    HRESULT Open(const char* path);
    HRESULT Open(IQStream* stream);
    // Reads the archive and its "info" tree; the first failing step's code, or
    // 0x80004005 (with a message) without "StxInfo".
    HRESULT OpenStream(IQStream* stream);
    HRESULT Close();

    HRESULT GetData(const char* cloth, int32_t face, StxStandData* out, bool single);
    // Reads layer name's picture and rectangle. 0x80004005 when the layer has no node,
    // no file name, or its entry does not open or load; outputs untouched then.
    HRESULT LoadBg(const char* name, int32_t index, IQBg** out, RECT* outRect);
    std::string GetLayerOption(const char* name);

    const RECT& GetRect() const { return rect; }
    const std::string& GetPath() const { return path; }

    // The process-wide loader of layer pictures (null restores the default).
    static void SetPictureLoader(StxPictureLoader loader);
    // The default: the PNG, BMP and JPEG readers, the first whose CanLoad accepts.
    static HRESULT LoadPictureDirect(IQStream* stream, const char* cacheKey, int32_t cacheValue, IQBg** out);

    ref_ptr<IQArchive> archive;
    ref_ptr<IQCDBNode> info;
    RECT rect{};
    std::string path;

private:
    // Whether the face patch of layer name (as large as the layer's rectangle in the
    // file) may be made: a rectangle without area may not, and one larger than a picture
    // decoded from a file may be is refused with its layer, entry and file named on the
    // error channel, before any picture is loaded or made for the face.
    bool PatchFits(const char* name);
};

// Blends src into dst through an 8-bit mask (one byte a pixel, rows as wide as
// maskRect): over the intersection of the three placements, each byte d becomes
// d + 2 * floor((s - d) * m / 512), limited to 0..255. Returns false (nothing drawn)
// when the mask holds fewer bytes than its rectangle needs or a placement does not
// match its picture's size.
bool BlendThroughMask(IQBg* dst, const RECT& dstRect, IQBuffer* mask, const RECT& maskRect, IQBg* src,
                      const RECT& srcRect);
