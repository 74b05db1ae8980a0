// QLibScEffect: the base of the effect jobs the director runs for effect lines (sound,
// shake, distortion). A job is made for a continual entry of the page (or, for a shake
// without id, for the effect line itself), told its command and owner once (SetId),
// then set up once per page with its entry, and told to end with a null entry.
//
// The owner is the director seen through QLibScEffectOwner: the jobs reach the player
// (and through it the current page node, looked up afresh every frame) and the stage
// layers by name. Jobs hold the owner by reference; a director that goes away while
// resident jobs still fade out leaves them an owner that answers null.
#pragma once
#include <cstdint>
#include <string>

#include "core/job.h"
#include "core/object.h"
#include "core/ref_ptr.h"

class IQAlphaMap;
class IQCDBNode;
class IQScPlayer;
class QLibSprite;

class QLibScEffectOwner : public IUnknown {
public:
    // The scenario player, or null.
    virtual IQScPlayer* GetEffectPlayer() = 0;
    // A stage layer by name ("bg", "cg", "ov", "st0".."st9"), or null.
    virtual QLibSprite* GetEffectLayer(const char* name) = 0;
};

class QLibScEffect : public QLibJob {
public:
    // Keeps the command text and the owner. Returns 0.
    virtual HRESULT SetId(const char* command, QLibScEffectOwner* owner);
    // With an entry: (re)reads the parameters; with null: ends (fading out where the job
    // has a fade). The page may be null.
    virtual void Setup(IQCDBNode* entry, IQCDBNode* page) = 0;

    const std::string& GetCommand() const { return m_command; }
    QLibScEffectOwner* GetOwner() const { return m_owner.Get(); }

protected:
    // The player's current page node, or null.
    IQCDBNode* GetCurrentPage();
    // The current page's continual entry "effect/continual/<id>", or null (the id is
    // taken as one name, never as a path).
    IQCDBNode* FindEntry(const std::string& id);

private:
    std::string m_command;
    ref_ptr<QLibScEffectOwner> m_owner;
};

// A String item of the entry's "param" node ("" when missing or of another type).
std::string EffectParamText(IQCDBNode* entry, const char* name);
// The same as a number (EffectNumber: an empty or missing value reads 0).
int32_t EffectParamInt(IQCDBNode* entry, const char* name);
// The entry's "sys/lifetime" (0 when missing or of another type).
int32_t EffectLifetime(IQCDBNode* entry);
// The entry's "command" ("" when missing).
std::string EffectCommandOf(IQCDBNode* entry);

// Reads the alpha-map file ("AMAP") at the path through the stream manager; empty when
// the file does not open or does not load. Nothing is reported.
ref_ptr<IQAlphaMap> LoadAlphaMap(const char* path);
