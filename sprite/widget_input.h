// What the widgets (buttons, sliders) share in their input pass: the hold on the root
// job's capture, taken while a button is pressed or a slider picks so that neither the
// mouse nor the keys move the focus meanwhile, and the focus edges of the status word.
#pragma once
#include <cstdint>

#include "sprite/root_job.h"
#include "sprite/ui_sprite.h"

// Takes (hold) or gives back the capture of the widget's root job; nothing outside a
// live tree.
inline void SetWidgetCapture(QLibUISprite* widget, bool hold) {
    if (auto* root = dynamic_cast<QLibRootJob*>(widget->GetRoot())) root->SetCapture(hold ? widget : nullptr);
}

// The bits of a widget's status word that mark the focus and its edges.
struct FocusBits {
    uint32_t focused, in, out;
};

// Adds the in bit and calls onIn when the focused bit is set now and was clear in the
// previous pass; the out bit and onOut in the opposite case.
template <class OnIn, class OnOut>
void MarkFocusEdges(uint32_t* status, uint32_t previous, FocusBits bits, OnIn onIn, OnOut onOut) {
    const bool focused = (*status & bits.focused) != 0, wasFocused = (previous & bits.focused) != 0;
    if (focused && !wasFocused) {
        *status |= bits.in;
        onIn();
    } else if (!focused && wasFocused) {
        *status |= bits.out;
        onOut();
    }
}
