// A module without the entry QLibInterfaceInitProc.
extern "C" int QLibTestModuleWithoutEntry() { return 1; }
