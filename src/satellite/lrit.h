// satellite/lrit: module interface (filled in as the module lands).
#pragma once


struct IMG_report;

// stand-in declarations (owner module not built yet)
int SAT_read_LRIT(const char *filename, IMG_report *image);
