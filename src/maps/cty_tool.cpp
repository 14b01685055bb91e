// The station database: the stations of a station file that a plot needs,
// held in a keyed table (key 1 the identifier, key 2 the WMO text, key 3
// the position cell of a tenth of a degree), each with an optional user
// data block that the plotting program fills and reads back.
#include "maps/cty_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/table.h"
#include "core/tools.h"
#include "maps/cty_read.h"
#include "maps/maptran.h"

namespace {

constexpr M_type kProgress = 0xF00;
constexpr int kRings = 50;  // cell rings of the nearest-station search

// Stored records: the station or its location, then its user block (owned
// by State::blocks, NULL when none).
struct DataRecord {
    CTY_data data;
    char *block;
};
struct LocRecord {
    CTY_locate loc;
    char *block;
};

struct State {
    TAB_table table{};
    int store = 0;  // type of the records in the table (0: no table yet)
    int id_type = CTY_ID_CALL;
    int data_size = 0;
    CTY_enter_fn enter_func = nullptr;
    int cty_fd = -1;
    std::vector<std::unique_ptr<char[]>> blocks;

    void clear_table()
    {
        TAB_clear(&table);
        blocks.clear();
    }
};
State st;

// The user block of a stored record.
char **block_of(char *record)
{
    if (!record) return nullptr;
    return st.store == CTY_STORE_DATA ? &reinterpret_cast<DataRecord *>(record)->block
                                      : &reinterpret_cast<LocRecord *>(record)->block;
}

// A new user block for `city` (NULL when blocks are off), filled by the
// user's function.
char *new_block(CTY_data *city)
{
    if (st.data_size <= 0) return nullptr;
    auto block = std::make_unique<char[]>(static_cast<size_t>(st.data_size));
    block[0] = '\0';
    char *p = block.get();
    st.blocks.push_back(std::move(block));
    if (st.enter_func) st.enter_func(city, p);
    return p;
}

// Gives back the newest block when its record could not be entered.
void drop_block(char *block)
{
    if (block && !st.blocks.empty() && st.blocks.back().get() == block) st.blocks.pop_back();
}

void bounded_copy(char *dst, size_t size, const char *src)
{
    if (!size) return;
    const size_t n = src ? strnlen(src, size - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
}

void wmo_text(char *text, size_t size, const CTY_data &city)
{
    std::snprintf(text, size, std::strcmp(city.region, "B_") == 0 ? "b%05d" : "%05d", city.wmo);
}

// Key of the position cell holding 10 * lat, 10 * lon.  The values are
// rounded before printing so that a cell on either side of zero is written
// "0", never "-0".
void cell_key(char *key, size_t size, float lat10, float lon10)
{
    std::snprintf(key, size, "%5.0f%6.0f", std::nearbyint(lat10) + 0.0f, std::nearbyint(lon10) + 0.0f);
}

// The identifier a location carries under the id type in force.
void location_id(char *id, size_t size, const CTY_data &city, const char *wmo)
{
    const bool no_call = city.id[0] && city.id[1] == '-';
    switch (st.id_type) {
    case CTY_ID_WMO:
        bounded_copy(id, size, city.wmo == 99999 ? city.id : wmo);
        break;
    case CTY_ID_CODED:
        if (!no_call) {
            bounded_copy(id, size, city.id);
        } else if (std::strcmp(city.region, "B_") == 0) {
            std::snprintf(id, size, "b%05d", city.wmo);
        } else {
            char coded[16];
            wmo_to_id(coded, city.wmo);
            bounded_copy(id, size, coded);
        }
        break;
    default:
        bounded_copy(id, size, no_call ? wmo : city.id);
        break;
    }
}

// Enters one station that passed the selection, at plane point (x, y).
void enter_station(CTY_data &city, const char *wmo, float x, float y)
{
    if (st.store == CTY_STORE_DATA) {
        DataRecord rec{city, new_block(&city)};
        if (TAB_enter(&st.table, reinterpret_cast<const char *>(&rec), city.id, wmo) != 0) drop_block(rec.block);
        return;
    }
    LocRecord rec{};
    location_id(rec.loc.id, sizeof rec.loc.id, city, wmo);
    rec.loc.wmo = city.wmo;
    rec.loc.x = x;
    rec.loc.y = y;
    rec.loc.el = city.el;
    rec.loc.pr = city.prior;
    rec.block = new_block(&city);
    int r;
    if (st.store == CTY_STORE_LOC_POS) {
        char cell[32];
        cell_key(cell, sizeof cell, 10.0f * city.lat, 10.0f * city.lon);
        r = TAB_enter(&st.table, reinterpret_cast<const char *>(&rec), rec.loc.id, wmo, cell);
    } else {
        r = TAB_enter(&st.table, reinterpret_cast<const char *>(&rec), rec.loc.id, wmo);
    }
    if (r != 0) drop_block(rec.block);
}

// Copies the station part of a stored record to the caller.
void copy_out(const char *record, void *data)
{
    if (st.store == CTY_STORE_DATA)
        std::memcpy(data, record, sizeof(CTY_data));
    else
        std::memcpy(data, record, sizeof(CTY_locate));
}

bool all_digits(const char *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

int CTY_data_size(int size)
{
    st.data_size = size > 0 ? size : 0;
    return 0;
}

int CTY_enter_func(CTY_enter_fn func)
{
    st.enter_func = func;
    return 0;
}

int CTY_set_id_type(int type)
{
    st.id_type = type;
    return 0;
}

int CTY_get_id_type() { return st.id_type; }

int CTY_store(const char *city_file, int type, Domain *domain, int prior)
{
    int num_stats = 0;
    const int fd = CTY_open_file(city_file, &num_stats);
    if (fd < 0) return 0;
    st.cty_fd = fd;
    MAP_domain(domain);
    MESS_print(kProgress, "Reading the city database file...\n");

    ParsedList ids;
    RES_getvals("identifier", &ids.argc, &ids.argv);
    const int numid = ids.argc == 1 && stricmp(ids.argv[0], "all") == 0 ? 0 : ids.argc;
    if (prior == MISSING) prior = CTY_get_prior();

    CTY_rewind(fd);
    st.clear_table();
    st.store = type == CTY_STORE_LOC || type == CTY_STORE_LOC_POS ? type : CTY_STORE_DATA;
    const int size = st.store == CTY_STORE_DATA ? static_cast<int>(sizeof(DataRecord))
                                                : static_cast<int>(sizeof(LocRecord));
    if (TAB_create(&st.table, num_stats > 0 ? num_stats : 1, size, st.store == CTY_STORE_LOC_POS ? 3 : 2) != 0)
        return fd;

    CTY_data city;
    while (CTY_read(fd, &city) > 0) {
        if (city.prior > prior) continue;
        char wmo[16];
        wmo_text(wmo, sizeof wmo, city);
        if (CTY_data_cmp(numid, ids.argv, &city) == -1) continue;
        float x, y;
        if (!MAP_tran(city.lat, city.lon, &x, &y) || !MAP_in_grid_domain(x, y)) continue;
        enter_station(city, wmo, x, y);
    }
    return fd;
}

int CTY_make_entry_simple(const char *id, const char *wmo)
{
    if (st.store != CTY_STORE_DATA || !id || !wmo) return 0;
    DataRecord rec{};
    CTY_data_init(&rec.data);
    rec.data.state[0] = rec.data.region[0] = '\0';
    rec.data.mos = rec.data.ua = ' ';
    bounded_copy(rec.data.id, sizeof rec.data.id, id);
    rec.data.wmo = std::atoi(wmo);
    rec.block = new_block(&rec.data);
    if (TAB_enter(&st.table, reinterpret_cast<const char *>(&rec), id, wmo) != 0) drop_block(rec.block);
    return 0;
}

int CTY_search(const char *id, void *data)
{
    if (!id || !data || !st.store) return 0;
    const size_t len = std::strlen(id);
    const char *record = nullptr;
    if (len == 5 && all_digits(id, 5)) {
        record = TAB_search(&st.table, 2, id);
    } else if (len == 6 && id[0] == 'b') {
        record = TAB_search(&st.table, 2, id);
    } else if (len == 5 && id[0] >= 'A' && id[0] <= 'Z' && all_digits(id + 2, 3)) {
        int wmo = 99999;
        if (id_to_wmo(id, &wmo) == 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%5.5d", wmo);
            record = TAB_search(&st.table, 2, text);
        } else {
            // Not a coded identifier after all: its number would be 99999,
            // the WMO text of every station without one.
            record = TAB_search(&st.table, 1, id);
        }
    } else {
        record = TAB_search(&st.table, 1, id);
    }
    if (!record) return 0;
    copy_out(record, data);
    return 1;
}

int CTY_search_loc(float lat, float lon, CTY_locate *data)
{
    if (!data || st.store != CTY_STORE_LOC_POS) return 0;
    const float la = 10.0f * lat, lo = 10.0f * lon;
    char key[32];
    for (int i = 0; i < kRings; ++i) {
        for (int j = i == 0 ? 0 : 1 - i; j <= i; ++j) {
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            const float cells[4][2] = {{la + fi, lo + fj}, {la + fj, lo + fi}, {la - fi, lo + fj}, {la + fj, lo - fi}};
            for (const auto &c : cells) {
                cell_key(key, sizeof key, c[0], c[1]);
                if (const char *record = TAB_search(&st.table, 3, key)) {
                    std::memcpy(data, record, sizeof(CTY_locate));
                    return 1;
                }
            }
        }
    }
    return 0;
}

char *CTY_get_data(const char *id)
{
    if (!id || !st.store) return nullptr;
    const bool by_wmo = std::strlen(id) == 5 && id[0] >= '0' && id[0] <= '9';
    char *record = TAB_search(&st.table, by_wmo ? 2 : 1, id);
    return record ? *block_of(record) : nullptr;
}

char *CTY_next_data(int next)
{
    if (!st.store) return nullptr;
    if (next == 0) TAB_first(&st.table);
    char *record = TAB_next(&st.table);
    return record ? *block_of(record) : nullptr;
}

int CTY_clear_data(int flag)
{
    if (!st.store) return 0;
    for (TAB_entry *e = st.table.head_ptr; e; e = e->next) {
        char **block = block_of(e->data);
        if (!*block) continue;
        if (flag == 0)
            *block = nullptr;
        else
            (*block)[0] = '\0';
    }
    if (flag == 0) st.blocks.clear();
    return 0;
}

int CTY_clear()
{
    st.clear_table();
    return 0;
}

TAB_table *CTY_get_table() { return &st.table; }

void CTY_reset_state()
{
    st.clear_table();
    st.store = 0;
    st.id_type = CTY_ID_CALL;
    st.data_size = 0;
    st.enter_func = nullptr;
    st.cty_fd = -1;
    CTY_reset_reader();
}
