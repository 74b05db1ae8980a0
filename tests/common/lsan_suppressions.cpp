// The leak checker's suppressions for every test program, tool and player of a sanitizer
// build: allocations that system libraries keep until the process ends (fontconfig's
// default configuration, X11 and D-Bus reached through SDL). The runs of the tools and the
// player also pass the same list through tests/data/lsan.supp.
//
// And the thread sanitizer's, in its own build: Xlib lets a display's lock go in its IO
// error handling before it calls an exit handler, and when that handler returns (ours does,
// so that a lost X server ends the player as a termination request does) the call that met
// the lost connection lets the lock go once more as it returns. That is Xlib's own second
// unlock of a lock its thread no longer holds, nothing of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libdbus-1.so\n";
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "mutex:libX11.so\n"; }
#endif
