// The gallery's picture viewer: the event pictures of one thumbnail (up to 20
// variants) full screen. It opens on the first seen variant; a click on the picture
// shows the next seen one (after the last it leaves), a click on a variant button
// shows that variant, and Escape, the right button or the Right arrow key leave at
// once. A strip of variant buttons along the bottom (seven to a row, rows growing
// upwards) fades in while the pointer moves in the bottom third of the screen and
// fades out when it leaves or rests there for more than 1600 ms. Variants not seen
// yet have a grey placeholder button that does nothing.
//
// Every change of picture runs a 700 ms cross fade and then waits until no input is
// newly pressed. A picture narrower than the screen is resampled to fill it. The
// caller prepares the transition before and runs its own after; the viewer ends with
// the scene fader prepared on its last picture. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "sprite/box_sprite.h"
#include "sprite/button.h"
#include "sprite/sprite_bg.h"

class IQCDBNode;

namespace cgview {

constexpr int32_t kSlots = 20;
constexpr int32_t kViewPriority = 200;
constexpr int32_t kStripPriority = 300;
constexpr uint32_t kFadeMs = 700;
// The strip: fade-in and fade-out times, the rest after which it hides, its layout.
constexpr int32_t kStripInMs = 300;
constexpr int32_t kStripOutMs = 600;
constexpr int32_t kRestMs = 1600;
constexpr int32_t kButtonsPerRow = 7;
constexpr int32_t kStripLeft = 32, kStripStepX = 224, kStripStepY = 164;
constexpr int32_t kPlaceholderW = 192, kPlaceholderH = 144;
// The opacity of a variant button without and with the focus.
constexpr uint8_t kButtonDimAlpha = 180;

// A variant button: a push button (acting on release) showing a thumbnail, opaque
// while it has the focus and at 180 otherwise.
class CgBt : public QLibUIButton {
public:
    // The thumbnail is loaded from path (nothing shown when it cannot be).
    explicit CgBt(const std::string& path);
    ~CgBt() override;
    void Update() override;
    QLibSpriteBg* GetPictureSprite() { return m_picture.Get(); }

protected:
    CgBt();
    ref_ptr<QLibSpriteBg> m_picture;
};

// The button of a variant not seen yet: a grey 192 x 144 box at opacity 160, always
// drawn at full opacity.
class CgBtDmy : public CgBt {
public:
    CgBtDmy();
    ~CgBtDmy() override;
    void Update() override;

private:
    ref_ptr<QLibSpriteBox> m_box;
};

// The screen-sized button (acting on press) that holds the variant buttons: a click on
// the picture turns it on; its opacity is the strip's fade.
class MotherSp : public QLibUIButton {
public:
    MotherSp();
    ~MotherSp() override;
    void Update() override;
    QLibTimeCounter& StripCounter() { return m_strip; }
    QLibTimeCounter& PointerCounter() { return m_pointer; }

    // The opacity of a strip counter state (phase 0 fading out, 1 fading in).
    static uint8_t StripAlpha(int32_t phase, int32_t time);

private:
    void Show();
    void Hide();

    QLibTimeCounter m_strip;
    QLibTimeCounter m_pointer;
};

// One variant: the picture to show (empty when not seen) and its button, if any.
struct Entry {
    std::string picture;
    ref_ptr<CgBt> button;
};

// The entries of a thumbnail: slots whose CG number has a "cg/%d/filename" text in the
// table tree. A seen slot gets the picture "pic/" + file name and, with a "thumbnail"
// text, a CgBt; an unseen slot a CgBtDmy. Names that would leave the game's folders
// are left out. *first is the first seen slot with an entry, or -1.
std::map<int32_t, Entry> MakeEntries(IQCDBNode* table, const int32_t numbers[kSlots], uint32_t seen, int32_t* first);

// Where the k-th button goes on a screen of the given height.
POINT ButtonPlace(int32_t k, int32_t screenHeight);

// Shows the viewer until the user leaves it (see the header comment).
void WatchCgVariants(const int32_t numbers[kSlots], uint32_t seen);

}  // namespace cgview
