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
// file ends, or a record length below 3), and 0 after a message when the
// record holds fewer bytes than its type's fields (the header is refused).
int LRIT_header();

// Reads all header records and fills the report's size, description, date
// and domain (from the CGMS geostationary navigation; data whose factors are
// negative are turned round to north up, west left).  0; -1 after a message
// when a record was refused, there is no primary header or the navigation's
// factors or offsets are absurd.
int LRIT_read_header(IMG_report *image);

// LRIT_read_header, then the image data field.  0; -1 after a message when
// the header is refused, the image size is not positive or too large, the
// file holds less data than the image, its samples are not decoded (raw
// samples other than 8 or 16 bits, compression other than none or JPEG) or
// the JPEG data cannot be decoded; the report is then left as IMG_init
// makes it, without pixels.
int LRIT_read(IMG_report *image);

// Test seam: the module state back to its start values.
void LRIT_reset();
