#include "platform/module.h"

#include <dlfcn.h>
#include <glob.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Converts between CP932 and UTF-8; returns false when the text does not convert.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    out.clear();
    bool ascii = std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        out = in;
        return true;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string src = in;
    out.resize(in.size() * 4 + 4);
    char* inp = src.data();
    size_t inLeft = src.size();
    char* outp = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return false;
    out.resize(out.size() - outLeft);
    return true;
}

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// Engine path (CP932, '\' or '/') to a file-system path.
bool ToFsPath(const char* path, std::string& fs) {
    std::string s;
    for (size_t i = 0; path[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c) && path[i + 1]) {
            s += path[i];
            s += path[++i];  // a trail byte may be 0x5c: it is not a separator
        } else {
            s += c == '\\' ? '/' : path[i];
        }
    }
    return !s.empty() && Convert("UTF-8", "CP932", s, fs);
}

// A library path for dlopen: a name without a folder part becomes "./name", so that
// dlopen does not search the system's library folders.
bool ToLibraryPath(const char* path, std::string& fs) {
    if (!path || !ToFsPath(path, fs)) return false;
    if (fs.find('/') == std::string::npos) fs = "./" + fs;
    return true;
}

}  // namespace

ModuleHandle LoadModule(const char* path) {
    std::string fs;
    if (!ToLibraryPath(path, fs)) return nullptr;
    return dlopen(fs.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetModuleSymbol(ModuleHandle module, const char* name) { return module ? dlsym(module, name) : nullptr; }

void FreeModule(ModuleHandle module) {
    if (module) dlclose(module);
}

bool IsModuleLoaded(const char* path) {
    std::string fs;
    if (!ToLibraryPath(path, fs)) return false;
    void* h = dlopen(fs.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return false;
    dlclose(h);  // RTLD_NOLOAD still counts a load
    return true;
}

std::vector<std::string> FindFiles(const char* pattern) {
    std::vector<std::string> found;
    std::string fs;
    if (!pattern || !ToFsPath(pattern, fs)) return found;
    // The engine's wildcards are '*' and '?' only: '[' stands for itself.
    std::string escaped;
    for (char c : fs) {
        if (c == '[' || c == ']') escaped += '\\';
        escaped += c;
    }
    glob_t g{};
    if (glob(escaped.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            std::string engine;
            if (Convert("CP932", "UTF-8", g.gl_pathv[i], engine)) found.push_back(engine);
        }
    }
    globfree(&g);
    return found;
}

}  // namespace platform
