// maps/cty_tool: the station database, an in-memory table of the stations
// a plot needs, keyed by identifier, by WMO text and optionally by position
// cell, with a user data block per station; and station selection by the
// "identifier" list.
#pragma once

#include "zevcty.h"

// What a stored station is (CTY_store_type).
enum CTY_store_type {
    CTY_STORE_DATA = 1,    // the full CTY_data record
    CTY_STORE_LOC = 2,     // the CTY_locate location
    CTY_STORE_LOC_POS = 3  // the location, also keyed by position cell
};
// Which identifier a stored location carries (CTY_id_type).
enum CTY_id_type {
    CTY_ID_CALL = 0,     // call sign
    CTY_ID_WMO = 1,      // WMO number text
    CTY_ID_CODED = 2     // identifier coded from the WMO number
};

// Fill function of the user data blocks: the station and its block.
using CTY_enter_fn = void (*)(CTY_data *data, char *block);

// Settings of the next CTY_store: user data block size (0 none), the fill
// function (NULL none), the id type.  0.
int CTY_data_size(int size);
int CTY_enter_func(CTY_enter_fn func);
int CTY_set_id_type(int type);
// The id type in force.
int CTY_get_id_type();

// Loads the table from the station file (CTY_open_file): installs `domain`
// as the current projection (it stays installed), keeps the stations of
// priority up to `prior` (-9999: CTY_get_prior) that the "identifier"
// selection accepts ("all": every station) and that lie in the domain's
// window widened by three grid intervals.  The previous table and its user
// blocks are released first.  `type` is a CTY_store_type.  The station file
// is left open.  Its descriptor, or 0 when it cannot be opened (the table
// is then left as it was).
int CTY_store(const char *city_file, int type, Domain *domain, int prior);
// Store 1 only: stores a reset station with call sign `id` and WMO number
// atoi(`wmo`) under the keys `id` and `wmo`, with a user data block as in a
// store.  0.
int CTY_make_entry_simple(const char *id, const char *wmo);
// Copies the station `id` (CTY_data for store 1, CTY_locate for stores 2
// and 3) to *data: five digits or 'b' and five characters look up the WMO
// text, a five-character coded identifier (upper-case letter first, three
// digits last) the WMO text of its number, anything else the identifier.
// 1 found, else 0.
int CTY_search(const char *id, void *data);
// Store 3: the stored station nearest to (lat, lon) by tenth-of-a-degree
// position cells, searched in rings up to 4.9 degrees out; its location
// into *data.  1 found, 0 none.
int CTY_search_loc(float lat, float lon, CTY_locate *data);
// The user data block of station `id` (five characters beginning with a
// digit: by WMO text, else by identifier), NULL when none.
char *CTY_get_data(const char *id);
// The user data block of the next station in entry order (`next` 0 starts
// at the first); NULL at the end or for a station without a block.
char *CTY_next_data(int next);
// Every user data block: `flag` 0 releases it, else empties it (first byte
// 0).  0.
int CTY_clear_data(int flag);
// Empties the table, releasing its memory and the user blocks.  0.
int CTY_clear();
// The table.
TAB_table *CTY_get_table();

// Station selection.  `ids` is a list of `numid` items, each a station
// name, call sign or WMO number, or ':'-separated conditions that must all
// hold ("Name=", "ST=", "ST", "CN=", "CN", "ID=", "RA<", "P=<>", "Lat=<>",
// "Lon=<>", "Elev=<>", "WMO=<>").
//
// The index of the first item that accepts the station, 1 for an empty
// list, -1 when none does.
int CTY_data_cmp(int numid, char **ids, CTY_data *data);
// For a bare station id: 1 when the list is empty, when an item begins with
// a condition keyword (it cannot be tested on an id) or when an item equals
// `id` without case; else 0.
int CTY_ids_cmp(int numid, char **ids, const char *id);
// CTY_ids_cmp for the single item `ids`.
int CTY_id_cmp(const char *ids, const char *id);

// Test seam: empties the table, resets every setting and the station file
// reader to their state at program load.
void CTY_reset_state();
