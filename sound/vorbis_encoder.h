// Ogg Vorbis encoding of 16-bit PCM through libvorbisenc: the tools make the demo
// game's music with it, the tests and benchmarks their fixtures.
#pragma once
#include <cstdint>
#include <vector>

// Interleaved samples (frames x channels) as an Ogg Vorbis file at VBR quality
// -0.1..1.0; empty when the encoder refuses the parameters.
std::vector<uint8_t> QLibEncodeOggVorbis(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                                         float quality);
