/*
 * Encodes a whole sample buffer in memory. The three Vorbis header packets are written first; then
 * the samples go through the analysis in small blocks, and the finished packets are gathered into
 * Ogg pages that are appended to the result. Writing zero frames tells the library that the input
 * has ended, and it then gives out its last packets.
 */
#include "sound/vorbis_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

std::vector<uint8_t> QLibEncodeOggVorbis(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                                         float quality) {
    std::vector<uint8_t> out;
    if (!samples || channels == 0 || channels > 8) return out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, long(channels), long(rate), quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);
    ogg_packet header, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    // A page points into the stream state's memory, so it is copied before the next library call.
    // The flush that follows ends the headers' last page, since Vorbis audio has to begin on a
    // fresh one.
    auto putPage = [&] {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    while (ogg_stream_flush(&os, &og)) putPage();
    size_t done = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452; the next pass gets 0 and ends the input.
        const size_t n = std::min<size_t>(1024, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < channels; ++c) buf[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        // One write can complete no block or several, hence the loop.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    putPage();
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        // Ends the loop even if no page carried the end mark; otherwise it would write zero frames
        // again.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &og)) putPage();
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}
