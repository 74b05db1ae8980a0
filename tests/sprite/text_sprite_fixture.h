// A sprite fixture with a text sprite (100 x 200) over the fake font maker of fixed
// glyph metrics, shared by the text sprite tests and those of the code that fills it.
#pragma once
#include "sprite/text_sprite.h"
#include "sprite_fakes.h"
#include "text_fake_font.h"

class TextSpriteFixture : public SpriteFixture {
protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        maker.Reset(new FakeTextFontMaker);
        RegisterFontMaker(maker.Get());
        text.Reset(new QLibTextSprite);
        text->SetSize(100, 200);
    }
    void TearDown() override {
        text.Reset();
        RegisterFontMaker(nullptr);
        SpriteFixture::TearDown();
    }

    ref_ptr<FakeTextFontMaker> maker;
    ref_ptr<QLibTextSprite> text;
};
