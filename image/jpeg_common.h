// Shared pieces of the JPEG reader and writers: the error manager that turns
// libjpeg's fatal errors into a jump back to the caller and its warnings into debug
// output.
#pragma once
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Installs the manager on a (de)compression object before it is created.
jpeg_error_mgr* JpegInitErrorManager(JpegErrorManager* mgr);
