// graphics/img_tool: module interface (filled in as the module lands).
#pragma once


struct IMG_report;

// stand-in declarations (owner module not built yet)
int IMG_read_zev(const char *filename, IMG_report *image, int kind);
