// QLibMusicMng: background music. A table of track numbers to file names; one track
// plays at a time as a streamed sound, the previous ones fade out (at most two are kept
// fading); the sound's volume combines the user's music volume and a second "fade"
// volume that scenario effects ramp.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "sound/pcm_interfaces.h"
#include "storage/stream.h"

class IQMusicMng : public IUnknown {
public:
    static constexpr GUID IID = IID_IQMusicMng;

    virtual HRESULT Attach(IQPcmDevice* device) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT GetDevice(ref_ptr<IQPcmDevice>* out) = 0;
    virtual HRESULT Register(int32_t id, const char* name) = 0;
    virtual HRESULT PlayById(int32_t id, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                             int32_t loopStart) = 0;
    virtual HRESULT PlayStream(IQStream* stream, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                               int32_t loopStart) = 0;
    virtual HRESULT PlayByName(const char* name, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                               int32_t loopStart) = 0;
    virtual HRESULT Stop(int32_t fadeOut) = 0;
    virtual bool IsPlaying() = 0;
    virtual HRESULT SetEnabled(bool on) = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT SetFadeVolume(int32_t volume) = 0;
    virtual bool IsEnabled() = 0;
    virtual int32_t GetVolume() = 0;
    virtual int32_t GetFadeVolume() = 0;
    virtual HRESULT Update() = 0;
    virtual int32_t GetPosition() = 0;
    virtual HRESULT GetLevels(PcmLevelInfo* info) = 0;
    virtual uint32_t GetLength() = 0;
};

class QLibMusicMng : public QLibUnknown<IQMusicMng> {
public:
    static constexpr GUID CLSID = MakeGUID("{713a7c21-fe77-43bf-931f-8514de9d8c54}");

    struct PlayEntry {
        bool active = true;
        bool loop = false;
        int32_t startPosition = 0;
        int32_t loopStart = -1;
        ref_ptr<IQStream> sourceStream;
        std::string fileName;
        ref_ptr<IQPcmStream> sound;
        bool fadingOut = false;  // a fade-out was started
        int32_t fadeOutMs = 0;   // its time: a later stop may shorten it, never stretch it
    };

    ~QLibMusicMng() override;

    HRESULT Attach(IQPcmDevice* device) override;
    HRESULT Clear() override;
    HRESULT GetDevice(ref_ptr<IQPcmDevice>* out) override;
    HRESULT Register(int32_t id, const char* name) override;
    HRESULT PlayById(int32_t id, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start, int32_t loopStart) override;
    HRESULT PlayStream(IQStream* stream, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                       int32_t loopStart) override;
    HRESULT PlayByName(const char* name, bool loop, int32_t fadeIn, int32_t fadeOut, int32_t start,
                       int32_t loopStart) override;
    HRESULT Stop(int32_t fadeOut) override;
    bool IsPlaying() override;
    HRESULT SetEnabled(bool on) override;
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetFadeVolume(int32_t volume) override;
    bool IsEnabled() override { return m_enabled; }
    int32_t GetVolume() override { return m_volume; }
    int32_t GetFadeVolume() override { return m_fadeVolume; }
    HRESULT Update() override;
    int32_t GetPosition() override;
    HRESULT GetLevels(PcmLevelInfo* info) override;
    uint32_t GetLength() override;

    size_t GetEntryCount() const { return m_playing.size(); }
    int32_t CombinedVolume() const { return QLibCombineVolume(m_fadeVolume, m_volume); }

private:
    HRESULT Play(PlayEntry entry, bool current, int32_t fadeIn, int32_t fadeOut);
    HRESULT StartFront(int32_t fadeIn);
    // Fades the front sound out. A fade already running is kept by a new play and by
    // switching music off; an explicit stop (shorten) may cut it to a shorter time.
    void FadeOutFront(int32_t fadeOut, bool shorten = false);
    void StopFront(int32_t fadeOut, bool shorten);

    ref_ptr<IQPcmDevice> m_device;
    std::map<int32_t, std::string> m_tracks;
    std::list<PlayEntry> m_playing;
    int32_t m_volume = 0;
    int32_t m_fadeVolume = 0;
    bool m_enabled = true;
};
