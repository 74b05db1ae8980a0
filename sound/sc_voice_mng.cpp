/*
 * Turns the two cells of a line into a set of streams that start together. Load pairs files and
 * speakers by position, works out a volume for each and keeps the streams that could be loaded;
 * the playing and length queries look at that set alone. Stop empties it and moves voices that
 * still sound to a second list, which holds them while they fade. Settings are read during Load,
 * so a changed volume counts from the next Load.
 */
#include "sound/sc_voice_mng.h"

#include <algorithm>
#include <cstring>

#include "core/if_singleton.h"
#include "core/sjis.h"
#include "scenario/scenario_player.h"
#include "storage/cdb_node.h"
#include "storage/stream_mng.h"

namespace {

const char kAt[] = "＠";  // two bytes in CP932

// A missing node or value reads as 0, just like a stored 0.
int32_t ReadLong(IQCDBNode* node, const char* path) {
    if (!node) return 0;
    IQCDBDataLong* d = node->CreateLong(path);
    return d ? d->Get() : 0;
}

}  // namespace

QLibScVoiceMng::QLibScVoiceMng(IQScPlayer* player) : m_player(player) {}
QLibScVoiceMng::QLibScVoiceMng(IQCDBNode* config, IQCDBNode* local) : m_config(config), m_local(local) {}

QLibScVoiceMng::~QLibScVoiceMng() {
    Stop(0);
    m_voices.clear();
    m_fading.clear();
}

IQCDBNode* QLibScVoiceMng::Config() { return m_player ? m_player->GetConfigCDB() : m_config; }
IQCDBNode* QLibScVoiceMng::Local() { return m_player ? m_player->GetLocalCDB() : m_local; }

IQPcmDevice* QLibScVoiceMng::Device() {
    if (m_device) return m_device.Get();
    return QLibIfSingleton<IQPcmDevice>::Get(IQPcmDevice::IID);
}

// "a＠b" gives two fields and "＠a" an empty one and "a", but "a＠" gives only "a", as a separator at
// the end opens no field. A null or empty cell gives one empty field.
std::vector<std::string> QLibScVoiceMng::SplitCell(const char* cell) {
    std::vector<std::string> out;
    std::string field;
    const char* p = cell ? cell : "";
    for (;;) {
        if (p[0] == kAt[0] && p[1] == kAt[1]) {
            out.push_back(field);
            field.clear();
            p += 2;
            if (!*p) return out;
            continue;
        }
        if (!*p) {
            out.push_back(field);
            return out;
        }
        // Copies whole characters: the second byte of one may equal the first byte of the
        // separator, and a bytewise step could split there. A lead byte just before the terminator
        // is copied alone, so p never passes the end.
        const size_t n = (sjis::IsLeadByte(*p) && p[1]) ? 2 : 1;
        field.append(p, n);
        p += n;
    }
}

void QLibScVoiceMng::DropEnded() {
    m_fading.remove_if([](const ref_ptr<IQPcmStream>& s) { return !s->IsPlaying(); });
}

void QLibScVoiceMng::Load(const char* voiceCell, const char* speakerCell, int32_t offset) {
    // The old voices are cut even when nothing new can be loaded; those already fading play on.
    Stop(0);
    const std::vector<std::string> speakers = SplitCell(speakerCell);
    const std::vector<std::string> files = SplitCell(voiceCell);
    IQPcmDevice* device = Device();
    if (!device) return;
    for (size_t i = 0; i < files.size(); ++i) {
        IQCDBNode* config = Config();
        const int32_t base = QLibCombineVolume(QLibVolumeStepLevel(ReadLong(config, "sound/voice")), offset);
        int32_t volume = base;
        // A file with no speaker at its position keeps the base volume.
        if (i < speakers.size() && config) {
            const std::string key = "sound/name/" + speakers[i];
            IQCDBData* d = config->GetData(key.c_str());
            int32_t step;
            if (d && d->GetType() == QLIB_CDB_LONG)
                step = static_cast<IQCDBDataLong*>(d)->Get();
            else
                step = ReadLong(config, "sound/name/その他");
            volume = QLibCombineVolume(QLibVolumeStepLevel(step), base);
        }
        // A name from the page stays below "voice/" (an empty one names no file).
        const std::string path = ConfinedDataPath("voice", files[i]);
        if (path.empty()) continue;
        ref_ptr<IQPcmStream> sound;
        device->CreatePcmStream(&sound);
        if (!sound) continue;
        HRESULT r;
        if (ReadLong(Local(), "namemod/enable") != 0) {
            std::string alt = path;
            const size_t dot = alt.rfind('.');
            if (dot != std::string::npos) {
                // "voice/a.ogg" becomes "voice/a#". If the last dot belongs to a folder, nothing
                // is cut: "voice/v1.0/a" becomes "voice/v1.0/a#".
                if (alt.find_first_of("\\/", dot) == std::string::npos) alt.resize(dot);
                alt += "#";
            }
            r = sound->LoadByName(alt.c_str(), nullptr);
            if (QLibFailed(r)) r = sound->LoadByName(path.c_str(), nullptr);
        } else {
            r = sound->LoadByName(path.c_str(), nullptr);
        }
        // A file that fails is left out, so an index into m_voices can be lower than the file's
        // position in the cell.
        if (QLibFailed(r)) continue;
        sound->SetVolume(volume);
        m_voices.push_back(sound);
    }
}

void QLibScVoiceMng::Play() {
    for (auto& v : m_voices) v->Play(false);
}

void QLibScVoiceMng::Stop(int32_t fadeOutMs) {
    DropEnded();
    for (auto& v : m_voices) {
        v->SetFadeOut(uint32_t(fadeOutMs));
        v->Stop();
        // With a fade, the voice lives on until it has faded out.
        if (fadeOutMs > 0 && v->IsPlaying()) m_fading.push_back(v);
    }
    m_voices.clear();
}

bool QLibScVoiceMng::IsPlaying() {
    for (auto& v : m_voices)
        if (v->IsPlaying()) return true;
    return false;
}

uint32_t QLibScVoiceMng::GetLength() {
    int32_t best = 0;
    // The longest voice counts, as all start together. The comparison is signed: a length of
    // 0xFFFFFFFF counts as -1 and loses to the initial 0.
    for (auto& v : m_voices) best = std::max(best, int32_t(v->GetLength()));
    return uint32_t(best);
}
