#include "game/screens/quick_save_picker.h"

QSaveDataSelectSprite::QSaveDataSelectSprite(int32_t, const AVGSaveFileInfo&, bool loadMode) : m_loadMode(loadMode) {}
QSaveDataSelectSprite::~QSaveDataSelectSprite() = default;
int32_t RunQuickSaveSlotPicker(bool) { return -1; }
void InstallQuickSavePicker() {}
