/*
 * Supplies what the picture codecs share: option lookup, the size limit and its message,
 * all-or-nothing stream transfers and saving through a temporary file. GetBgOption parses the text
 * and searches it with FindBgOption. SaveBgFile drives the saver it is given and commits the file
 * only after that saver succeeds.
 */
#include "image/bg_loader.h"

#include <algorithm>

#include "core/engine_factories.h"
#include "core/string_util.h"
#include "image/bmp_loader.h"
#include "image/jgx_saver.h"
#include "image/jpeg_loader.h"
#include "image/jpeg_saver.h"
#include "image/png_loader.h"
#include "image/png_saver.h"
#include "storage/safe_file.h"

const NamedStringMap* FindBgOption(const std::vector<NamedStringMap>& elements, const char* name) {
    // The search runs to the end so that a later element replaces an earlier one. The result
    // points into elements and is valid only as long as that vector.
    const NamedStringMap* found = nullptr;
    for (const NamedStringMap& e : elements) {
        if (e.name == name) found = &e;
    }
    return found;
}

std::string GetBgOption(const char* text, const char* element, const char* key) {
    const std::vector<NamedStringMap> elements = ParseCommandString(text);
    const NamedStringMap* e = FindBgOption(elements, element);
    return e ? e->Get(key) : std::string();
}

bool FitsPictureLimit(int64_t width, int64_t height) {
    // The sides are checked before they are multiplied, because a negative one would turn into a
    // huge unsigned number.
    if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
    return uint64_t(width) * uint64_t(height) * 4 <= inputlimit::kPictureBytes;
}

std::string PictureTooLargeText(int64_t width, int64_t height) {
    // Negative sides count as 0 and the size is rounded down: 1000 x 1000 pixels take 4000000
    // bytes, shown as 3MB.
    const uint64_t mib = (uint64_t(std::max<int64_t>(width, 0)) * uint64_t(std::max<int64_t>(height, 0)) * 4) >> 20;
    return QLibFormatString("画像が大きすぎます (%lldx%lld、%lluMB、上限%lluMB)", static_cast<long long>(width),
                            static_cast<long long>(height), static_cast<unsigned long long>(mib),
                            static_cast<unsigned long long>(inputlimit::kPictureBytes >> 20));
}

bool BgReadExact(IQStream* stream, void* buffer, uint32_t count) {
    return count == 0 || stream->Read(buffer, count) == count;
}

bool BgWriteExact(IQStream* stream, const void* buffer, uint32_t count) {
    return count == 0 || stream->Write(buffer, count) == count;
}

HRESULT SaveBgFile(IQBgSaver* saver, const char* path, IQBg* picture, const char* options) {
    if (!saver || !path || !picture) return QLIB_E_FAIL;
    auto file = MakeRef<QLibSafeFileStream>();
    if (!file->Open(path, "wb")) return QLIB_E_FAIL;
    const HRESULT hr = saver->Save(file.Get(), picture, options);
    if (QLibFailed(hr)) {
        file->Close();  // discards the temporary file
        return hr;
    }
    // The saver's own code is passed on, since success may be 0 or 1; only a failed commit
    // replaces it.
    return file->Commit() ? hr : QLIB_E_FAIL;
}

void QLibAddPictureFileFactoryRows() {
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibBMPLoader>(31), QLibEngineRow<QLibJPEGLoader>(32), QLibEngineRow<QLibJPEGSaver>(33),
        QLibEngineRow<QLibPNGLoader>(34), QLibEngineRow<QLibPNGSaver>(35),   QLibEngineRow<QLibJGXSaver>(36),
    };
    QLibAddEngineFactoryRows(rows);
}
