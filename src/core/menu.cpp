// Numbered text menus: one table of rows serves several menu variants; the
// user answers with a number, an abbreviation or a name.
#include "core/menu.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


namespace {
const char *const separator = " --------------------               ";

// The rows shown in variant `menu_num`, in table order.
std::vector<const MENU_item *> shown_rows(const MENU_item *menu, int menu_num)
{
    std::vector<const MENU_item *> rows;
    if (!menu || menu_num < 0 || menu_num > 9) return rows;
    // Row 0 is left out because it holds the title entry used for choice 0; a null name ends the
    // table.
    for (int i = 1; menu[i].name; ++i)
        if (menu[i].disp[menu_num] == 1) rows.push_back(&menu[i]);
    return rows;
}

// A name starting with '-' prints as a separator without its number, yet still uses up k, so the
// rows after it are numbered one higher.
void print_row(int k, const MENU_item *row, bool newline)
{
    if (row->name[0] == '-')
        MESS_print(15, newline ? "%s\n" : "%s ", separator);
    else
        MESS_print(15, newline ? " %2d: %-30s\n" : " %2d: %-30s ", k, row->name);
}

bool equal_nocase(const char *a, const char *b) { return a && b && stricmp(a, b) == 0; }

// The caller's buffer must hold the abbreviation and its terminator. A row without one leaves the
// user's text as typed.
void copy_abbr(char *string, const MENU_item *row)
{
    if (!row->abbr) return;
    std::size_t n = std::strlen(row->abbr);
    std::memcpy(string, row->abbr, n + 1);
}
}  // namespace

int MENU_print(const char *title, MENU_item *menu, int menu_num, int flag)
{
    // The title is printed as text: a '%' in it is no format directive.
    MESS_print(15, "%s", title ? title : "");
    MESS_print(15, "\n");
    auto rows = shown_rows(menu, menu_num);
    int n = static_cast<int>(rows.size());
    bool two_columns = n >= 13;
    if (!two_columns) {
        for (int k = 1; k <= n; ++k) print_row(k, rows[k - 1], true);
    } else {
        // The left column takes rows 1 to h and the right one the rest. With n = 13, h is 7: the
        // loop pairs 1 with 8 up to 6 with 13, and 7 prints alone. With n = 14 the last line pairs
        // 7 with 14.
        int h = (n + 1) / 2;
        for (int k = 1; k < h; ++k) {
            print_row(k, rows[k - 1], false);
            print_row(k + h, rows[k + h - 1], true);
        }
        if (n % 2) {
            print_row(h, rows[h - 1], true);
        } else {
            print_row(h, rows[h - 1], false);
            print_row(n, rows[n - 1], true);
        }
    }
    if (flag & MENU_HELP) MESS_print(15, " 99: Help                          \n");
    const char *back = menu && menu[0].name ? menu[0].name : "";
    if ((flag & MENU_EXIT) && (flag & MENU_MAIN)) {
        // In two columns this line stays open, so that the exit choice lands beside it.
        MESS_print(15, two_columns ? "  0: %-30s " : "  0: %-30s\n", back);
        MESS_print(15, " -1: Exit program                  \n");
    } else if (flag & MENU_EXIT) {
        MESS_print(15, "  0: Exit program                  \n");
    } else if (flag & MENU_MAIN) {
        MESS_print(15, "  0: %-30s\n", back);
    }
    MESS_print(15, "\n");
    return 1;
}

// Returns the chosen row's index field, not its printed number, or -9999 when nothing matches. On
// a match the abbreviation replaces the answer in string, whichever form was typed.
int MENU_process(const char *title, MENU_item *menu, int menu_num, const char *prompt, char *string, int flag)
{
    int lowest = (flag & MENU_EXIT) ? -1 : (flag & MENU_MAIN) ? 0 : 1;
    MENU_print(title, menu, menu_num, flag);
    auto rows = shown_rows(menu, menu_num);
    int n = static_cast<int>(rows.size());
    // Only "?" asks again, after listing the abbreviations; any other answer leaves the loop.
    for (;;) {
        ZEV_promptl(prompt, string);
        if (std::strcmp(string, "?") == 0) {
            std::string list = menu && menu[0].abbr ? menu[0].abbr : "";
            for (const MENU_item *r : rows) {
                list += ",";
                list += r->abbr ? r->abbr : "";
            }
            MESS_print(15, "%s\n\n", list.c_str());
            continue;
        }
        break;
    }
    if ((flag & MENU_MAIN) && stricmp(string, "main") == 0) return 0;
    // A lone "-" would convert to 0 and could pass as choice 0, so it goes on to the name
    // comparison.
    if (string_is_num(string) && std::strcmp(string, "-") != 0) {
        long k = std::strtol(string, nullptr, 10);
        // A number outside lowest to n is not rejected here; it may still equal an abbreviation or
        // name below.
        if (k >= lowest && k <= n) {
            if (k >= 1) {
                copy_abbr(string, rows[k - 1]);
                return rows[k - 1]->index;
            }
            return static_cast<int>(k);
        }
    }
    if (menu) {
        if (equal_nocase(menu[0].abbr, string) || equal_nocase(menu[0].name, string)) {
            copy_abbr(string, &menu[0]);
            return menu[0].index;
        }
        for (const MENU_item *r : rows)
            if (equal_nocase(r->abbr, string) || equal_nocase(r->name, string)) {
                int index = r->index;
                copy_abbr(string, r);
                return index;
            }
    }
    return -9999;
}

int MENU_search(const char *item, MENU_item *menu)
{
    if (!item || !menu) return -9999;
    // Row 0 is tested even if its name is null; from row 1 on, a null name ends the search.
    // Variants are ignored and the first match wins.
    for (int i = 0; i == 0 || menu[i].name; ++i)
        if (equal_nocase(menu[i].abbr, item) || equal_nocase(menu[i].name, item)) return menu[i].index;
    return -9999;
}

// The result points into the caller's table; it is null for an unknown index and also for a row
// without an abbreviation.
const char *MENU_get_abbr(int index, MENU_item *menu)
{
    if (!menu) return nullptr;
    for (int i = 0; i == 0 || menu[i].name; ++i)
        if (menu[i].index == index) return menu[i].abbr;
    return nullptr;
}

int MENU_check(int index, MENU_item *menu, int menu_num)
{
    if (!menu || menu_num < 0 || menu_num > 9) return 0;
    // The first row with this index decides. Any nonzero disp value counts here, while shown_rows
    // lists only rows where it is 1.
    for (int i = 0; i == 0 || menu[i].name; ++i)
        if (menu[i].index == index) return menu[i].disp[menu_num] != 0 ? 1 : 0;
    return 0;
}
