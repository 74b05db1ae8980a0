// QLibScVoiceMng: the spoken voices of a scenario line. The voice cell names one or more
// files separated by "＠" that sound together; the speaker cell names each file's
// speaker the same way. Each voice is a streamed sound from "voice/", at a volume built
// from the user's voice volume, the line's offset and the speaker's volume; with a
// player's own name, a "#" variant of the file is tried first.
//
// File names come from page text and from saves in the user's folder: a name that
// climbs out of "voice/" (".." or an absolute or drive path) is refused.
//
// Stopped voices are kept until their fade-out has played, but no longer count as
// playing; the next Load or Stop drops those that have ended.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "sound/pcm_interfaces.h"

class IQScPlayer;
class IQCDBNode;

class QLibScVoiceMng : public QLibObject {
public:
    // The player gives the configuration and local trees; the device is the registered
    // one unless SetDevice names another.
    explicit QLibScVoiceMng(IQScPlayer* player);
    // The trees given directly (tools and tests).
    QLibScVoiceMng(IQCDBNode* config, IQCDBNode* local);
    ~QLibScVoiceMng() override;

    void SetDevice(IQPcmDevice* device) { m_device.Reset(device); }
    void Load(const char* voiceCell, const char* speakerCell, int32_t volumeOffset);
    void Play();
    void Stop(int32_t fadeOutMs);
    bool IsPlaying();
    uint32_t GetLength();

    size_t GetVoiceCount() const { return m_voices.size(); }
    IQPcmStream* GetVoice(size_t i) { return i < m_voices.size() ? m_voices[i].Get() : nullptr; }

    // Fields of a cell split at "＠" (Shift-JIS aware).
    static std::vector<std::string> SplitCell(const char* cell);

private:
    IQCDBNode* Config();
    IQCDBNode* Local();
    IQPcmDevice* Device();
    void DropEnded();

    std::vector<ref_ptr<IQPcmStream>> m_voices;
    std::list<ref_ptr<IQPcmStream>> m_fading;
    IQScPlayer* m_player = nullptr;
    IQCDBNode* m_config = nullptr;
    IQCDBNode* m_local = nullptr;
    ref_ptr<IQPcmDevice> m_device;
};
