// core/table: keyed hash tables of fixed-size records.
//
// A TAB_table stores copies of fixed-size records under one to four text
// keys at once (key 1 to key numkey) and finds them by any of those keys;
// the records can also be walked in the order they were entered.  Keys are
// compared exactly.  Several records may carry the same key.  The table
// owns the key copies, the record copies and the bucket chains; records are
// handed out as pointers to the table's own copies, which callers may change
// in place until TAB_clear.
//
// A table with no buckets (after TAB_init or TAB_clear) finds nothing,
// walks nothing and refuses records until TAB_create.
#pragma once

#include "zev.h"

// Bucket number of `key` in `tab`: h = (h * 257 + c) mod 35177 over the key
// bytes c taken as signed values in unsigned 64-bit arithmetic, then h mod
// tab_size.  -1 when `tab` or `key` is NULL or the table has no buckets.
int TAB_key(TAB_table *tab, const char *key);

// Empties the record without releasing anything: no buckets, no records,
// sizes and key count 0.  Returns 0.
int TAB_init(TAB_table *tab);

// TAB_init, then `tsize` buckets (at least 1) for each of `nkey` keys and
// records of `dsize` bytes.  -1 (with the table as TAB_init leaves it) when
// `nkey` is not 1 to 4, `dsize` is negative or memory runs out; else 0.
// A created table must be released with TAB_clear.
int TAB_create(TAB_table *tab, int tsize, int dsize, int nkey);

// Enters a copy of the `data_size` bytes at `data` under the `numkey` key
// texts that follow (const char *, key 1 first).  The table is unchanged
// when it returns -1: no buckets, NULL data or key, or memory ran out.
// Returns 0 when entered.
int TAB_enter(TAB_table *tab, const char *data, ...);

// The record of the first entry with `key` under key number `keynum` (1 to
// numkey); NULL when none, when `tab` is NULL, when the table has no
// buckets or when `keynum` is out of range.
char *TAB_search(TAB_table *tab, int keynum, const char *key);

// Stores up to `max` records with `key` under `keynum`, in entry order, in
// `ptrs`; returns their number (0 where TAB_search gives NULL).
int TAB_searches(TAB_table *tab, int keynum, const char *key, char **ptrs, int max);

// Puts the cursor on the first record entered.  Returns 0.
int TAB_first(TAB_table *tab);

// The record at the cursor, advancing the cursor to the next record
// entered; NULL at the end or when the table has no buckets.
char *TAB_next(TAB_table *tab);

// Releases every key copy, record copy, chained entry and bucket array and
// leaves the table as TAB_init does.  Returns 0.
int TAB_clear(TAB_table *tab);
