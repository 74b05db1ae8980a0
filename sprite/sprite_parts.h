// QLibSpriteParts: a sprite carrying a set of state names ("on", "off", "focus",
// "disable", ...) given as "|"-separated CP932 text. Classes built on it read the set
// to choose what they show. Names are kept in byte order without duplicates; empty
// names are ignored; the second byte of a double-byte character is never a separator.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "sprite/sprite.h"

class QLibSpriteParts : public QLibSprite {
public:
    QLibSpriteParts();
    ~QLibSpriteParts() override;

    // Empties the set, then adds every name of pattern. Returns 0.
    virtual HRESULT SetParts(const char* pattern);
    virtual HRESULT AddParts(const char* pattern);
    virtual HRESULT RemoveParts(const char* pattern);
    // The name at index in byte order, or null.
    virtual const char* GetPart(int32_t index);
    virtual bool HasPart(const char* name);
    virtual int32_t GetPartCount();
    virtual bool OnPartsChanged() { return false; }

private:
    template <class F>
    static void ForEachName(const char* pattern, F&& apply);
    std::set<std::string> m_parts;
};
