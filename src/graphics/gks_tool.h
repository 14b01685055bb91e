// graphics/gks_tool: module interface (filled in as the module lands).
#pragma once

#include <string>
#include <vector>
#include "gks.h"
#include "zevgks.h"

// stand-in declarations (owner module not built yet)
void GPH_trans(int trans);
int GPH_get_win(int tran, Glim *win);
int GPH_get_view(int tran, Glim *view);
int GPH_line_attr(Gattribs *attrib);
int GPH_fill_attr(Gattribs *attrib);
int GPH_text_attr(Gattribs *attrib, float scale);
int GPH_text_font(const char *str);
void GPH_text_align(int x, int y);
int GPH_get_text_align(int *x, int *y);
int gmessage(Gint ws_id, const Gchar *message);
// Test hook of the stand-in: the workstation messages posted.
std::vector<std::string> &gstandin_messages();
