/*
 * Converts CP932 text to UTF-8 and writes it to standard error, flushing after each message. The
 * writing functions do not consult the environment switch, which is a separate query.
 */
#include "platform/debug_output.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>

#include "platform/text_encoding.h"

namespace platform {

void DebugOutput(const char* text) { DebugOutput(text, text ? strlen(text) : 0); }

void DebugOutput(const char* text, size_t length) {
    if (!text || length == 0) return;
    static std::mutex* lock = new std::mutex;  // never destroyed: usable to the very end
    // Converted before the lock is taken, so other threads wait only for the write.
    const std::string converted = Cp932ToUtf8(std::string_view(text, length));
    std::lock_guard<std::mutex> guard(*lock);
    fwrite(converted.data(), 1, converted.size(), stderr);
    fflush(stderr);
}

bool DebugOutputRequested() {
    // Read once, at the first call; later changes go unnoticed.
    static const bool requested = [] {
        const char* value = getenv("QLIB_DEBUG_OUTPUT");
        return value && *value && strcmp(value, "0") != 0;
    }();
    return requested;
}

}  // namespace platform
