// Interface GUIDs of the process-wide services that are reached through
// QLibIfSingleton. An interface declared in a later library takes its GUID from
// here: `static constexpr GUID IID = IID_IQDisplay;`.
#pragma once
#include "core/guid.h"

// Storage: the stream manager (interface and class GUID are the same).
constexpr GUID IID_IQStreamMng = MakeGUID("{5125d981-20c2-4829-bd37-a2caad185a35}");
// Images: the picture manager.
constexpr GUID IID_IQBgMng = MakeGUID("{8fe71a95-25c2-4810-a986-3e00912eb867}");
// Application shell.
constexpr GUID IID_IQDisplay = MakeGUID("{a5fb230e-d82e-4269-b2b7-790e8934b9b5}");
constexpr GUID IID_IQInput = MakeGUID("{6f821835-6a1b-4256-9caa-422dab6c12e5}");
constexpr GUID IID_IQMouse = MakeGUID("{dee4e51c-db54-4636-8c8e-34990a473373}");
constexpr GUID IID_IQWindow = MakeGUID("{d1712ffb-899a-4f81-b79d-257a38683011}");
constexpr GUID IID_QLibMenubarMng = MakeGUID("{397d10b5-d197-4b1e-82d1-3b47f1e7d7ff}");
// Sprites and text.
constexpr GUID IID_QLibRootJob = MakeGUID("{312bfaeb-a0c9-4efb-a898-cd0993e56a3d}");
constexpr GUID IID_IQFontMaker = MakeGUID("{69367612-58c6-4ab5-995c-e982939723bf}");
// Sound.
constexpr GUID IID_IQSeMng = MakeGUID("{1d455386-2f56-4e0f-b880-ec1b9e943db1}");
constexpr GUID IID_IQMusicMng = MakeGUID("{edd4e1d5-35a5-44c1-a26d-129525b3340d}");
constexpr GUID IID_IQPcmDevice = MakeGUID("{6206ef30-c6bc-49d2-bfe8-ab1fe37e202d}");
// The frame clock: the application registers it under IID_IQCounter (Set); the input's
// frame poll asks with IID_IQCounterGet, under which nothing is registered, and so
// finds the holder that Set made without asking the manager.
constexpr GUID IID_IQCounter = MakeGUID("{379e9049-f8a7-44d8-a265-4d3ed0ce4a09}");
constexpr GUID IID_IQCounterGet = MakeGUID("{e0b35be0-8b7a-454a-96f1-47126ee7fcb4}");
// Game: the popup manager.
constexpr GUID IID_AvgPopupMng = MakeGUID("{482f7445-dfd0-4c96-8fca-a1d20e834dcd}");
