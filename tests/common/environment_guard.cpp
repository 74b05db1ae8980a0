// Linked into every test program: a test that changes the environment (HOME, TZ, the XDG
// folders...) first waits for the threads of the code under test that read it, as the
// font warm-up does within fontconfig. The program itself never changes its environment
// once threads run; a test that did so beside such a thread could crash it at random.
// The program's own calls of these functions come here as well.
#include <dlfcn.h>
#include <stdlib.h>

#include "platform/glyphs.h"

namespace {

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) noexcept {
    static const auto real = Real<int (*)(const char*, const char*, int)>("setenv");
    platform::WaitForGlyphWarmUp();
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) noexcept {
    static const auto real = Real<int (*)(const char*)>("unsetenv");
    platform::WaitForGlyphWarmUp();
    return real(name);
}

extern "C" int putenv(char* assignment) noexcept {
    static const auto real = Real<int (*)(char*)>("putenv");
    platform::WaitForGlyphWarmUp();
    return real(assignment);
}
