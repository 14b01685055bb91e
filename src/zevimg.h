// Raster image record and the image-file interfaces.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== IMG_report, IMG_color (img_tool) ====
// One colour of an image colour table, 0 to 1.
struct IMG_color {
    float r, g, b;
};

// One raster image; owns colors and data (released by IMG_free).
struct IMG_report {
    int source;          // IMG_source: 0 other, 50 package image, 51 AREA, 53 GINI, 55 Unisys, 59 GeoTIFF
    int type;
    int version;
    char datim[50];      // date label
    Date date;
    char info[75];       // description
    int width;
    int height;
    int depth;           // significant bits per pixel
    float xres, yres;    // satellite resolution along rows and columns
    float xoff, yoff;    // first column and row in the source grid
    int bits_pixel;
    int bytes_line;
    int byte_order;      // 1 high byte first, 0 low byte first
    int color_type;      // 1 indexed, 0 true colour
    int num_colors;
    unsigned int red, grn, blu;  // true-colour masks
    IMG_color *colors;   // num_colors entries, heap, or NULL
    int trans_color;     // transparent index, -1 none
    Domain domain;       // earth domain of the pixel grid
    unsigned char *data; // rows top first, bytes_line bytes each
};

// Palette of an image as the GIF and PNG writers store it: up to 256 distinct
// pixel values in order of first appearance with their 8-bit colours.
struct IMG_palette {
    int num;                  // entries in use, 0 to 256
    int trans;                // entry of the display background pixel, -1 none
    unsigned int value[256];  // pixel value of each entry
    unsigned char r[256], g[256], b[256];
};

// ==== end IMG_report, IMG_color (img_tool) ====

#include "graphics/img_tool.h"
#include "graphics/png.h"
#include "graphics/gif.h"
#include "graphics/xdump.h"
