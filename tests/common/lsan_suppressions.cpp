// The leak checker's suppressions for every test program, tool and player of a sanitizer
// build: allocations that system libraries keep until the process ends (fontconfig's
// default configuration, X11 and D-Bus reached through SDL). The runs of the tools and the
// player also pass the same list through tests/data/lsan.supp.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libdbus-1.so\n";
}
#endif
