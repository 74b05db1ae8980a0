// The picture side of save thumbnails. The player sits below the picture and display
// libraries and does not draw: the layer that owns the display registers a maker
// (QLibIfSingleton<IQScThumbnailMaker>::Set(IQScThumbnailMaker::IID, maker)) that
// takes the display's back buffer, scales it to half its size (each side divided by
// 2, truncated; no alpha) and writes it as a JPEG.
#pragma once
#include "core/guid.h"
#include "core/object.h"
#include "core/result.h"

class IQStream;

class IQScThumbnailMaker : public IUnknown {
public:
    static constexpr GUID IID = MakeGUID("{3b975f18-1322-4c94-ae13-5dc439983ab4}");
    // Writes the half-size picture of the back buffer as a JPEG with the saver option
    // text into out. S_OK when a picture was written; QLIB_E_NO_OBJECT when there is
    // no back buffer (nothing written); any other failure when the writer could not be
    // made or the write failed.
    virtual HRESULT WriteThumbnail(IQStream* out, const char* options) = 0;
};
