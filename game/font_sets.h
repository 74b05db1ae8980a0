// The font-maker settings the story windows draw with. The director registers them
// from the font description files under "pic/parts/font/" (the text, ruby and name
// settings follow the configured face, the text and name settings its size
// adjustment); the windows only name them.
#pragma once
#include "core/guid.h"

constexpr GUID kFontSetText = MakeGUID("{6430fb1e-2ef6-4d47-b8b3-bb558a19598c}");      // font_text.txt
constexpr GUID kFontSetTextBlur = MakeGUID("{c345f0e2-c3c6-4e9d-bc08-3c8fa9d07210}");  // its blur layer
constexpr GUID kFontSetRuby = MakeGUID("{d2a2290c-d849-4349-bc26-887e356d3c45}");      // font_ruby.txt
constexpr GUID kFontSetRubyBlur = MakeGUID("{41e7cedd-55c1-4701-adcb-0bcd91f3a720}");  // its blur layer
constexpr GUID kFontSetName = MakeGUID("{6648caa1-6067-4fe3-9b52-a03142700c9a}");      // font_text.txt again
constexpr GUID kFontSetMenu = MakeGUID("{4944c45f-bb44-4c1c-a7dd-6fd70690f295}");      // font_menu.txt
constexpr GUID kFontSetMenu2 = MakeGUID("{db8c8475-d334-4b53-923d-8c8c126cfa09}");     // font_menu2.txt
constexpr GUID kFontSetHistory = MakeGUID("{2b4e5858-dd47-40ee-ae77-df6aa7c23264}");   // font_history.txt
// The default setting of a font description (the start-up registers it); the
// director gives its font the heart glyph.
constexpr GUID kFontSetDefault = MakeGUID("{583f21a5-7f69-4ecb-a57d-b6eb6ec4ec6c}");
// The common settings the start-up registers from "pic/parts/font/font_commonNN.txt".
constexpr GUID kFontSetCommon10 = MakeGUID("{0f13dae2-1493-46aa-b4d7-f914aa398073}");  // font_common10.txt
constexpr GUID kFontSetCommon12 = MakeGUID("{0b5884bf-b128-4b04-8ab8-91617cd89765}");  // font_common12.txt
constexpr GUID kFontSetCommon16 = MakeGUID("{173f26b6-2bf6-4195-9d5e-d89c117980fd}");  // font_common16.txt
constexpr GUID kFontSetCommon20 = MakeGUID("{48cb402c-9444-42c6-8f14-3f800a785fb3}");  // font_common20.txt
// The second setting a default font description carries.
constexpr GUID kFontSetDefaultSecond = MakeGUID("{9dc84d2e-3d74-4b61-aca5-3227af9a97e1}");
