/*
 * QueueVoices turns a page's two cells into queue entries, and Update starts them one at a time as
 * the output falls quiet. Both reach the output through the virtual methods, so a replacement
 * output sees the same sequence.
 */
#include "game/history_voice.h"

#include "core/sjis.h"
#include "sound/sc_voice_mng.h"
#include "stage/director.h"

HistoryVoiceJob::HistoryVoiceJob(QLibScDirector* director) : m_director(director) {}

HistoryVoiceJob::~HistoryVoiceJob() {
    // Only the director's own manager is reached from here: a replacement output has
    // already been torn down with the derived part.
    if (QLibScVoiceMng* voices = GetVoiceMng()) voices->Stop(0);
    m_queue.clear();
}

QLibScVoiceMng* HistoryVoiceJob::GetVoiceMng() { return m_director ? m_director->GetVoiceMng() : nullptr; }

bool HistoryVoiceJob::HasVoices() { return GetVoiceMng() != nullptr; }

bool HistoryVoiceJob::VoicesPlaying() {
    QLibScVoiceMng* voices = GetVoiceMng();
    return voices && voices->IsPlaying();
}

void HistoryVoiceJob::StartVoice(const HistoryVoiceEntry& entry) {
    if (QLibScVoiceMng* voices = GetVoiceMng()) {
        voices->Load(entry.voice.c_str(), entry.speaker.c_str(), entry.volume);
        voices->Play();
    }
}

void HistoryVoiceJob::StopAllVoices() {
    if (QLibScVoiceMng* voices = GetVoiceMng()) voices->Stop(0);
}

void HistoryVoiceJob::StopVoices() {
    if (HasVoices()) StopAllVoices();
}

std::vector<std::string> HistoryVoiceJob::SplitPieces(const char* cell) {
    std::vector<std::string> pieces(1);
    for (const char* p = cell ? cell : ""; *p;) {
        if (*p == '|') {
            pieces.emplace_back();
            ++p;
            continue;
        }
        // A Shift-JIS trail byte can equal "|" (0x7C), so a two-byte character is copied whole.
        // The p[1] test keeps a lone lead byte at the end from carrying p past the terminator.
        const size_t n = (sjis::IsLeadByte(*p) && p[1]) ? 2 : 1;
        pieces.back().append(p, n);
        p += n;
    }
    return pieces;
}

void HistoryVoiceJob::QueueVoices(const char* voiceCell, const char* speakerCell, int32_t volume) {
    m_queue.clear();
    StopVoices();
    const std::vector<std::string> voices = SplitPieces(voiceCell);
    // SplitPieces returns at least one piece, so the last-speaker index below cannot underflow.
    // Voices "a|b|c" with speakers "X|Y" pair as a-X, b-Y, c-Y.
    const std::vector<std::string> speakers = SplitPieces(speakerCell);
    for (size_t k = 0; k < voices.size(); ++k)
        m_queue.push_back({voices[k], speakers[k < speakers.size() ? k : speakers.size() - 1], volume});
}

void HistoryVoiceJob::Update() {
    QLibJob::Update();
    if (!m_queue.empty()) {
        // Without a voice manager the queue waits and nothing plays.
        if (!HasVoices() || VoicesPlaying()) return;
        const HistoryVoiceEntry entry = m_queue.front();
        m_queue.pop_front();
        StartVoice(entry);
        // After the last entry has started, control falls through: the job stays open while that
        // voice plays, and closes at once if nothing is playing.
        if (!m_queue.empty()) return;
    }
    if (IsAttached() && !(HasVoices() && VoicesPlaying())) Close();
}
