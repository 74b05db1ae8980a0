// Engine paths (CP932 bytes, '\' or '/' as separators) as the file system takes them.
#pragma once
#include <string>

// Turns every '\' that is a separator into '/' (the second byte of a double-byte
// character is left alone, e.g. the 0x5C of 0x95 0x5C) and converts the CP932 bytes
// to UTF-8. Bytes that are not valid CP932 are passed through unchanged.
std::string QLibHostPath(const char* enginePath);
