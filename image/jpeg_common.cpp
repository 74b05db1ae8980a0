/*
 * Gives libjpeg an error manager that logs its messages and leaves a fatal error by longjmp, so
 * the caller must have called setjmp on jump before using libjpeg.
 */
#include "image/jpeg_common.h"

#include "core/diagnostics.h"

namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    QLibDebugChannel().Printf("libjpeg: %s", text);
    // The cast relies on pub being the first member of JpegErrorManager.
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void OutputMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    QLibDebugChannel().Printf("libjpeg: %s", text);
}

}  // namespace

jpeg_error_mgr* JpegInitErrorManager(JpegErrorManager* mgr) {
    jpeg_error_mgr* err = jpeg_std_error(&mgr->pub);
    err->error_exit = ErrorExit;
    err->output_message = OutputMessage;
    return err;
}
