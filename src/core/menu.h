// core/menu: numbered text menus on the terminal.
#pragma once

#include "zev.h"

// Menu flag bits.
constexpr int MENU_EXIT = 1;  // offer the exit choice -1
constexpr int MENU_MAIN = 2;  // offer the back choice 0
constexpr int MENU_HELP = 4;  // show a help line

// Prints the rows shown in variant `menu_num`; returns 1.
int MENU_print(const char *title, MENU_item *menu, int menu_num, int flag);
// Prints the menu, asks `prompt` and returns the chosen row's index, 0 for
// back, -1 for exit, -9999 for no row (the answer is left in `string`).
int MENU_process(const char *title, MENU_item *menu, int menu_num, const char *prompt, char *string, int flag);
// Index of the first row whose abbreviation or name equals `item` (any
// case); -9999 when none.
int MENU_search(const char *item, MENU_item *menu);
// Abbreviation of the first row with index `index`; NULL when none.
const char *MENU_get_abbr(int index, MENU_item *menu);
// 1 when the first row with index `index` is shown in variant `menu_num`.
int MENU_check(int index, MENU_item *menu, int menu_num);
