#include "platform/debug_output.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/text_encoding.h"

namespace platform {

void DebugOutput(const char* text) { DebugOutput(text, text ? strlen(text) : 0); }

void DebugOutput(const char* text, size_t length) {
    if (!text || length == 0) return;
    static std::mutex* lock = new std::mutex;  // never destroyed: usable to the very end
    std::string converted;
    const char* data = text;
    size_t size = length;
    if (isatty(STDERR_FILENO)) {
        converted = Cp932ToUtf8(std::string_view(text, length));
        data = converted.data();
        size = converted.size();
    }
    std::lock_guard<std::mutex> guard(*lock);
    fwrite(data, 1, size, stderr);
    fflush(stderr);
}

}  // namespace platform
