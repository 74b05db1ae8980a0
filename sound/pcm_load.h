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
// The mixer's layout of a PCM format (no check).
platform::AudioFormat QLibToAudioFormat(const QLibWaveFormat& format);
// The byte that is silence in a format: 0x80 for 8-bit data, else 0.
inline uint8_t QLibSilenceByte(const QLibWaveFormat& format) { return format.bitsPerSample == 8 ? 0x80 : 0; }
