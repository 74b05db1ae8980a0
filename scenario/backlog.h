// The backlog and the checkpoints of a scenario player.
//
// The backlog keeps the pages the user has read, newest first, each entry with a copy
// of the checkpoint that was current when it was recorded, so that the user can jump
// back. A checkpoint is the state a save writes: at the start of each new line of
// text the page node, the frames and the local tree are copied into the current
// snapshot with the newest backlog pages and the play time; the thumbnail of the last
// page shown is added separately.
//
// Index i of the pages and index i of the snapshots describe the same entry as long
// as every entry recorded while a checkpoint existed pushed one snapshot; both lists
// are cut by the same limit, oldest first.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "core/ref_ptr.h"
#include "storage/cdb_node.h"
#include "storage/stream.h"

class QLibScenario;

// The state captured at a checkpoint and written by a save.
struct QLibSaveSnapshot {
    ref_ptr<IQCDBNode> page;
    ref_ptr<IQCDBNode> sequence;
    std::deque<ref_ptr<IQCDBNode>> recentPages;  // newest first
    ref_ptr<QLibMemStream> local;
    uint32_t recentPageLimit = 10;  // 0 = no limit
    ref_ptr<QLibMemStream> thumbnail;
    std::string thumbnailOptions = "<jpeg quality=50 baseline=enable method=fast>";
    QLibSaveSnapshot();
};

// Owned by its player, which forwards the backlog and checkpoint operations of
// IQScPlayer here. Calls that the player's own overrides may answer (snapshots,
// the pending load) go back through the player.
class QLibScBacklog {
public:
    explicit QLibScBacklog(QLibScenario& player) : m_player(player) {}
    QLibScBacklog(const QLibScBacklog&) = delete;
    QLibScBacklog& operator=(const QLibScBacklog&) = delete;

    // Backlog.
    HRESULT SetLimits(int32_t limit, int32_t snapshotPages);
    // Sets both limits and keeps the pages: the lists are cut at the next recorded page.
    void ChangeLimits(int32_t limit, int32_t snapshotPages);
    int32_t Limit() const { return m_limit; }
    HRESULT Clear();
    HRESULT AddPage(IQCDBNode* page, bool endsEntry);
    int32_t Count() const { return int32_t(m_pages.size()); }
    IQCDBNode* Page(int32_t index) const;
    HRESULT Show();
    bool CopySnapshot(int32_t index, IQCDBNode* dest);
    bool IsValidSnapshotIndex(int32_t index) const { return uint32_t(index) < m_snapshots.size(); }

    // Checkpoints.
    HRESULT Checkpoint(const char* kind);
    void RenewSaveUid();
    HRESULT MakeThumbnail();
    // A new game: an empty checkpoint, the play time counted from now.
    void StartGame();
    // The play time counts on from seconds (a loaded game).
    void SetPlayTimeBase(uint32_t seconds) { m_playTimeBase = seconds; }
    uint32_t PlayTimeBase() const { return m_playTimeBase; }

    // The current checkpoint, the snapshots of the entries (newest first) and the
    // pages (newest first), for the save records.
    QLibSaveSnapshot& Current() { return m_snapshot; }
    std::deque<QLibSaveSnapshot>& Snapshots() { return m_snapshots; }
    std::deque<ref_ptr<IQCDBNode>>& Pages() { return m_pages; }

private:
    QLibScenario& m_player;
    std::deque<ref_ptr<IQCDBNode>> m_pages;  // newest first
    bool m_mergeNext = false;
    int32_t m_limit = 0;
    QLibSaveSnapshot m_snapshot;
    std::deque<QLibSaveSnapshot> m_snapshots;  // newest first
    // Play time: the seconds of the game when it was started or loaded, and the clock
    // then.
    uint32_t m_playStart = 0;
    uint32_t m_playTimeBase = 0;
};
