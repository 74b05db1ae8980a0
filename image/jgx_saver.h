// QLibJGXSaver: writes a JGX file: a JPEG whose image is a half-size preview of the
// picture (smooth stretch, no alpha, at least 1x1) and whose APP3 segments carry the
// whole picture as a PGX stream in pieces of 65533 bytes.
//
// Options: <jgx quality=N> (default 30; an empty or missing value reads as 0),
// <jpeg quality= baseline= method=> as for the JPEG writer ("jpeg quality" wins).
// A null options text means the JPEG writer's default text. Returns 1 when written,
// 0x80004005 when the options yield no element (nothing written), when the PGX
// stream cannot be made and for a short write.
#pragma once
#include "image/jpeg_saver.h"

class QLibJGXSaver : public QLibJPEGSaver {
public:
    static constexpr GUID CLSID = BgCodecClsid::JGXSaver;

    HRESULT Save(IQStream* stream, IQBg* picture, const char* options) override;
};
