// satellite/jpeg_rows: a JPEG stream on an open file, read as rows of
// 16-bit samples whatever the stream's precision.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

// Which decoder reads the stream.
enum class JPEG_backend {
    automatic,  // by the frame's precision: 8-bit libjpeg, 12-bit our own
    libjpeg,    // libjpeg-turbo (8-bit frames only)
    own         // our sequential decoder (8- and 12-bit frames)
};

class JPEG_rows {
public:
    JPEG_rows();
    ~JPEG_rows();
    JPEG_rows(const JPEG_rows &) = delete;
    JPEG_rows &operator=(const JPEG_rows &) = delete;

    // Starts on the JPEG stream at the current position of `file` (which
    // stays open and owned by the caller): reads its header and starts the
    // decompression.  With `trace` set the decoder's trace level is raised
    // by one and its trace lines go to the debug level 0x80000000.
    // 0, or -1 after a message at level 192.
    int start(FILE *file, bool trace = false, JPEG_backend which = JPEG_backend::automatic);

    int width() const;        // samples per row and component
    int height() const;       // rows
    int components() const;   // samples per pixel in a row
    int precision() const;    // bits per sample of the frame
    // Bytes of the stream, from the start position to the end of the file.
    size_t data_bytes() const;

    // The next row, width() x components() samples (valid until the next
    // call), or NULL when every row has been read or decoding failed (then
    // after a message at level 192, and failed() is true).
    const uint16_t *next_row();
    bool failed() const;

    // Ends the decompression and releases the decoder.  0, or -1 when it
    // failed at any point.
    int finish();

    // Output colour space, colour quantisation flag, number of colours and
    // whether a colour map is present, as the 8-bit decoder reports them.
    void color_info(int *space, int *quantize, int *colors, int *cmap) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
