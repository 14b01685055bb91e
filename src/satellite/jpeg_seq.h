// satellite/jpeg_seq: a sequential Huffman DCT JPEG decoder for streams
// in memory, 8- and 12-bit precision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A decoded picture: `height` rows of `width` x `components` samples,
// components interleaved; grey pictures have one component, three-component
// ones are converted from YCbCr to RGB.
struct JSEQ_image {
    int width = 0;
    int height = 0;
    int components = 0;
    int precision = 0;              // 8 or 12 bits per sample
    std::vector<uint16_t> samples;  // height x width x components
};

// Sample precision of the first frame header of the stream: 8, 12 (or any
// other value the header gives), or -1 when no frame header is found.
int JSEQ_precision(const unsigned char *data, size_t size);

// Decodes a baseline or extended sequential Huffman JPEG stream (frame
// types 0 and 1, restart intervals, one or several scans) into `*out`.
// Progressive, lossless, hierarchical and arithmetic-coded frames are
// refused.  Returns 0; 1 when the compressed data end early (the rest of the
// image is decoded from zero bits and a message is printed); -1 after a
// message at level 192 on a damaged or unsupported stream.
int JSEQ_decode(const unsigned char *data, size_t size, JSEQ_image *out);
