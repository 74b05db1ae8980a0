// Runs a program of scanner operations, taken from the first bytes of the input, over
// the rest of the input as text. The scanner must stay inside its text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/text_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const size_t programLength = data[0] % 32;
    if (size < 1 + programLength) return 0;
    const uint8_t* program = data + 1;
    std::string text(reinterpret_cast<const char*>(data + 1 + programLength), size - 1 - programLength);
    QLibTextScanner s(text.c_str(), true);  // stops at the first NUL, as callers give text
    const char* keywords[] = {",", "ABC", "\x82\xA0", "\\", "", "<", ">", "\x95"};
    std::string out;
    int32_t value = 0;
    for (size_t step = 0; step < 4 * programLength + 8; ++step) {
        const uint8_t op = programLength ? program[step % programLength] : static_cast<uint8_t>(step);
        const char* kw = keywords[(op >> 4) % 8];
        const bool exact = op & 0x80;
        switch (op % 12) {
            case 0: s.Next(); break;
            case 1: s.Prev(); break;
            case 2: s.SkipSpace(); break;
            case 3: s.SkipNewLine(); break;
            case 4: s.Match(kw, exact); break;
            case 5: s.Find(kw, exact); break;
            case 6: s.ReadUntil(kw, out, exact); break;
            case 7: s.ReadInt(&value); break;
            case 8:
                (void)s.GetChar();
                (void)s.PeekChar();
                break;
            case 9: s.SetLineMode(exact); break;
            case 10: {
                QLibTextScanner copy = s++;
                (void)copy.PeekChar();
            } break;
            case 11: {
                const char* p = s.GetPtr();
                QLibTextScanner::SkipBlanksAndCommas(p, exact);
                s.SetPtr(p);
            } break;
        }
        if (s.GetPtr() < s.GetStart() || s.GetPtr() > s.GetEndPtr()) std::abort();
    }
    return 0;
}
