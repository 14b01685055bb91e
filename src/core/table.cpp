// Keyed hash tables: fixed-size records stored under up to four text keys,
// one bucket array per key, with chained entries and an entry-order list.
//
// The table is a plain record shared with C-style callers, so its storage
// is malloc'ed and released by TAB_clear; inside TAB_enter the pieces of a
// new record are held by owners until the record is linked in, so that a
// failure part-way leaves the table as it was.
#include "core/table.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/mess.h"
#include "core/string.h"

namespace {
constexpr int MAX_KEYS = 4;
constexpr uint64_t HASH_MOD = 35177;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

bool has_buckets(const TAB_table *tab)
{
    return tab && tab->tab_size > 0 && tab->numkey >= 1 && tab->numkey <= MAX_KEYS &&
           tab->table[0] != nullptr;
}

// The hash of the key bytes: each byte is taken as a signed value and
// widened to unsigned 64 bits, so a byte above 0x7F wraps before the modulo.
// Stored tables rely on these bucket numbers being the same everywhere.
uint64_t key_hash(const char *key)
{
    uint64_t h = 0;
    for (const char *p = key; *p; ++p) {
        const auto c = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(*p)));
        h = (h * 257 + c) % HASH_MOD;
    }
    return h;
}

// The head entry of the bucket of `key` under key number `keynum`; NULL
// when the table has no buckets or the key number is out of range.
TAB_entry *bucket_head(TAB_table *tab, int keynum, const char *key)
{
    if (!has_buckets(tab) || !key || keynum < 1 || keynum > tab->numkey) return nullptr;
    TAB_entry *heads = tab->table[keynum - 1];
    if (!heads) return nullptr;
    return &heads[key_hash(key) % static_cast<uint64_t>(tab->tab_size)];
}
}  // namespace

int TAB_key(TAB_table *tab, const char *key)
{
    if (!tab || !key || tab->tab_size <= 0) return -1;
    return static_cast<int>(key_hash(key) % static_cast<uint64_t>(tab->tab_size));
}

int TAB_init(TAB_table *tab)
{
    if (!tab) return 0;
    tab->tab_size = 0;
    tab->data_size = 0;
    tab->data_ptr = nullptr;
    tab->head_ptr = nullptr;
    tab->last_ptr = nullptr;
    tab->num_entry = 0;
    tab->numkey = 0;
    for (auto &heads : tab->table) heads = nullptr;
    return 0;
}

int TAB_create(TAB_table *tab, int tsize, int dsize, int nkey)
{
    if (!tab) return -1;
    TAB_init(tab);
    if (nkey < 1 || nkey > MAX_KEYS) {
        MESS_print(192, "TAB_create: %d keys asked for, 1 to %d allowed\n", nkey, MAX_KEYS);
        return -1;
    }
    if (dsize < 0) {
        MESS_print(192, "TAB_create: invalid record size %d\n", dsize);
        return -1;
    }
    // An estimated record count of 0 still gets one bucket.
    if (tsize < 1) tsize = 1;
    Owned<TAB_entry> heads[MAX_KEYS];
    for (int k = 0; k < nkey; ++k) {
        heads[k].reset(static_cast<TAB_entry *>(std::calloc(static_cast<size_t>(tsize), sizeof(TAB_entry))));
        if (!heads[k]) {
            MESS_print(192, "TAB_create: unable to allocate %d buckets\n", tsize);
            return -1;
        }
    }
    tab->tab_size = tsize;
    tab->data_size = dsize;
    tab->numkey = nkey;
    for (int k = 0; k < nkey; ++k) tab->table[k] = heads[k].release();
    return 0;
}

int TAB_enter(TAB_table *tab, const char *data, ...)
{
    if (!has_buckets(tab) || !data) return -1;
    const int nkey = tab->numkey;
    const char *keys[MAX_KEYS] = {};
    va_list ap;
    va_start(ap, data);
    for (int k = 0; k < nkey; ++k) keys[k] = va_arg(ap, const char *);
    va_end(ap);

    // Everything the record needs is found and allocated first.
    TAB_entry *slot[MAX_KEYS] = {};   // the free head to fill, or the chain's last entry
    bool append[MAX_KEYS] = {};       // true: a new entry goes after slot[k]
    Owned<TAB_entry> fresh[MAX_KEYS];
    Owned<char> key_copy[MAX_KEYS];
    for (int k = 0; k < nkey; ++k) {
        TAB_entry *e = bucket_head(tab, k + 1, keys[k]);
        if (!e) return -1;
        if (e->key) {
            // Entries are never removed, so only a head can be free: a used
            // head means the new entry goes at the end of its chain.
            while (e->link) e = e->link;
            append[k] = true;
            fresh[k].reset(static_cast<TAB_entry *>(std::calloc(1, sizeof(TAB_entry))));
            if (!fresh[k]) return -1;
        }
        slot[k] = e;
        key_copy[k].reset(create_string(keys[k]));
        if (!key_copy[k]) return -1;
    }
    Owned<char> record(static_cast<char *>(std::malloc(tab->data_size > 0 ? static_cast<size_t>(tab->data_size) : 1)));
    if (!record) return -1;
    if (tab->data_size > 0) std::memcpy(record.get(), data, static_cast<size_t>(tab->data_size));

    // Link the record in.
    TAB_entry *first = nullptr;
    for (int k = 0; k < nkey; ++k) {
        TAB_entry *e = slot[k];
        if (append[k]) {
            e->link = fresh[k].release();
            e = e->link;
        }
        e->key = key_copy[k].release();
        e->data = record.get();
        e->link = nullptr;
        e->next = nullptr;
        if (k == 0) first = e;
    }
    record.release();
    if (tab->last_ptr)
        tab->last_ptr->next = first;
    else
        tab->head_ptr = first;
    tab->last_ptr = first;
    ++tab->num_entry;
    return 0;
}

char *TAB_search(TAB_table *tab, int keynum, const char *key)
{
    for (TAB_entry *e = bucket_head(tab, keynum, key); e && e->key; e = e->link)
        if (std::strcmp(e->key, key) == 0) return e->data;
    return nullptr;
}

int TAB_searches(TAB_table *tab, int keynum, const char *key, char **ptrs, int max)
{
    if (!ptrs || max <= 0) return 0;
    int n = 0;
    for (TAB_entry *e = bucket_head(tab, keynum, key); e && e->key && n < max; e = e->link)
        if (std::strcmp(e->key, key) == 0) ptrs[n++] = e->data;
    return n;
}

int TAB_first(TAB_table *tab)
{
    if (tab) tab->data_ptr = tab->head_ptr;
    return 0;
}

char *TAB_next(TAB_table *tab)
{
    if (!has_buckets(tab) || !tab->data_ptr) return nullptr;
    TAB_entry *e = tab->data_ptr;
    tab->data_ptr = e->next;
    return e->data;
}

int TAB_clear(TAB_table *tab)
{
    if (!tab) return 0;
    const int tsize = tab->tab_size;
    // Each record has exactly one key-1 entry: release the records there.
    if (tab->table[0]) {
        for (int b = 0; b < tsize; ++b)
            for (TAB_entry *e = &tab->table[0][b]; e && e->key; e = e->link) std::free(e->data);
    }
    for (auto &heads : tab->table) {
        if (!heads) continue;
        for (int b = 0; b < tsize; ++b) {
            std::free(heads[b].key);
            for (TAB_entry *e = heads[b].link; e;) {
                TAB_entry *next = e->link;
                std::free(e->key);
                std::free(e);
                e = next;
            }
        }
        std::free(heads);
        heads = nullptr;
    }
    return TAB_init(tab);
}
