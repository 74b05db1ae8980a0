/*
 * Finds, opens and identifies sound files, and decides when the log is told about one that cannot
 * be heard. A name becomes a list of candidates, the first that opens yields the stream, and its
 * first four bytes pick the decoder. While a load by name runs, a per-thread string carries the
 * file's name to code that reports on it. QLibDecodedSoundCheck is fed a decoder's output and its
 * seeks, and passes its verdict to the same once-only report.
 */
#include "sound/pcm_load.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_decoder_ogg.h"
#include "storage/stream_mng.h"

namespace {

// Folds only a, so b must already be lower case: "WAV" matches "wav" but nothing matches "WAV"
// given as b.
bool EqualsNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// Asks the interface manager for the class first; with no manager, a failed creation or an object
// of another interface, T is built directly.
template <class T>
ref_ptr<IQPcmDecoder> MakeDecoder() {
    ref_ptr<IQPcmDecoder> out;
    if (IQInterfaceMng* mng = QLibGetInterfaceMng()) {
        ref_ptr<IUnknown> obj;
        if (QLibSucceeded(mng->CreateInstance(T::CLSID, obj.OutPtr())))
            if (auto* d = dynamic_cast<IQPcmDecoder*>(obj.Get())) out.Reset(d);
    }
    if (!out) out = MakeRef<T>();
    return out;
}

}  // namespace

// Traced: "a.WAV" gives "a.WAV", "a.ogg"; "a.mp3" gives "a.mp3", "a.wav", "a.ogg"; null gives an
// empty list.
std::vector<std::string> QLibSoundNameCandidates(const char* name) {
    std::vector<std::string> out;
    if (!name) return out;
    const std::string full(name);
    out.push_back(full);
    std::string base = full, ext;
    const size_t dot = full.rfind('.');
    // In "v1.2/door" a slash follows the last dot, so the base stays whole and "v1.2/door.wav" is
    // tried.
    if (dot != std::string::npos && full.find_first_of("\\/", dot) == std::string::npos) {
        base = full.substr(0, dot);
        ext = full.substr(dot + 1);
    }
    if (EqualsNoCase(ext, "wav")) {
        out.push_back(base + ".ogg");
    } else if (EqualsNoCase(ext, "ogg")) {
        out.push_back(base + ".wav");
    } else {
        out.push_back(base + ".wav");
        out.push_back(base + ".ogg");
    }
    return out;
}

ref_ptr<IQStream> QLibOpenSoundStream(const char* name, std::string* opened) {
    for (const std::string& n : QLibSoundNameCandidates(name))
        if (ref_ptr<IQStream> s = OpenStream(n.c_str())) {
            if (opened) *opened = n;
            return s;
        }
    return {};
}

void QLibReportRefusedSound(const std::string& name, const std::string& why) {
    if (!name.empty()) {
        static std::mutex lock;
        static std::set<std::pair<std::string, std::string>> told;
        // Guards the set against loads on several threads; it is released before the log is
        // written.
        std::lock_guard<std::mutex> hold(lock);
        if (!told.insert({name, why}).second) return;
    }
    std::string where = name.empty() ? std::string() : StreamSourceLine(name.c_str());
    if (!where.empty() && where[0] == '\n') where.erase(0, 1);
    if (where.empty()) where = name.empty() ? std::string("(名前のないデータ)") : name;
    // Passed as arguments, so a '%' in a file name is not read as a format.
    QLibSystemLog().Printf("%s: %s", why.c_str(), where.c_str());
}

// Resets the silence byte to 0, so SetSilence has to come after Start.
void QLibDecodedSoundCheck::Start(const std::string& name) {
    m_name = name;
    m_silence = 0;
    m_state = State::Watching;
    m_delivered = m_audible = m_told = false;
}

void QLibDecodedSoundCheck::Tell(const std::string& why) {
    m_told = true;
    QLibReportRefusedSound(m_name, why);
}

void QLibDecodedSoundCheck::Delivered(const void* bytes, int32_t count) {
    if (m_state != State::Watching || count <= 0 || m_audible) return;
    m_delivered = true;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // With silence 0x80, a block of 0x80 bytes stays inaudible and a single 0x81 settles it; later
    // blocks are then not scanned.
    m_audible = std::find_if(p, p + count, [this](uint8_t b) { return b != m_silence; }) != p + count;
}

void QLibDecodedSoundCheck::Seeked(uint32_t sample) {
    // A judged sound stays judged until Start, so a loop going back to sample 0 is not judged
    // again.
    if (m_state == State::Judged) return;
    if (sample != 0) {
        m_state = State::NotJudged;
        return;
    }
    m_state = State::Watching;
    m_delivered = m_audible = false;
}

void QLibDecodedSoundCheck::AtEnd() {
    if (m_state != State::Watching) return;
    m_state = State::Judged;
    if (m_audible || m_told) return;
    Tell(m_delivered ? "音声が最初から最後まで無音です" : "音声のデータがありません");
}

ref_ptr<IQPcmDecoder> QLibChooseDecoder(IQStream* stream) {
    char magic[4] = {};
    bool ogg = false;
    if (stream) {
        const uint32_t at = stream->Tell();
        ogg = stream->Read(magic, 4) == 4 && std::memcmp(magic, "OggS", 4) == 0;
        // The decoder's Open must find the header it was chosen by, so the four bytes are given
        // back.
        stream->Seek(at);
    }
    return ogg ? MakeDecoder<QLibPcmDecorderOgg>() : MakeDecoder<QLibPcmDecorder>();
}

namespace {
thread_local std::string t_loadingName;
}  // namespace

// The pointer holds only until a scope starts or ends on this thread.
const char* QLibLoadingSoundName() { return t_loadingName.c_str(); }

// Keeps the outer name, so nested loads restore it when the inner one ends.
QLibLoadingSoundScope::QLibLoadingSoundScope(const char* name) : m_previous(t_loadingName) {
    t_loadingName = name ? name : "";
}
QLibLoadingSoundScope::~QLibLoadingSoundScope() { t_loadingName = m_previous; }

platform::AudioFormat QLibToAudioFormat(const QLibWaveFormat& f) {
    platform::AudioFormat a;
    a.channels = f.channels;
    a.rate = f.samplesPerSec;
    a.bits = f.bitsPerSample;
    return a;
}
