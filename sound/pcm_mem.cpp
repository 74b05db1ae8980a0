/*
 * Holds a whole decoded sound in one device buffer. Load gathers all the decoder's output in
 * memory first, because the buffer is created with its final size, and only then replaces the old
 * buffer. Having a buffer is what counts as loaded: without one Play and Duplicate fail, while
 * Stop and SetVolume still succeed. The stored volume is combined with the device's master volume
 * each time it is applied.
 */
#include "sound/pcm_mem.h"

#include <cstring>
#include <vector>

#include "core/diagnostics.h"
#include "core/string_util.h"
#include "sound/pcm_load.h"

namespace {
constexpr uint32_t kMemBufferFlags = 0x8082;
}

// Leaves the registry here because the base class does not do it in a destructor of its own.
QLibPcmMem::~QLibPcmMem() {
    m_size = 0;
    m_volume = 0;
    m_buffer.reset();
    LeaveRegistry();
}

HRESULT QLibPcmMem::Play(bool loop) {
    if (!m_buffer) return QLIB_E_FAIL;
    // The buffer may be newer than the last SetVolume or SetPan, so both stored values are applied
    // again.
    SetVolume(m_volume);
    m_buffer->SetPan(m_pan);
    m_buffer->SetCurrentPosition(0);
    m_buffer->Play(loop);
    return QLIB_S_OK;
}

HRESULT QLibPcmMem::Stop() {
    if (m_buffer) {
        m_buffer->Stop();
        m_buffer->SetCurrentPosition(0);
    }
    return QLIB_S_OK;
}

HRESULT QLibPcmMem::SetVolume(int32_t volume) {
    m_volume = volume;
    if (m_buffer) m_buffer->SetVolume(QLibCombineVolume(m_device ? m_device->GetMasterVolume() : 0, volume));
    return QLIB_S_OK;
}

bool QLibPcmMem::IsPlaying() {
    return m_buffer && (m_buffer->GetStatus() & platform::AudioBuffer::kStatusPlaying) != 0;
}

HRESULT QLibPcmMem::Load(IQStream* stream, IQPcmDecoder* decoder) {
    if (!stream || !m_device) return QLIB_E_FAIL;
    ref_ptr<IQPcmDecoder> dec;
    if (decoder)
        dec.Reset(decoder);
    else
        dec = QLibChooseDecoder(stream);
    // An undecodable stream leaves the sound as it was and says so.
    if (!dec || QLibFailed(dec->Open(stream))) return QLIB_E_FAIL;
    // Copied, since it is still needed after the decoder is closed.
    const QLibWaveFormat format = *dec->GetFormat();
    std::vector<uint8_t> pcm;
    uint8_t piece[kReadPiece];
    for (;;) {
        const int32_t got = dec->Read(piece, int32_t(kReadPiece));
        if (got <= 0) break;
        // Tested before the insert, so the gathered data never grows past kMaxBytes.
        if (pcm.size() + size_t(got) > kMaxBytes) {
            QLibReportRefusedSound(QLibLoadingSoundName(),
                                   QLibFormatString("音声が大きすぎます(%u バイト以上)", unsigned(kMaxBytes)));
            dec->Close();
            return QLIB_E_FAIL;
        }
        pcm.insert(pcm.end(), piece, piece + got);
    }
    dec->Close();
    // Nothing to hold (the decoder has named the sound): no buffer of no bytes.
    if (pcm.empty()) return QLIB_E_FAIL;
    m_size = uint32_t(pcm.size());
    // Failures before this point kept the previous sound; from here on it is gone.
    m_buffer.reset();
    QLibSoundBufferDesc desc{kMemBufferFlags, m_size, &format};
    if (QLibFailed(m_device->CreateSoundBuffer(desc, &m_buffer)) || !m_buffer) return QLIB_E_FAIL;
    void* p1 = nullptr;
    uint32_t n1 = 0;
    if (!m_buffer->Lock(0, 0, &p1, &n1, nullptr, nullptr)) {
        Unload();
        return QLIB_E_FAIL;
    }
    const uint32_t n = std::min<uint32_t>(n1, m_size);
    std::memcpy(p1, pcm.data(), n);
    // If the device locks more than was asked for, the rest is silence (0x80 for 8-bit data), not
    // leftover bytes.
    std::memset(static_cast<uint8_t*>(p1) + n, QLibSilenceByte(format), n1 - n);
    if (!m_buffer->Unlock()) {
        Unload();
        QLibErrorChannel().Printf("Unlock");
        return QLIB_E_FAIL;
    }
    return QLIB_S_OK;
}

// The volume goes back to 0 too, so a caller wanting another level sets it again.
HRESULT QLibPcmMem::Unload() {
    m_size = 0;
    m_volume = 0;
    m_buffer.reset();
    return QLIB_S_OK;
}

HRESULT QLibPcmMem::Duplicate(ref_ptr<IQPcmMem>* out) {
    if (!m_buffer || !m_device) return QLIB_E_FAIL;
    // Unregistered, so its destructor does not call Unregister on the device.
    auto copy = MakeRef<QLibPcmMem>(m_device.Get(), false);
    const platform::AudioFormat& af = m_buffer->GetFormat();
    QLibWaveFormat format;
    format.formatTag = QLIB_WAVE_FORMAT_PCM;
    format.channels = af.channels;
    format.samplesPerSec = af.rate;
    format.bitsPerSample = af.bits;
    format.blockAlign = af.BlockAlign();
    // For example, a block align of 4 at 44100 Hz gives 176400 bytes per second.
    format.avgBytesPerSec = format.blockAlign * af.rate;
    QLibSoundBufferDesc desc{kMemBufferFlags, m_buffer->GetSize(), &format};
    if (QLibFailed(m_device->CreateSoundBuffer(desc, &copy->m_buffer)) || !copy->m_buffer) return QLIB_E_FAIL;
    void *dst = nullptr, *src = nullptr;
    uint32_t dn = 0, sn = 0;
    const bool dstLocked = copy->m_buffer->Lock(0, 0, &dst, &dn, nullptr, nullptr);
    const bool srcLocked = dstLocked && m_buffer->Lock(0, 0, &src, &sn, nullptr, nullptr);
    if (!srcLocked) {
        // The source is locked only after the copy's buffer, so this is the only lock that can be
        // left open here.
        if (dstLocked) copy->m_buffer->Unlock();
        return QLIB_E_FAIL;
    }
    std::memcpy(dst, src, std::min(dn, sn));
    m_buffer->Unlock();
    copy->m_buffer->Unlock();
    if (out) *out = copy;
    return QLIB_S_OK;
}
