// Keyed hash tables at the size of a large station table: 50,000 records
// under three keys (call sign, WMO number text, position text) in 4000
// buckets, entered into a new table, then each found by every key.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_main.h"
#include "zev.h"

namespace {
constexpr int RECORDS = 50000;
// With 50,000 records this averages 12.5 records a bucket, so a lookup has to tell apart records
// that share one.
constexpr int BUCKETS = 4000;

struct Station {
    char id[8];
    int wmo;
    float lat, lon;
};

struct Keys {
    std::vector<Station> stations;
    std::vector<std::string> key[3];

    Keys()
    {
        char buf[32];
        for (int i = 0; i < RECORDS; ++i) {
            // The index is written as base-26 letters, lowest first, then a digit for i / 17576,
            // so no two records share an id: 49999 gives "BZV2". The digit stays within 0 to 9 up
            // to 175,760 records.
            Station s{};
            std::snprintf(s.id, sizeof s.id, "%c%c%c%c", 'A' + i % 26, 'A' + i / 26 % 26, 'A' + i / 676 % 26,
                          '0' + i / 17576);
            s.wmo = 10000 + i;
            // Latitude runs through 1200 steps of 0.1 degree before longitude moves by 0.5, so the
            // one-decimal position text is unique too: record 1201 gives "-59.9/-179.5".
            s.lat = -60.0f + static_cast<float>(i % 1200) * 0.1f;
            s.lon = -180.0f + static_cast<float>(i / 1200) * 0.5f;
            stations.push_back(s);
            key[0].emplace_back(s.id);
            std::snprintf(buf, sizeof buf, "%5.5d", s.wmo);
            key[1].emplace_back(buf);
            std::snprintf(buf, sizeof buf, "%.1f/%.1f", static_cast<double>(s.lat), static_cast<double>(s.lon));
            key[2].emplace_back(buf);
        }
    }
};

const Keys &keys()
{
    // Built on the first call and shared by both benchmarks.
    static const Keys k;
    return k;
}

void fill(TAB_table *tab)
{
    const Keys &k = keys();
    TAB_create(tab, BUCKETS, sizeof(Station), 3);
    for (int i = 0; i < RECORDS; ++i)
        TAB_enter(tab, reinterpret_cast<const char *>(&k.stations[i]), k.key[0][i].c_str(), k.key[1][i].c_str(),
                  k.key[2][i].c_str());
}

void BM_TableEnter(benchmark::State &state)
{
    // Builds the station data before timing starts; otherwise the first pass would include it.
    keys();
    for (auto _ : state) {
        TAB_table tab{};
        fill(&tab);
        benchmark::DoNotOptimize(tab.num_entry);
        // Clearing is inside the timed loop, so the result covers create, enter and clear.
        TAB_clear(&tab);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * RECORDS);
}
BENCHMARK(BM_TableEnter)->Unit(benchmark::kMillisecond);

void BM_TableSearchEveryKey(benchmark::State &state)
{
    const Keys &k = keys();
    TAB_table tab{};
    fill(&tab);
    int64_t found = 0;
    for (auto _ : state) {
        // TAB_search numbers the keys from 1, in the order fill() passes them to TAB_enter.
        for (int key = 0; key < 3; ++key)
            for (int i = 0; i < RECORDS; ++i) found += TAB_search(&tab, key + 1, k.key[key][i].c_str()) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    // The count runs over all passes, so it is held against iterations times 150,000 searches.
    if (found != static_cast<int64_t>(state.iterations()) * 3 * RECORDS) state.SkipWithError("a record was not found");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 3 * RECORDS);
    TAB_clear(&tab);
}
BENCHMARK(BM_TableSearchEveryKey)->Unit(benchmark::kMillisecond);
}  // namespace

ZEV_BENCHMARK_MAIN()
