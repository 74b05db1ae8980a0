// HistoryVoiceJob: replays the voice of a backlog page. A page's voice cell may name
// several voices to be played one after another, separated by "|", each with its own
// speaker in the speaker cell (joined the same way when lines were merged into one
// page). The job keeps a queue of them, starts the next one through the director's
// voice manager whenever that has gone quiet, and closes itself when the queue is done.
//
// The director is not counted: the backlog screen clears it (SetDirector(nullptr)) when
// it leaves the job tree. From then on nothing more is started or stopped; a voice that
// plays finishes on its own. Main thread only.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/job.h"

class QLibScDirector;
class QLibScVoiceMng;

// One queued voice: a voice cell piece (it may still hold several files joined by "＠",
// which sound together), its speaker, and the page's volume offset.
struct HistoryVoiceEntry {
    std::string voice;
    std::string speaker;
    int32_t volume = 0;

    bool operator==(const HistoryVoiceEntry&) const = default;
};

class HistoryVoiceJob : public QLibJob {
public:
    explicit HistoryVoiceJob(QLibScDirector* director);
    ~HistoryVoiceJob() override;

    void OnStart() override {}
    void OnEnd() override {}
    void Update() override;

    void SetDirector(QLibScDirector* director) { m_director = director; }
    QLibScDirector* GetDirector() const { return m_director; }
    // The director's voice manager; null once the director is cleared or without one.
    QLibScVoiceMng* GetVoiceMng();
    // Stops every voice at once (no fade), when there is a voice manager.
    void StopVoices();
    // Replaces the queue with the pieces of a voice cell, each with its speaker piece
    // (the last speaker piece goes on for voices beyond the speaker cell's pieces), and
    // stops what plays. The caller attaches the job when it is not attached.
    void QueueVoices(const char* voiceCell, const char* speakerCell, int32_t volume);

    const std::deque<HistoryVoiceEntry>& GetQueue() const { return m_queue; }

    // Pieces of a cell split at every "|" (Shift-JIS aware), empty pieces kept; a cell
    // without "|" (also an empty or null cell) is one piece.
    static std::vector<std::string> SplitPieces(const char* cell);

protected:
    // The voice output. By default the director's voice manager; a replacement (tests)
    // overrides all four and answers HasVoices false once the director is cleared.
    virtual bool HasVoices();
    virtual bool VoicesPlaying();
    virtual void StartVoice(const HistoryVoiceEntry& entry);
    virtual void StopAllVoices();

private:
    std::deque<HistoryVoiceEntry> m_queue;
    QLibScDirector* m_director = nullptr;
};
