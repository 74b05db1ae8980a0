/*
 * Keeps the characters standing on the stage, each as a record with a layer, and moves them when
 * the page changes. Set and Mark bring the records in line with a page, RemoveUnmarked notes who
 * has to leave, ArrangeStands gives places and moves, and Update plays the moves and drops a stand
 * once its leaving move is over. The lists of entered and leaving names carry the changes between
 * these calls, so ArrangeStands has to come after the others. m_mode decides whether stands glide
 * (kStMove) or take their places at once.
 */
#include "stage/stand_mng.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "scenario/scenario_player.h"
#include "shell/scene_fader.h"
#include "sprite/sprite.h"
#include "stage/transition.h"
#include "storage/cdb_access.h"
#include "storage/cdb_node.h"

namespace {

// Place of a stand that enters or leaves off screen; its side is chosen later.
constexpr int32_t kOffScreen = -1999;
// The arrangement's spread (-400 to 400) and off-screen places (-900, 900), fixed places
// made for a screen 1600 wide; SetArrangeWidth scales them for a game on another screen.
constexpr int32_t kSpread = 800, kSpreadLeft = 400, kOffScreenX = 900;
constexpr uint32_t kMoveTime = 700, kHistoryMoveTime = 300;

// The type is checked before the cast; a missing item and an item of another type both give null.
IQCDBDataLongArray* FindLongArray(IQCDBNode* node, const char* path) {
    IQCDBData* item = node ? node->GetData(path) : nullptr;
    return item && item->GetType() == QLIB_CDB_LONG_ARRAY ? static_cast<IQCDBDataLongArray*>(item) : nullptr;
}

// Decimal integer like atoi: leading blanks, one sign, digits; clamped to +-limit, so
// that positions and times stay exact in single precision and their products fit.
constexpr long long kCoordLimit = 1 << 24;
int32_t ReadInt(std::string_view text, long long limit = kCoordLimit) {
    // strtoll needs a terminated string, which a piece of a longer text is not. Text without
    // digits gives 0.
    std::string s(text);
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    return int32_t(std::clamp<long long>(v, -limit, limit));
}

// Counts the occupied stand slots of a page (a node with a non-empty "name").
int32_t CountStands(IQCDBNode* page) {
    if (!page) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < 10; ++i) {
        IQCDBNode* stand = page->FindNode(QLibFormatString("plane/stand/%d", i).c_str());
        if (!stand) continue;
        IQCDBDataString* name = GetCDBString(stand, "name");
        if (name && name->Get()[0] != '\0') ++n;
    }
    return n;
}

bool Holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Point i of a move path ((0, 0) when it has none).
void ReadPoint(IQCDBNode* path, int32_t i, int32_t* x, int32_t* y) {
    IQCDBDataLongArray* pos = FindLongArray(path, QLibFormatString("move/%d/pos", i).c_str());
    *x = pos && pos->GetCount() > 0 ? pos->Get(0) : 0;
    *y = pos && pos->GetCount() > 1 ? pos->Get(1) : 0;
}

int32_t ReadSegmentTime(IQCDBNode* path, int32_t i) {
    IQCDBDataLong* time = GetCDBLong(path, QLibFormatString("move/%d/time", i).c_str());
    return time ? time->Get() : 0;
}

int32_t ReadCount(IQCDBNode* path) {
    IQCDBDataLong* num = GetCDBLong(path, "move/num");
    return num ? num->Get() : 0;
}

// Offset along one axis of a multi-point move at elapsed of total ms.
float AxisOffset(std::vector<float>& values, float low, float high, int64_t elapsed, int64_t total) {
    const float range = high - low;
    // All points share this coordinate; dividing by the range would fail.
    if (range == 0.0f) return 0.0f;
    if (elapsed >= total) return range;
    if (elapsed < 0) return 0.0f;
    // Rewrites the caller's values as fractions of the range. Points 100 and -300 have low -300
    // and range 400 and become 1 and 0, so the result is an offset to be added to low.
    for (float& v : values) v = (v - low) / range;
    const float top = *std::max_element(values.begin(), values.end());
    const float bottom = *std::min_element(values.begin(), values.end());
    mv_bspline curve(values.data(), int32_t(values.size()), top, bottom);
    return range * curve.Evaluate(float(elapsed) / float(total));
}

}  // namespace

HRESULT ReadPlaneInfo(IQCDBNode* node, PlaneInfo* out) {
    // A null node gives the default values, and so does each entry the node lacks.
    PlaneInfo info;
    if (node) {
        // Elements are read without growing a short array (0 for a missing one).
        auto at = [](IQCDBDataLongArray* a, int32_t i) { return i < a->GetCount() ? a->Get(i) : 0; };
        if (IQCDBDataLongArray* pos = FindLongArray(node, "pos")) {
            info.x = at(pos, 0);
            info.y = at(pos, 1);
        }
        if (IQCDBDataLong* alpha = GetCDBLong(node, "alpha")) info.alpha = alpha->Get() & 0xff;
        if (IQCDBDataLongArray* zoom = FindLongArray(node, "zoom")) {
            info.zoomX = at(zoom, 0);
            info.zoomY = at(zoom, 1);
        }
    }
    if (out) *out = info;
    return QLIB_S_OK;
}

// ---- records, modes and the page comparison ----

QLibStandMng::QLibStandMng(IQScPlayer* player) : m_player(player) {}

QLibStandMng::~QLibStandMng() {
    m_records.clear();
    m_moves.clear();
}

void QLibStandMng::Reset() {
    Clear();
    m_mode = kStMove;
}

// The lists go too: a name left in "leaving" would make a later stand of that name
// leave the stage as soon as it was arranged.
void QLibStandMng::Clear() {
    // The layers are closed while the records still hold the pointers to them.
    for (StandRecord& r : m_records)
        if (r.layer) r.layer->Close();
    m_records.clear();
    m_moves.clear();
    m_movedBeforeArrangement.clear();
    m_entered.clear();
    m_leaving.clear();
}

void QLibStandMng::SetMode(const char* name) {
    if (!name) return;
    if (std::strcmp(name, "scene") == 0)
        m_mode = kScene;
    else if (std::strcmp(name, "stmove") == 0)
        m_mode = kStMove;
    else if (std::strcmp(name, "history") == 0)
        m_mode = kHistory;
}

void QLibStandMng::SelectMode(IQCDBNode* page, IQCDBNode* previousPage) {
    // Only a change between an empty and an occupied stage counts: from no stands to two selects
    // kScene, from two to three leaves the mode alone.
    if ((CountStands(page) == 0) != (CountStands(previousPage) == 0)) m_mode = kScene;
}

// The pointer goes into m_records and is no longer valid after records are added, sorted or
// erased. Names are compared, not slots.
QLibStandMng::StandRecord* QLibStandMng::FindRecord(const char* name) {
    for (StandRecord& r : m_records)
        if (r.name == name) return &r;
    return nullptr;
}

// ArrangeStands hands out places from left to right in this order; stands with equal slots keep
// their earlier order.
void QLibStandMng::SortRecords() {
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const StandRecord& a, const StandRecord& b) { return a.slot < b.slot; });
}

// Applies one stand of the page. A character already on the stage keeps the layer and gets the new
// sprite and plane values; a new one gets a layer of its own and is listed as entered.
void QLibStandMng::Set(QLibSprite* sprite, int32_t slot, uint32_t time, IQCDBNode* node) {
    if (!node) return;
    const std::string name = ReadOrCreateCDBText(node, "name");
    const std::string cloth = ReadOrCreateCDBText(node, "cloth");
    const int32_t face = ReadOrCreateCDBLong(node, "face");
    ReadOrCreateCDBLong(node, "manpu");
    QLibTrace("STAND::SET() %s, %s, %d", name.c_str(), cloth.c_str(), int(face));
    StandRecord* record = FindRecord(name.c_str());
    if (record && record->slot != -1) {
        if (record->slot != slot) {
            record->slot = slot;
            record->layer->SetSprite(sprite, time);
            SortRecords();
            // Sorting has moved the records, so the old pointer may now point at another
            // character.
            record = FindRecord(name.c_str());
        }
        if (record->cloth != cloth || record->face != face) {
            record->cloth = cloth;
            record->face = face;
        }
        record->layer->SetSprite(sprite, time);
        ReadPlaneInfo(node->GetNode("plane_info"), &record->planeInfo);
        record->layer->SetPlaneInfo(&record->planeInfo);
        return;
    }
    if (name.empty()) return;
    StandRecord fresh;
    fresh.slot = slot;
    fresh.name = name;
    fresh.cloth = cloth;
    fresh.face = face;
    fresh.layer.Reset(new QLibScLayer);
    fresh.layer->SetSprite(sprite, time);
    if (QLibJob* stage = GetParent()) stage->AddChild(fresh.layer.Get(), 0);
    ReadPlaneInfo(node->GetNode("plane_info"), &fresh.planeInfo);
    fresh.layer->SetPlaneInfo(&fresh.planeInfo);
    // Taken before fresh is moved into the list, which empties its layer pointer.
    QLibScLayer* layer = fresh.layer.Get();
    m_records.push_back(std::move(fresh));
    SortRecords();
    m_entered.push_back(name);
    // Outside kScene a new stand stays hidden until Update first places it, so it is not seen at a
    // wrong position before its move begins.
    layer->SetVisible(false);
    if (m_mode == kScene) layer->SetVisible(true);
}

// This does not last for a stand with a started move: Update makes it visible again on each frame
// it moves.
void QLibStandMng::SetHidden(bool hidden) {
    for (StandRecord& r : m_records) r.layer->SetVisible(!hidden);
}

// Starts a comparison: CompareStand follows for each stand of the page, then EndCompare gives the
// answer. Nothing on the stage changes, but the marks are used up, so ClearMarks must come before
// Mark is used.
void QLibStandMng::BeginCompare() {
    m_changed = false;
    for (StandRecord& r : m_records) r.mark = false;
}

void QLibStandMng::CompareStand(int32_t, IQCDBNode* node) {
    if (!node) return;
    const std::string name = ReadOrCreateCDBText(node, "name");
    const std::string cloth = ReadOrCreateCDBText(node, "cloth");
    const int32_t face = ReadOrCreateCDBLong(node, "face");
    PlaneInfo info;
    ReadPlaneInfo(node->GetNode("plane_info"), &info);
    StandRecord* record = FindRecord(name.c_str());
    // A character who is not on the stage counts as a change only in history mode; in the other
    // modes only differences in known stands are noted here.
    if (!record) {
        if (m_mode == kHistory && !name.empty()) m_changed = true;
        return;
    }
    record->mark = true;
    if (record->cloth != cloth || record->face != face || record->planeInfo != info) m_changed = true;
}

bool QLibStandMng::EndCompare() {
    // An unmarked record is a stand the page no longer has. Like a new one, it counts only in
    // history mode.
    if (m_mode == kHistory)
        for (const StandRecord& r : m_records)
            if (!r.mark) m_changed = true;
    if (m_mode == kScene) m_changed = true;
    return m_changed;
}

void QLibStandMng::ClearMarks() {
    for (StandRecord& r : m_records) r.mark = false;
}

void QLibStandMng::Mark(const char* name) {
    StandRecord* r = FindRecord(name ? name : "");
    if (!r) return;
    r->mark = true;
    // A stand back on the page while it is still leaving stays: it leaves the leaving
    // list, and its fade-out move goes so that the arrangement moves it to its place
    // (any other move, such as an effect line's, keeps running).
    auto leaving = std::find(m_leaving.begin(), m_leaving.end(), r->name);
    if (leaving == m_leaving.end()) return;
    m_leaving.erase(leaving);
    auto move = m_moves.find(r->name);
    if (move != m_moves.end() && move->second.kind == kLeaving) m_moves.erase(move);
}

// Nothing is erased here. The names go to m_leaving, ArrangeStands gives these stands a leaving
// move, and Update removes the record when that move has ended.
void QLibStandMng::RemoveUnmarked() {
    for (StandRecord& r : m_records) {
        if (r.mark) continue;
        // A name listed twice would be counted twice by ArrangeStands and make too few places for
        // those who remain.
        if (!Holds(m_leaving, r.name)) m_leaving.push_back(r.name);
        if (m_mode == kScene) r.layer->SetVisible(false);
    }
}

QLibScLayer* QLibStandMng::GetLayer(int32_t slot) {
    for (StandRecord& r : m_records)
        if (r.slot == slot) return r.layer.Get();
    return nullptr;
}

// ---- arrangement and moves ----

void QLibStandMng::SetArrangeWidth(int32_t width) { m_arrangeWidth = width > 0 ? width : kStandDesignWidth; }

void QLibStandMng::ArrangeStands() {
    // A move for a character who is not on the stage would never run and would keep
    // a page waiting for stand moves: it goes now that the page's stands are applied.
    for (auto it = m_moves.begin(); it != m_moves.end();)
        it = FindRecord(it->first.c_str()) ? std::next(it) : m_moves.erase(it);

    // The records still include the leaving stands: remaining counts those who will be there
    // afterwards, staying those who were there before this page.
    const int32_t R = int32_t(m_records.size()), E = int32_t(m_entered.size()), L = int32_t(m_leaving.size());
    const int32_t remaining = R - L, staying = R - E;
    const int32_t width = m_arrangeWidth;
    // At a width of 800 the spread becomes 400, the left shift 200 and the off-screen place 450.
    const int32_t spread = kSpread * width / kStandDesignWidth, spreadLeft = kSpreadLeft * width / kStandDesignWidth;
    const int32_t offScreenX = kOffScreenX * width / kStandDesignWidth;
    int32_t index = 0;
    for (StandRecord& r : m_records) {
        // A stand given a move of its own since the last arrangement (an effect line of
        // the page) goes where that move takes it, even when the frames before this
        // arrangement were slow enough for the move to have ended already.
        const bool hasMove = m_moves.count(r.name) != 0 || Holds(m_movedBeforeArrangement, r.name);
        int32_t kind = kPlainMove;
        int32_t startX, startY, endX, endY;
        if (Holds(m_entered, r.name)) {
            // A character who will be alone on the stage fades in at the centre instead of coming
            // from a side.
            if (E == 1 && remaining == 1) {
                startX = startY = 0;
                kind = kEntering;
            } else {
                startX = startY = kOffScreen;
            }
        } else {
            const float* pos = r.layer->GetPosition();
            startX = int32_t(pos[0]);
            startY = int32_t(pos[1]);
        }
        if (Holds(m_leaving, r.name)) {
            // Likewise the only stand that was there before fades out at the centre.
            if (staying == 1 && L == 1) {
                endX = endY = 0;
                kind = kLeaving;
            } else {
                endX = endY = kOffScreen;
            }
        } else {
            endY = 0;
            // Three stands get -400, 0 and 400 at the design width. Four get steps of 266, rounded
            // down: -400, -134, 132 and 398. A single one goes to the centre, which also avoids
            // dividing by zero.
            endX = remaining == 1 ? 0 : (spread / (remaining - 1)) * index - spreadLeft;
            // Leaving stands do not use up a place, so they leave no gap in the new row.
            ++index;
        }
        // The side is known only now: a stand bound for the left half comes from the left, any
        // other, the centre included, from the right.
        if (startX == kOffScreen && startY == kOffScreen) {
            kind = kEntering;
            startX = endX < 0 ? -offScreenX : offScreenX;
            startY = 0;
        }
        // A leaving stand goes out on the side where it stands.
        if (endX == kOffScreen && endY == kOffScreen) {
            kind = kLeaving;
            endX = startX < 0 ? -offScreenX : offScreenX;
            endY = 0;
        }
        if (!hasMove) {
            std::string positions;
            if (m_mode == kScene || m_mode == kHistory) {
                // One point is enough here, as the stand is put in place at once. The move is
                // still added so that Update removes a leaving stand through the usual path.
                positions = QLibFormatString("%d,%d", endX, endY);
                r.layer->SetPosition(endX, endY, 0);
                r.layer->SetAlpha(kind == kLeaving ? 0 : 255);
            } else {
                // Start and end in the format AddMove reads, such as "-900,0|-400,0".
                positions = QLibFormatString("%d,%d|%d,%d", startX, startY, endX, endY);
            }
            const std::string time = QLibFormatString("%u", m_mode == kHistory ? kHistoryMoveTime : kMoveTime);
            AddMove(r.name.c_str(), positions.c_str(), time.c_str(), 1, kind);
        }
        if (startX != endX || startY != endY) OnMoveStart(r.name.c_str());
    }
    m_entered.clear();
    // AddMove has just listed the moves made above; without clearing them the next arrangement
    // would take them for moves of the stands' own and skip those stands.
    m_movedBeforeArrangement.clear();
}

// Turns a text of points, "x,y|x,y|...", into a node tree that Update reads back. A new move
// replaces the character's running one, and the same time applies to each segment. The character
// need not be on the stage yet.
void QLibStandMng::AddMove(const char* name, const char* positions, const char* time, int32_t level, int32_t kind) {
    const std::string key = name ? name : "";
    if (!Holds(m_movedBeforeArrangement, key)) m_movedBeforeArrangement.push_back(key);
    m_moves.erase(key);
    StandMove& move = m_moves[key];
    move.path = CreateCDBNode();
    move.level = level;
    move.kind = kind;
    const int32_t ms = ReadInt(time ? time : "");
    std::string_view text = positions ? positions : "";
    int32_t count = 0;
    while (true) {
        const size_t bar = text.find('|');
        const std::string_view token = text.substr(0, bar);
        const size_t comma = token.find(',');
        // A piece without a comma is counted but not stored, and ReadPoint gives (0, 0) for it. An
        // empty text thus makes a one-point move to (0, 0).
        if (comma != std::string_view::npos && move.path) {
            IQCDBNode* point = move.path->GetNode(QLibFormatString("move/%d", count).c_str());
            IQCDBDataLongArray* pos = point->CreateLongArray("pos");
            pos->Set(ReadInt(token.substr(0, comma)), 0);
            pos->Set(ReadInt(token.substr(comma + 1)), 1);
            point->CreateLong("time")->Set(ms);
        }
        ++count;
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    if (move.path) move.path->CreateLong("move/num")->Set(count);
    // Phase -1 means waiting: Update starts the first segment when no scene fade is running.
    move.clock.Start(0, -1);
}

// Jumps moves of this level or lower to their last point, but leaves erasing them, and removing
// leaving stands, to the next Update.
void QLibStandMng::FinishMoves(int32_t maxLevel) {
    for (auto& [name, move] : m_moves) {
        if (move.level > maxLevel) continue;
        const int32_t num = ReadCount(move.path.Get());
        if (StandRecord* r = FindRecord(name.c_str())) {
            int32_t x, y;
            ReadPoint(move.path.Get(), num - 1, &x, &y);
            r->layer->SetPosition(x, y, 0);
            r->layer->SetVisible(true);
            r->layer->SetAlpha(255);
        }
        // A phase beyond the last point makes Update treat the move as ended: with two points the
        // last index is 1 and the phase becomes 2.
        move.clock.SetPhase(num);
    }
}

// Moves of characters without a record do not count, since Update never advances them.
bool QLibStandMng::HasMoves() {
    for (const auto& [name, move] : m_moves)
        if (FindRecord(name.c_str())) return true;
    return false;
}

bool QLibStandMng::IsSceneFading() {
    IQSceneFader* fader = GetStageSceneFader();
    return fader && fader->IsFading();
}

void QLibStandMng::Update() {
    // Names are collected because erasing from m_moves inside the loop would break the iteration.
    std::vector<std::string> finished;
    for (auto& [name, move] : m_moves) {
        StandRecord* record = FindRecord(name.c_str());
        if (!record) continue;
        IQCDBNode* path = move.path.Get();
        const int32_t num = ReadCount(path);
        const int32_t last = num - 1;
        int32_t phase = move.clock.GetPhase();
        const int32_t e = move.clock.GetTime();
        // History mode does not wait for a scene fade: even a move still at phase -1 goes straight
        // to its end.
        if (m_mode == kHistory && phase <= last) phase = last;
        if (phase == -1) {
            // This frame only starts the clock; the stand is first placed by the next Update.
            if (num != 0 && !IsSceneFading()) move.clock.Start(0, 0);
            continue;
        }
        int32_t x = 0, y = 0, alpha = 255;
        if (phase > last) {
            ReadPoint(path, last, &x, &y);
            OnMoveEnd(name.c_str(), true);
            finished.push_back(name);
        } else if (num == 1) {
            // A one-point move is over as soon as it is applied. OnMoveEnd is not called for it.
            ReadPoint(path, 0, &x, &y);
            if (move.kind == kLeaving) alpha = 0;
            finished.push_back(name);
        } else if (m_mode == kHistory) {
            // The history screen shows where a stand ends up: a path ends at once.
            ReadPoint(path, last, &x, &y);
            OnMoveEnd(name.c_str(), false);
            finished.push_back(name);
        } else {
            const int32_t segTime = ReadSegmentTime(path, phase);
            // A path of num points has num - 1 segments of equal time. 64 bits are used because
            // time and point count both come from data.
            const int64_t total = int64_t(segTime) * last;
            std::vector<float> xs(static_cast<size_t>(num)), ys(static_cast<size_t>(num));
            int32_t px, py;
            ReadPoint(path, 0, &px, &py);
            float minX = float(px), maxX = float(px), minY = float(py), maxY = float(py);
            for (int32_t i = 0; i < num; ++i) {
                ReadPoint(path, i, &px, &py);
                xs[size_t(i)] = float(px);
                ys[size_t(i)] = float(py);
                minX = std::min(minX, xs[size_t(i)]);
                maxX = std::max(maxX, xs[size_t(i)]);
                minY = std::min(minY, ys[size_t(i)]);
                maxY = std::max(maxY, ys[size_t(i)]);
            }
            // The curve runs over the whole path, not one segment: with three points, 500 ms each,
            // at phase 1 and 200 ms, elapsed is 700 of 1000.
            const int64_t elapsed = int64_t(segTime) * phase + e;
            x = int32_t(minX + AxisOffset(xs, minX, maxX, elapsed, total));
            y = int32_t(minY + AxisOffset(ys, minY, maxY, elapsed, total));
            if (move.kind != kPlainMove) {
                // A total of 0 is caught by the first test, so there is no division by zero. A
                // leaving stand a quarter of the way has f = 0.75 and alpha 191.
                float f = elapsed >= total ? 1.0f : elapsed < 0 ? 0.0f : float(elapsed) / float(total);
                if (move.kind == kLeaving) f = 1.0f - f;
                alpha = int32_t(f * 255.0f);
            }
            if (e >= segTime) {
                // The next segment starts from time 0. With three points phase 0 leads on to phase
                // 1, and phase 1 ends the move.
                if (phase + 1 < last) {
                    move.clock.Start(0, phase + 1);
                } else {
                    // The last point is set exactly, replacing the value from the curve.
                    ReadPoint(path, phase + 1, &x, &y);
                    OnMoveEnd(name.c_str(), false);
                    finished.push_back(name);
                }
            }
        }
        record->layer->SetPosition(x, y, 0);
        record->layer->SetVisible(true);
        record->layer->SetAlpha(uint8_t(alpha));
    }
    // Only a stand listed as leaving loses its record with its move; the others stay where the
    // move put them.
    for (const std::string& name : finished) {
        m_moves.erase(name);
        auto leaving = std::find(m_leaving.begin(), m_leaving.end(), name);
        if (leaving == m_leaving.end() || !FindRecord(name.c_str())) continue;
        m_leaving.erase(leaving);
        RemoveRecord(name);
    }
}

// Takes the sprite off the layer and closes it before the record goes. This changes m_records, so
// Update calls it only after its loop.
void QLibStandMng::RemoveRecord(const std::string& name) {
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->name != name) continue;
        it->layer->SetSprite(nullptr, 0);
        it->layer->Close();
        m_records.erase(it);
        return;
    }
}

void QLibStandMng::OnMoveStart(const char*) {}

// The end of a longer move clears the wait level, whichever stand it was and whatever the move's
// level.
void QLibStandMng::OnMoveEnd(const char*, bool) { m_waitLevel = 0; }

// Uniform cubic B-spline over the values, for u from 0 to 1. The curve starts at the first value
// and ends at the last but only leans toward those between: for 0, 1, 0 at u = 0.5 the sum is 4/6,
// not 1.
float mv_bspline::Evaluate(float u) const {
    const int32_t n = m_count;
    if (n <= 0) return m_offset;
    // s runs from -1 at u = 0 to n at u = 1. One step outside the values, all the weighted
    // neighbours clamp to the end value, which is why the curve meets its ends.
    const double s = double(n + 1) * double(u) - 1.0;
    const int64_t k = int64_t(std::floor(s));
    double sum = 0.0;
    // Weights are zero from a distance of 2 on, so these five neighbours cover every value that
    // counts.
    for (int64_t i = k - 2; i <= k + 2; ++i) {
        const int64_t j = std::clamp<int64_t>(i, 0, n - 1);
        const double d = std::fabs(s - double(i));
        double w = 0.0;
        if (d < 1.0)
            w = (3.0 * d * d * d - 6.0 * d * d + 4.0) / 6.0;
        else if (d < 2.0)
            w = (d - 2.0) * (d - 2.0) * (d - 2.0) / -6.0;
        if (w != 0.0) sum += double(m_values[j]) * w;
    }
    return float(double(m_scale) * sum + double(m_offset));
}
