// satellite/lrit: the LRIT image file reader (header records, geostationary
// image domain, raw and JPEG image data).
#pragma once

struct IMG_report;

// Reads the LRIT file `filename` into `*report` (after IMG_init): size,
// annotation, time stamp, the geostationary domain when the navigation names
// one (installed as the current projection), and the pixels, top row first,
// one byte each.  `source` stays 0.  Returns 0, or -1 after a message when
// the file cannot be opened or its image cannot be read.
int SAT_read_LRIT(const char *filename, IMG_report *report);

// Opens `name` for the header and image reads that follow and starts a new
// header count.  1, or 0 after "Unable to open LRIT file: <name>".
int LRIT_open(const char *name);

// Closes the open file.  1.
int LRIT_close();

// Reads one header record into the module state.  1 when a record was read;
// 0 when there is none to read (no open file, the header is complete, the
// file ends, or a record length below 3).
int LRIT_header();

// Reads all header records and fills the report's size, description, date
// and domain.  0.
int LRIT_read_header(IMG_report *image);

// LRIT_read_header, then the image data field.  0; -1 after a message when
// the image size is not positive or too large, the pixel buffer cannot be
// allocated or the JPEG data cannot be decoded (no pixels are then left in
// the report).
int LRIT_read(IMG_report *image);

// Test seam: the module state back to its start values.
void LRIT_reset();
