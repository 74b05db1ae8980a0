// A recording sound device: it hands out fake sounds that write every call into one log
// ("s3 PlayFrom 1 44100") and whose playing state the test sets.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "sound/pcm_interfaces.h"

namespace soundtest {

// Stands in for the sound device in tests that check which calls are made, not what is heard. The
// device numbers the sounds it creates from one counter, and the sounds append their calls to the
// device's log under their own ids, so the order across several sounds can be read from one list.
// No sound ends by itself: playing becomes true on a play call and goes back to false only when
// the test writes it.
struct SoundLog {
    std::vector<std::string> lines;
    std::set<std::string> missing;  // names that do not load
    std::set<const void*> alive;    // sounds not destroyed yet
    void Add(const std::string& s) { lines.push_back(s); }
    // A line has to match whole, id included: "Stop" does not find "s3 Stop".
    bool Has(const std::string& s) const {
        for (const auto& l : lines)
            if (l == s) return true;
        return false;
    }
    // Empties the lines only. The names that fail to load and the set of living sounds stay, so a
    // test can clear in the middle of a scenario.
    void Clear() { lines.clear(); }
};

template <class Base>
class FakeSound : public QLibUnknown<Base> {
public:
    FakeSound(SoundLog* log, std::string name) : id(std::move(name)), m_log(log) { m_log->alive.insert(this); }
    // Leaves "s1 ~" in the log, which shows the moment the last reference to the sound was
    // dropped.
    ~FakeSound() override {
        Log("~");
        m_log->alive.erase(this);
    }
    void Log(const std::string& s) { m_log->Add(id + " " + s); }

    HRESULT Play(bool loop) override {
        // to_string turns the bool into 1 or 0, so a looped play reads "Play 1".
        Log("Play " + std::to_string(loop));
        playing = true;
        return QLIB_S_OK;
    }
    // Leaves playing as it is, like a sound that is still fading out after the call. The test sets
    // playing to false to say that the fade has ended.
    HRESULT Stop() override {
        Log("Stop");
        return QLIB_S_OK;
    }
    HRESULT SetVolume(int32_t v) override {
        Log("SetVolume " + std::to_string(v));
        volume = v;
        return QLIB_S_OK;
    }
    HRESULT SetFrequency(uint32_t) override { return QLIB_S_OK; }
    HRESULT SetPan(int32_t p) override {
        Log("SetPan " + std::to_string(p));
        pan = p;
        return QLIB_S_OK;
    }
    int32_t GetVolume() override { return volume; }
    bool IsPlaying() override { return playing; }
    uint32_t GetFrequency() override { return 0; }
    int32_t GetPan() override { return pan; }
    // Fills three fields with fixed marks and leaves the rest as the caller had them, so a test
    // can tell which values were passed on.
    HRESULT GetLevels(PcmLevelInfo* info) override {
        if (!info) return QLIB_S_FALSE;
        info->position = 1234;
        info->channels = 2;
        info->peak10[1] = 77;
        return QLIB_S_OK;
    }
    HRESULT Load(IQStream*, IQPcmDecoder*) override {
        Log("Load");
        return QLIB_S_OK;
    }
    HRESULT LoadByName(const char* name, IQPcmDecoder*) override {
        Log(std::string("LoadByName ") + name);
        // The call is already logged here, so a refused name still shows its attempt, while file
        // keeps its earlier value.
        if (m_log->missing.count(name)) return QLIB_E_FAIL;
        file = name;
        return QLIB_S_OK;
    }

    std::string id;
    std::string file;
    int32_t volume = 0;
    int32_t pan = 0;
    bool playing = false;
    uint32_t length = 0;

protected:
    SoundLog* m_log;
};

class FakeStream : public FakeSound<IQPcmStream> {
public:
    using FakeSound::FakeSound;
    HRESULT Seek(uint32_t s) override {
        Log("Seek " + std::to_string(s));
        return QLIB_S_OK;
    }
    HRESULT PlayFrom(bool loop, int32_t start) override {
        Log("PlayFrom " + std::to_string(loop) + " " + std::to_string(start));
        playing = true;
        return QLIB_S_OK;
    }
    HRESULT StopNow() override { return QLIB_S_OK; }
    HRESULT SetFadeTimes(uint32_t, uint32_t) override { return QLIB_S_OK; }
    HRESULT SetFadeIn(uint32_t ms) override {
        Log("SetFadeIn " + std::to_string(ms));
        return QLIB_S_OK;
    }
    HRESULT SetFadeOut(uint32_t ms) override {
        Log("SetFadeOut " + std::to_string(ms));
        return QLIB_S_OK;
    }
    uint32_t GetLength() override { return length; }
};

class FakeMem : public FakeSound<IQPcmMem> {
public:
    using FakeSound::FakeSound;
    HRESULT Unload() override { return QLIB_S_OK; }
    uint32_t GetSize() override { return 0; }
    HRESULT Duplicate(ref_ptr<IQPcmMem>* out) override;
    // The device's list of memory sounds, set by CreatePcmMem. It must be set before Duplicate,
    // which reads its size and appends to it.
    std::vector<FakeMem*>* all = nullptr;
};

class FakeDevice : public QLibUnknown<IQPcmDevice> {
public:
    HRESULT Init(IQWindow*) override { return QLIB_S_OK; }
    HRESULT Shutdown() override { return QLIB_S_OK; }
    HRESULT SetPrimaryFormat(uint32_t, uint32_t, uint32_t) override { return QLIB_S_OK; }
    HRESULT SetMasterVolume(int32_t) override { return QLIB_S_OK; }
    int32_t GetMasterVolume() override { return 0; }
    HRESULT CreatePcmMem(ref_ptr<IQPcmMem>* out) override {
        // Streams count on the same number: after s1 the first memory sound is m2.
        auto m = MakeRef<FakeMem>(&log, "m" + std::to_string(++made));
        m->all = &mems;
        mems.push_back(m.Get());
        log.Add(m->id + " created");
        *out = m;
        return QLIB_S_OK;
    }
    HRESULT CreatePcmStream(ref_ptr<IQPcmStream>* out) override {
        auto s = MakeRef<FakeStream>(&log, "s" + std::to_string(++made));
        streams.push_back(s.Get());
        log.Add(s->id + " created");
        *out = s;
        return QLIB_S_OK;
    }
    HRESULT CreateSoundBuffer(const QLibSoundBufferDesc&, std::shared_ptr<platform::AudioBuffer>*) override {
        return QLIB_E_FAIL;
    }
    QLibJob* GetJobRoot() override { return nullptr; }
    void Unregister(IQPcmBase*) override {}
    bool IsAvailable() override { return true; }

    // Sounds keep a plain pointer to this log and write to it when destroyed, so they must be gone
    // before the device is.
    SoundLog log;
    int made = 0;
    std::vector<FakeStream*> streams;  // not held: check log.alive before use
    std::vector<FakeMem*> mems;
};

// The copy's number is the list's size before it is added: with m1 alone the copy is "m1d1", and a
// copy of that is "m1d1d2". The log line goes under the source's id, and file, volume and pan are
// not carried over.
inline HRESULT FakeMem::Duplicate(ref_ptr<IQPcmMem>* out) {
    auto m = MakeRef<FakeMem>(m_log, id + "d" + std::to_string(all->size()));
    m->all = all;
    all->push_back(m.Get());
    Log("Duplicate");
    *out = m;
    return QLIB_S_OK;
}

}  // namespace soundtest
