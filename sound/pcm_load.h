// Helpers shared by the two sound kinds: opening a sound file with the extension
// fallbacks, choosing the decoder by the first bytes, and the buffer format of a
// decoder's output.
#pragma once
#include <string>
#include <vector>

#include "platform/audio_device.h"
#include "sound/pcm_interfaces.h"
#include "storage/stream.h"

// The names tried for a sound, in order: the name itself; then with ".wav" and ".ogg"
// exchanged, or (any other or no extension, which is dropped) the base with ".wav" and
// then ".ogg". The extension dot is the last '.' with no '\' or '/' after it.
std::vector<std::string> QLibSoundNameCandidates(const char* name);
// Opens the first candidate that opens through the stream manager; empty when none.
// *opened (when not null) receives the candidate that opened.
ref_ptr<IQStream> QLibOpenSoundStream(const char* name, std::string* opened = nullptr);
// The decoder for a stream: "OggS" at its position selects Ogg Vorbis, anything else
// WAVE; the stream's position is kept.
ref_ptr<IQPcmDecoder> QLibChooseDecoder(IQStream* stream);
// The name of the sound being loaded by name on this thread ("" when none), for messages
// of the decoders about the file; a scope sets it for its lifetime.
const char* QLibLoadingSoundName();
class QLibLoadingSoundScope {
public:
    explicit QLibLoadingSoundScope(const char* name);
    ~QLibLoadingSoundScope();
    QLibLoadingSoundScope(const QLibLoadingSoundScope&) = delete;
    QLibLoadingSoundScope& operator=(const QLibLoadingSoundScope&) = delete;

private:
    std::string m_previous;
};
// A sound that cannot be played (or only in part): one line in the system log, the
// reason and then where the sound is read from, as the stream manager finds it (the
// archive and its entry, or the file on disk; the name alone when it reaches no file).
// Once per reason and name, so that a sound tried again does not fill the log; a
// sound without a name is told every time. name: the engine path, "" when unknown.
void QLibReportRefusedSound(const std::string& name, const std::string& why);
// What a decoder tells of the sound it opened, and whether that sound gives anything to
// hear. A sound read from its start to its end (the end of a read, or the wrap of a
// looping one) that gave no bytes, or nothing but silence, is named once through
// QLibReportRefusedSound, unless the decoder has named the sound already for a reason of
// its own: one line tells the player why a sound was not heard.
class QLibDecodedSoundCheck {
public:
    // A sound opened, read from its start: name is its engine path ("" when unknown).
    void Start(const std::string& name);
    // The byte that is silence in the decoder's output (0 until set).
    void SetSilence(uint8_t silence) { m_silence = silence; }
    // Names the sound for the reason (once per reason and name, see above).
    void Tell(const std::string& why);
    bool Told() const { return m_told; }
    // Bytes the decoder delivered.
    void Delivered(const void* bytes, int32_t count);
    // A seek: to sample 0 the sound is read from its start again; anywhere else what
    // follows is not judged until then.
    void Seeked(uint32_t sample);
    // The end of the data, once a read from the start has reached it.
    void AtEnd();

private:
    enum class State { Watching, NotJudged, Judged };
    std::string m_name;
    State m_state = State::NotJudged;
    uint8_t m_silence = 0;
    bool m_delivered = false;  // some bytes came
    bool m_audible = false;    // some byte other than silence came
    bool m_told = false;
};
// The mixer's layout of a PCM format (no check).
platform::AudioFormat QLibToAudioFormat(const QLibWaveFormat& format);
// The byte that is silence in a format: 0x80 for 8-bit data, else 0.
inline uint8_t QLibSilenceByte(const QLibWaveFormat& format) { return format.bitsPerSample == 8 ? 0x80 : 0; }
