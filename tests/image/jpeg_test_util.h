// JPEG fixtures of the tests: a marker walker and a reference encoder that drives
// libjpeg directly (memory destination), independent of the writers under test.
#pragma once
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <cstdio>

#include <csetjmp>
#include <cstdlib>
#include <vector>

namespace jpegtest {

// The marker is the second byte of the FF xx pair, and the payload leaves out that pair and the
// two length bytes.
struct Segment {
    int marker;
    std::vector<uint8_t> payload;
};

// The segments from SOI up to and including SOS (SOS's payload is its header).
inline std::vector<Segment> Segments(const std::vector<uint8_t>& f) {
    std::vector<Segment> out;
    if (f.size() < 2 || f[0] != 0xFF || f[1] != 0xD8) return out;
    size_t at = 2;
    // Four bytes must remain, since the marker and its length are read before any other check.
    // Damage ends the walk, and the segments found so far are returned.
    while (at + 4 <= f.size() && f[at] == 0xFF) {
        const int marker = f[at + 1];
        // The length is big-endian and counts its own two bytes: 00 10 is 16, so 14 payload bytes
        // follow, from at + 4 up to at + 18.
        const size_t len = size_t(f[at + 2] << 8 | f[at + 3]);
        if (len < 2 || at + 2 + len > f.size()) break;
        out.push_back({marker, std::vector<uint8_t>(f.begin() + long(at) + 4, f.begin() + long(at) + 2 + long(len))});
        // Entropy-coded data follows SOS without a length, so the walk cannot step over it.
        if (marker == 0xDA) break;
        at += 2 + len;
    }
    return out;
}

// The pub member must stay first: RefErrorExit turns the jpeg_error_mgr pointer that libjpeg holds
// back into a RefError by a cast.
struct RefError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};
// An error_exit handler must not return to libjpeg, and the standard one ends the process. The
// jump buffer must have been set by the running Encode or Decode.
[[noreturn]] inline void RefErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<RefError*>(c->err)->jump, 1); }

struct RefMarker {
    int marker;
    std::vector<uint8_t> payload;
};

// Encodes width x height pixels given as R, G, B bytes (components 3) or grey
// (components 1) with libjpeg's memory destination.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int width, int height, int components,
                                   int quality, bool baseline, J_DCT_METHOD method,
                                   const std::vector<RefMarker>& markers = {}) {
    jpeg_compress_struct cinfo;
    RefError err;
    // jpeg_std_error fills in every handler, so the override comes after it. Both come before the
    // create call, which can already report an error.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = RefErrorExit;
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        ADD_FAILURE() << "reference encoder failed";
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set earlier. They also reset the quality
    // tables and the DCT method, so those are set later.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, baseline ? TRUE : FALSE);
    cinfo.dct_method = method;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between the start of compression and the first scanline.
    for (const auto& m : markers) jpeg_write_marker(&cinfo, m.marker, m.payload.data(), unsigned(m.payload.size()));
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels[size_t(y) * size_t(width) * size_t(components)]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The size and the final buffer address are known only after jpeg_finish_compress. The buffer
    // came from malloc, so it is copied and then freed here.
    std::vector<uint8_t> out(mem, mem + size);
    std::free(mem);
    return out;
}

// Decodes a whole file with libjpeg's memory source into R, G, B bytes.
inline std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    RefError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = RefErrorExit;
    std::vector<uint8_t> out;
    // Unlike Encode, a failure here records no test failure: an empty result tells the caller.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header picks a default output space, so the choice is made after it and before
    // decompression starts. Grey files then also give three bytes per pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    out.resize(size_t(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &out[size_t(cinfo.output_scanline) * cinfo.output_width * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

}  // namespace jpegtest
