// The widgets' hold on the root job's capture: taken while a button is pressed or a
// slider picks, so that neither the mouse nor the keys move the focus meanwhile.
#pragma once
#include "sprite/root_job.h"
#include "sprite/ui_sprite.h"

// Takes (hold) or gives back the capture of the widget's root job; nothing outside a
// live tree.
inline void SetWidgetCapture(QLibUISprite* widget, bool hold) {
    if (auto* root = dynamic_cast<QLibRootJob*>(widget->GetRoot())) root->SetCapture(hold ? widget : nullptr);
}
