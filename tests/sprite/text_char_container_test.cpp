// The character container: realizing the glyph and under-layer sprites into the text
// sprite, mirroring the reveal, the character effector, and letting go of an entry.
#include <gtest/gtest.h>

#include "sprite/text_char_container.h"
#include "sprite/text_sprite.h"

namespace {

// Supplies blank pictures and counts the glyph requests, which lets the tests tell a reused sprite
// from one realized again.
class FakeOwner : public QLibTextCharOwner {
public:
    HRESULT RealizeBg(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics*) override {
        ++glyphs;
        return Make(entry, 10, picture, rect);
    }
    HRESULT RealizeBgAlt(const TextCharEntry* entry, IQBg** picture, RECT* rect, GlyphMetrics*) override {
        // A failure here is a normal answer meaning that there is no under layer. The glyph is
        // still created.
        if (!backLayer) return QLIB_E_FAIL;
        return Make(entry, 14, picture, rect);
    }
    QLibTextSpriteEffector* GetCharEffector(const TextCharEntry*) override { return effector; }

    HRESULT Make(const TextCharEntry*, int32_t size, IQBg** picture, RECT* rect) {
        ref_ptr<IQBg> bg = CreateBg(size, size, true, false);
        *picture = bg.Get();
        // The extra reference belongs to the caller. Without it, the picture would be freed when
        // bg goes out of scope.
        bg->AddRef();
        // The 10 x 10 cell is centred in the picture: size 14 gives a margin of 2 and the
        // rectangle (2, 2)-(12, 12), while size 10 gives no margin.
        const int32_t margin = (size - 10) / 2;
        *rect = RECT{margin, margin, margin + 10, margin + 10};
        return QLIB_S_OK;
    }

    bool backLayer = true;
    int glyphs = 0;
    QLibTextSpriteEffector* effector = nullptr;
};

// Records the call and moves nothing, so any placement seen in a test would come from the
// container itself.
class RecordingEffector : public QLibTextSpriteEffector {
public:
    void UpdateChar(QLibTextSpriteContainer* c, float p) override {
        last = c;
        progress = p;
    }
    QLibTextSpriteContainer* last = nullptr;
    float progress = -1;
};

// Members are destroyed in reverse order, so the container and its parent go before the entry and
// the owner they point to.
struct Fixture {
    Fixture() {
        parent = MakeRef<QLibSprite>();
        container = MakeRef<QLibTextSpriteContainer>(&owner);
        parent->AddChild(container.Get(), 0);
        // Adding a child takes effect when the parent is processed. The container must be attached
        // before it can put its sprites into that parent.
        parent->Process();
        container->SetEntry(&entry);
        container->SetRect(RECT{30, 40, 50, 60});
    }
    FakeOwner owner;
    TextCharEntry entry;
    ref_ptr<QLibSprite> parent;
    ref_ptr<QLibTextSpriteContainer> container;
};

}  // namespace

TEST(TextCharContainer, RealizePlacesGlyphAboveUnderLayerAndMirrorsTheReveal) {
    Fixture f;
    f.container->Update();
    // The sprites created by Update are attached in this pass.
    f.parent->Process();
    QLibSpriteBg* glyph = f.container->GetGlyphSprite();
    QLibSpriteBg* under = f.container->GetUnderSprite();
    ASSERT_NE(glyph, nullptr);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(glyph->GetParent(), f.parent.Get());
    EXPECT_EQ(glyph->GetPriority(), 2);
    EXPECT_EQ(under->GetPriority(), 1);
    int32_t ox = -1, oy = -1;
    under->GetOrigin(&ox, &oy);
    // The margin of 2 becomes the origin, so the larger picture starts 2 pixels left of and above
    // the glyph.
    EXPECT_EQ(ox, 2);
    EXPECT_EQ(glyph->GetPosition()[0], 30.0f);
    EXPECT_EQ(glyph->GetPosition()[1], 40.0f);
    // The progress starts at 0, and the alpha follows it.
    EXPECT_EQ(glyph->GetAlpha(), 0);
    EXPECT_FALSE(f.container->IsComplete());

    f.container->SetProgress(255);
    f.container->SetVisible(0);
    f.container->Update();
    EXPECT_EQ(glyph->GetAlpha(), 255);
    EXPECT_EQ(under->GetAlpha(), 255);
    EXPECT_EQ(glyph->IsVisible(), 0);
    EXPECT_EQ(under->IsVisible(), 0);
    EXPECT_TRUE(f.container->IsComplete());
    EXPECT_EQ(f.owner.glyphs, 1);  // realized once
}

TEST(TextCharContainer, WithoutBackLayerOnlyTheGlyph) {
    Fixture f;
    f.owner.backLayer = false;
    f.container->Update();
    EXPECT_NE(f.container->GetGlyphSprite(), nullptr);
    EXPECT_EQ(f.container->GetUnderSprite(), nullptr);
}

TEST(TextCharContainer, AnEffectorTakesOverPlacing) {
    Fixture f;
    RecordingEffector effector;
    f.owner.effector = &effector;
    f.container->SetProgress(51);
    f.container->Update();
    EXPECT_EQ(effector.last, f.container.Get());
    // The progress is passed as a fraction: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(effector.progress, 0.2f);
    ASSERT_NE(f.container->GetGlyphSprite(), nullptr);
    // The container's rectangle starts at x = 30, but with an effector present the position is
    // left to it.
    EXPECT_EQ(f.container->GetGlyphSprite()->GetPosition()[0], 0.0f);  // untouched
}

TEST(TextCharContainer, ANewEntryOrDetachClosesTheOldSprites) {
    Fixture f;
    f.container->Update();
    f.parent->Process();
    // This reference keeps the old glyph alive after its parent lets go of it, so its parent
    // pointer can still be read.
    ref_ptr<QLibSpriteBg> oldGlyph(f.container->GetGlyphSprite());
    TextCharEntry other;
    f.container->SetEntry(&other);
    f.parent->Process();
    EXPECT_EQ(oldGlyph->GetParent(), nullptr);  // closed, not left drawing
    EXPECT_EQ(f.container->GetGlyphSprite(), nullptr);
    f.container->Update();
    // The new entry had to be realized afresh, which raises the count from 1 to 2.
    EXPECT_EQ(f.owner.glyphs, 2);

    // Detaching drops the entry pointer, so the Update below has nothing to realize and the count
    // stays at 2.
    f.container->Detach();
    f.parent->Process();
    EXPECT_EQ(f.container->GetEntry(), nullptr);
    f.container->Update();  // does nothing: the entry may be gone
    EXPECT_EQ(f.container->GetGlyphSprite(), nullptr);
    EXPECT_EQ(f.owner.glyphs, 2);
}
