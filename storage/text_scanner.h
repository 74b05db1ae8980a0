// QLibTextScanner: a cursor over NUL-terminated CP932 (Shift-JIS) text, the building
// block of the engine's small text parsers. It works on characters: a lead byte
// (0x81-0x9F, 0xE0-0xFC) and the byte after it are one character whose code is
// (lead << 8) | trail. Blanks are space and tab, line ends LF and CR; case folding
// maps a-z onto A-Z only.
//
// Scanning loops (Find, ReadUntil, SkipNewLine) go on to the end of the text;
// matching, blank skipping and number reading stop at any NUL byte.
//
// A copy the scanner makes of its text (SetText with copy, SetStream) is shared by
// the scanner's copies and freed when the last of them lets go; a text given
// without copy must outlive every scanner over it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"
#include "storage/stream.h"

class QLibTextScanner {
public:
    QLibTextScanner() = default;
    QLibTextScanner(const char* text, bool copy) { SetText(text, copy); }
    virtual ~QLibTextScanner() = default;
    QLibTextScanner(const QLibTextScanner&) = default;
    QLibTextScanner& operator=(const QLibTextScanner&) = default;

    // Points at text (a null text leaves the scanner empty), or at a copy of it.
    HRESULT SetText(const char* text, bool copy);
    // Reads the stream from its position to its end into a copy of its own.
    HRESULT SetStream(IQStream* stream);
    // Lets go of the text; the scanner is empty afterwards.
    void Release();
    HRESULT SetLineMode(bool lineMode) {
        m_lineMode = lineMode;
        return QLIB_S_OK;
    }
    bool GetLineMode() const { return m_lineMode; }

    bool IsEnd() const { return m_cursor == m_end; }
    // Code of the character at the cursor; 0 at the end.
    uint16_t PeekChar() const;
    // The character at the cursor as one or two bytes; "" at the end.
    std::string GetChar() const;
    // Steps over one character, never past the end; true when it was a two-byte one.
    bool Next();
    // Steps back over one character (never before the start).
    void Prev();
    // Skips blanks, and line ends unless in line mode. Fails when it stops at a NUL.
    HRESULT SkipSpace();
    // Skips CR and LF; true when at least one was skipped.
    bool SkipNewLine();
    // Compares keyword with the text at the cursor (single-byte letters without
    // regard to case unless exact); on a match the cursor moves past it.
    bool Match(const char* keyword, bool exact);
    // Moves the cursor to the next place where keyword matches; fails (cursor kept)
    // when there is none.
    HRESULT Find(const char* keyword, bool exact);
    // out = the text from the cursor up to the next match of keyword, the cursor then
    // standing on the keyword. Fails (cursor kept) at the end or without a match.
    HRESULT ReadUntil(const char* keyword, std::string& out, bool exact);
    std::string GetUntil(const char* keyword, bool exact);
    // Skips space, then reads an optionally signed decimal number (32-bit, wrapping).
    HRESULT ReadInt(int32_t* value);

    QLibTextScanner Begin() const;
    QLibTextScanner End() const;
    // Returns the scanner as it was, then steps over one character.
    QLibTextScanner operator++(int);

    const char* GetPtr() const { return m_cursor; }
    const char* GetStart() const { return m_start; }
    const char* GetEndPtr() const { return m_end; }
    // Puts the cursor at ptr, clamped to the text.
    void SetPtr(const char* ptr);

    // The character rules on a bare pointer (shared with the rest of the engine).
    static uint16_t CharCodeAt(const char* p);
    static const char* NextCharPtr(const char* p);
    static HRESULT SkipBlanks(const char*& p, bool lineMode);
    static HRESULT SkipBlanksAndCommas(const char*& p, bool lineMode);

private:
    // Whether keyword matches at p; after receives the end of the matched text.
    static bool MatchAt(const char* p, const char* keyword, bool exact, const char** after);
    // One step of the scanning loops: the lead-byte rule, clamped to the end.
    const char* StepFrom(const char* p) const;

    const char* m_cursor = nullptr;
    const char* m_start = nullptr;
    const char* m_end = nullptr;
    bool m_lineMode = false;
    std::shared_ptr<char[]> m_own;
};
