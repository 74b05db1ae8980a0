/*
 * Hands the sound classes with their row numbers to the engine factory table; the array is static,
 * so the rows outlive the call.
 */
#include "sound/sound_factories.h"

#include "core/engine_factories.h"
#include "sound/music_mng.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_decoder_ogg.h"
#include "sound/pcm_device.h"
#include "sound/se_mng.h"

void QLibAddSoundFactoryRows() {
    static const QLibEngineFactoryRow rows[] = {
        QLibEngineRow<QLibPcmDecorder>(25), QLibEngineRow<QLibPcmDecorderOgg>(26), QLibEngineRow<QLibPcmDevice>(27),
        QLibEngineRow<QLibMusicMng>(28),    QLibEngineRow<QLibSeMng>(29),
    };
    QLibAddEngineFactoryRows(rows);
}
