// QLibSeMng: sound effects. An effect is registered once under a number with its file
// and a count of voices: voice 0 is loaded into an in-memory sound, the others are
// copies of it. Each start of an effect gets a handle (never reused until Clear) to stop
// it, query it and change its volume and pan. Looping effects and plays by name use a
// streamed sound. An effect starts at most once between two Update calls.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sound/pcm_interfaces.h"

class IQSeMng : public IUnknown {
public:
    static constexpr GUID IID = IID_IQSeMng;

    virtual HRESULT Attach(IQPcmDevice* device) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT GetDevice(ref_ptr<IQPcmDevice>* out) = 0;
    virtual HRESULT Register(int32_t id, const char* file, int32_t voices) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT PlayByName(const char* file, bool loop, int32_t* handle) = 0;
    virtual HRESULT Play(int32_t id, bool loop, int32_t* handle) = 0;
    virtual HRESULT StopHandle(int32_t handle) = 0;
    virtual bool IsPlayingHandle(int32_t handle) = 0;
    virtual HRESULT StopId(int32_t id) = 0;
    virtual bool IsPlayingId(int32_t id) = 0;
    virtual HRESULT StopAll() = 0;
    virtual HRESULT SetEnabled(bool on) = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT SetVolume2(int32_t volume) = 0;
    virtual bool IsEnabled() = 0;
    virtual int32_t GetVolume() = 0;
    virtual int32_t GetVolume2() = 0;
    virtual HRESULT SetHandleVolume(int32_t handle, int32_t volume) = 0;
    virtual int32_t GetHandleVolume(int32_t handle) = 0;
    virtual HRESULT SetHandlePan(int32_t handle, int32_t pan) = 0;
    virtual int32_t GetHandlePan(int32_t handle) = 0;
};

class QLibSeMng : public QLibUnknown<IQSeMng> {
public:
    static constexpr GUID CLSID = MakeGUID("{193ff264-d198-4e2e-93d1-6b350536e2f9}");

    class PlayingInfo : public QLibObject {
    public:
        ref_ptr<IQPcmBase> sound;
        bool loop = false;
        bool inUse = false;
        uint32_t frameStamp = 0;
        int32_t handle = -1;
        int32_t volume = 0;
        int32_t pan = 0;
    };
    struct EffectInfo {
        std::string file;
        std::vector<ref_ptr<PlayingInfo>> voices;
        bool playedThisFrame = false;
    };

    ~QLibSeMng() override;

    HRESULT Attach(IQPcmDevice* device) override;
    HRESULT Clear() override;
    HRESULT GetDevice(ref_ptr<IQPcmDevice>* out) override;
    HRESULT Register(int32_t id, const char* file, int32_t voices) override;
    HRESULT Update() override;
    HRESULT PlayByName(const char* file, bool loop, int32_t* handle) override;
    HRESULT Play(int32_t id, bool loop, int32_t* handle) override;
    HRESULT StopHandle(int32_t handle) override;
    bool IsPlayingHandle(int32_t handle) override;
    HRESULT StopId(int32_t id) override;
    bool IsPlayingId(int32_t id) override;
    HRESULT StopAll() override;
    HRESULT SetEnabled(bool on) override;
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetVolume2(int32_t volume) override;
    bool IsEnabled() override { return m_enabled; }
    int32_t GetVolume() override { return m_volume; }
    int32_t GetVolume2() override { return m_volume2; }
    HRESULT SetHandleVolume(int32_t handle, int32_t volume) override;
    int32_t GetHandleVolume(int32_t handle) override;
    HRESULT SetHandlePan(int32_t handle, int32_t pan) override;
    int32_t GetHandlePan(int32_t handle) override;

    size_t GetPlayingCount() const { return m_playing.size(); }

private:
    HRESULT StartVoice(const ref_ptr<PlayingInfo>& play, int32_t* handle);
    void StopVoice(const ref_ptr<PlayingInfo>& play);
    PlayingInfo* Find(int32_t handle);

    ref_ptr<IQPcmDevice> m_device;
    std::map<int32_t, EffectInfo> m_effects;
    std::map<uint32_t, ref_ptr<PlayingInfo>> m_playing;
    int32_t m_volume = 0;
    int32_t m_volume2 = 0;
    bool m_enabled = true;
    uint32_t m_frame = 1;
    uint32_t m_nextHandle = 0;
};
