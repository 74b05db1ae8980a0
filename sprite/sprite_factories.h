// The sprite library's rows of the engine factory table (root job 8, font 11, font
// maker 12, picture sprite 22, sprite effector 24) and the creation helpers of the sprites.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "image/bg.h"
#include "sprite/sprite_bg.h"

// Adds the rows (and those of the libraries below). Call before the interface manager
// starts.
void QLibAddSpriteFactoryRows();
// A new picture sprite made by class through the interface manager, or empty.
ref_ptr<QLibSpriteBg> CreateSpriteBg();
// The named picture through the process-wide image manager, or empty.
ref_ptr<IQBg> LoadBg(const char* name, uint32_t flags = 0);
