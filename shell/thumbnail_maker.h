// QLibThumbnailMaker: the save thumbnails of the player. It takes the back buffer of
// the registered display's draw target, draws it scaled to half its size (each side
// divided by 2, truncated) into a picture without alpha and writes that as a JPEG.
// QLibInstallThumbnailMaker registers one with the player (the application calls it
// once its display exists).
#pragma once
#include "core/object.h"
#include "scenario/thumbnail.h"

class IQBg;

class QLibThumbnailMaker : public QLibUnknown<IQScThumbnailMaker> {
public:
    // QLIB_S_OK when the picture was written; QLIB_E_NO_OBJECT when there is no display,
    // draw target or back-buffer picture (nothing written); QLIB_E_FAIL when the
    // half-size picture or the writer could not be made (nothing written) or the write
    // failed (out may then hold part of a picture: callers write into a stream aside).
    HRESULT WriteThumbnail(IQStream* out, const char* options) override;

    // The same for a given back buffer (null: QLIB_E_NO_OBJECT).
    static HRESULT WritePicture(IQBg* backBuffer, IQStream* out, const char* options);
};

// Reads a save record's thumbnail (a JPEG) back into a new picture; the player's
// decoder for the thumbnails of the save and load screens.
bool QLibDecodeSaveThumbnail(IQStream* jpeg, IQBg** out);

// Registers a QLibThumbnailMaker as the player's thumbnail maker and
// QLibDecodeSaveThumbnail as its thumbnail reader.
void QLibInstallThumbnailMaker();
// Takes both back (the application's shutdown).
void QLibRemoveThumbnailMaker();
