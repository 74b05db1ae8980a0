// QLibStandMng: the stand-picture manager. A job under the director's stage sprite that
// keeps the character stand pictures ("stands") of the stage: one record per character
// with its slot (0-9 on a page), cloth, face, plane values and its own scenario layer,
// which is a child of the stage sprite. The director drives it page by page:
//
//   ResetMode, SelectMode            how stands change ("stmove", "scene", "history")
//   BeginCompare, CompareStand x10,  whether the stands differ from the records
//   EndCompare
//   SetHidden(false), ClearMarks,    apply the page's stands and queue the others as
//   Set / Mark per slot,             leaving
//   RemoveUnmarked
//   ArrangeStands, FinishMoves       place the stands and move them there
//
// Moves run in Update once per frame: a move waits until the display's scene fade is
// over (not in "history" mode), then walks its points along a cubic B-spline per axis;
// entering stands fade in, leaving stands fade out and are removed at the end.
//
// Page nodes: "plane/stand/%d" with "name", "cloth" (text), "face" (integer) and a
// "plane_info" child ("pos" int[2], "alpha" int, "zoom" int[2]). Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_ptr.h"
#include "stage/sc_layer.h"

class IQCDBNode;
class IQScPlayer;
class QLibSprite;

// Plane values of a "plane_info" node: defaults (0, 0, 255, 4096, 4096); "pos" and "zoom"
// are used only as integer arrays, "alpha" (its low byte) only as an integer. A null node
// gives the defaults; out may be null. Returns 0.
HRESULT ReadPlaneInfo(IQCDBNode* node, PlaneInfo* out);

// The screen width the arrangement's fixed places are made for.
inline constexpr int32_t kStandDesignWidth = 1600;

class QLibStandMng : public QLibJob {
public:
    enum Mode : int32_t { kStMove = 0, kScene = 1, kHistory = 2 };
    // Kinds of a move.
    enum MoveKind : int32_t { kPlainMove = 0, kEntering = 1, kLeaving = 2 };

    struct StandRecord {
        int32_t slot = -1;
        std::string name;
        std::string cloth;
        int32_t face = 0;
        ref_ptr<QLibScLayer> layer;
        bool mark = false;
        PlaneInfo planeInfo;
    };

    struct StandMove {
        int32_t level = 0;  // FinishMoves with a level at least this high completes it
        int32_t kind = kPlainMove;
        QLibTimeCounter clock;    // time within the segment; phase = its first point, -1 waiting
        ref_ptr<IQCDBNode> path;  // "move/num", "move/%d/pos", "move/%d/time"
    };

    explicit QLibStandMng(IQScPlayer* player);
    ~QLibStandMng() override;

    // Drop every record and move (and the entered and leaving lists); Reset also sets
    // the mode back to "stmove".
    void Reset();
    void Clear();
    void ResetMode() { m_mode = kStMove; }
    // "scene", "stmove" or "history" (exact); any other text leaves the mode.
    void SetMode(const char* name);
    // Switches to "scene" when exactly one of the two pages has stands (null: none).
    void SelectMode(IQCDBNode* page, IQCDBNode* previousPage);
    // Creates or updates the record of the stand that node names (its "name") in slot,
    // showing sprite through the stand's layer with a cross fade over time ms.
    void Set(QLibSprite* sprite, int32_t slot, uint32_t time, IQCDBNode* node);
    void SetHidden(bool hidden);

    void BeginCompare();
    // Compares one stand node of a page (null: nothing) with the record of its name.
    void CompareStand(int32_t slot, IQCDBNode* node);
    // Whether the compared stands differ from the records.
    bool EndCompare();

    void ClearMarks();
    void Mark(const char* name);
    // Queues every unmarked stand as leaving (in "scene" mode hidden at once).
    void RemoveUnmarked();
    // The layer of the first record in slot, or null.
    QLibScLayer* GetLayer(int32_t slot);

    // Computes every stand's target place and registers the moves of the page. The places
    // are fixed ones, made for a screen kStandDesignWidth wide, whatever the screen. A
    // stand given a move since the last arrangement keeps that move's place, whether the
    // move still runs or has ended.
    void ArrangeStands();
    // For a game whose screen has another width: the spread and the off-screen places of
    // the arrangement scale by width / kStandDesignWidth (0 or less: the fixed places).
    void SetArrangeWidth(int32_t width);
    // Registers a move for a character ("x,y|x,y|..." and a time per segment in ms),
    // replacing any move it has.
    void AddMove(const char* name, const char* positions, const char* time, int32_t level, int32_t kind);
    // Completes at once every move whose level is at most maxLevel.
    void FinishMoves(int32_t maxLevel);
    // Whether a move of a stand on the stage is registered.
    bool HasMoves();
    void Update() override;

    virtual void OnMoveStart(const char* name);
    // Clears the wait level.
    virtual void OnMoveEnd(const char* name, bool finishedEarly);

    int32_t GetMode() const { return m_mode; }
    int32_t GetWaitLevel() const { return m_waitLevel; }
    void SetWaitLevel(int32_t level) { m_waitLevel = level; }
    const std::vector<StandRecord>& GetRecords() const { return m_records; }
    const std::vector<std::string>& GetEntered() const { return m_entered; }
    const std::vector<std::string>& GetLeaving() const { return m_leaving; }
    const std::map<std::string, StandMove>& GetMoves() const { return m_moves; }
    StandRecord* FindRecord(const char* name);

protected:
    // Whether the display's scene fader is fading (moves wait for it).
    virtual bool IsSceneFading();

private:
    void SortRecords();
    void RemoveRecord(const std::string& name);

    std::vector<StandRecord> m_records;
    int32_t m_arrangeWidth = kStandDesignWidth;
    std::vector<std::string> m_entered;
    std::vector<std::string> m_leaving;
    std::map<std::string, StandMove> m_moves;
    // The names given a move since the last ArrangeStands, ended or not.
    std::vector<std::string> m_movedBeforeArrangement;
    int32_t m_waitLevel = 0;
    bool m_changed = false;
    int32_t m_mode = kStMove;
    ref_ptr<IQScPlayer> m_player;
};

// A curve of a stand move over u in 0..1.
class mv_base {
public:
    virtual ~mv_base() = default;
    virtual float Evaluate(float u) const = 0;
};

// One axis of a stand move: a uniform cubic B-spline over control values whose ends
// repeat beyond the first and last value. Evaluate(0) is the first value and
// Evaluate(1) the last; the curve does not pass through the inner values.
class mv_bspline : public mv_base {
public:
    mv_bspline(const float* values, int32_t count, float scale, float offset)
        : m_values(values), m_count(count), m_scale(scale), m_offset(offset) {}
    // scale * S(u) + offset.
    float Evaluate(float u) const override;

private:
    const float* m_values;
    int32_t m_count;
    float m_scale, m_offset;
};
