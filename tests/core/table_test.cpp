// Keyed hash tables: entering, searching by every key, walking in entry
// order, clearing and the refusals of a table without buckets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zev.h"

namespace {
// The id is stored inside the struct, not behind a pointer, so a copy of sizeof(Station) bytes is
// a complete record.
struct Station {
    char id[8];
    int wmo;
};

// An id longer than 7 characters is cut so that its terminator fits.
Station station(const char *id, int wmo)
{
    Station s{};
    std::snprintf(s.id, sizeof s.id, "%s", id);
    s.wmo = wmo;
    return s;
}

// The ids of the records walked from TAB_first to the end.
std::vector<std::string> walk(TAB_table *tab)
{
    // The walk position belongs to the table, not to the caller: TAB_first sets it to the start
    // and TAB_next moves it on until it returns null. Two walks over one table would therefore
    // disturb each other.
    std::vector<std::string> ids;
    TAB_first(tab);
    for (char *rec; (rec = TAB_next(tab));) ids.emplace_back(reinterpret_cast<Station *>(rec)->id);
    return ids;
}

// Captures MESS_print output for one test.
std::vector<std::string> messages;
void capture(M_type, const std::string &text) { messages.push_back(text); }

// Each test starts with an initialised table that has no buckets and creates its own. TearDown
// clears it, so a test may stop early with records still in the table.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MESS_reset();
        messages.clear();
        MESS_set_writer(capture);
        TAB_init(&tab);
    }
    void TearDown() override
    {
        TAB_clear(&tab);
        MESS_reset();
    }
    TAB_table tab{};
};
}  // namespace

TEST_F(TableTest, HashIsSignedBytesModulo35177)
{
    // With 35177 buckets the final reduction to the bucket count changes nothing, so the tests see
    // the hash value itself. With the 100 buckets used further down, "AB" moves from 16771 to 71.
    ASSERT_EQ(TAB_create(&tab, 35177, sizeof(Station), 1), 0);
    // (0*257+'A') = 65; (65*257+'B') = 16771.
    EXPECT_EQ(TAB_key(&tab, "A"), 65);
    EXPECT_EQ(TAB_key(&tab, "AB"), 16771);
    EXPECT_EQ(TAB_key(&tab, ""), 0);
    // A byte 0xE9 is -23 and wraps modulo 2^64 (python3):
    //   (2**64 - 23) % 35177                        -> 11717
    //   (11717*257 + ord('x')) % 35177              -> 21344
    //   ((65*257 + 2**64 - 23) % 2**64) % 35177     -> 16682
    EXPECT_EQ(TAB_key(&tab, "\xE9"), 11717);
    EXPECT_EQ(TAB_key(&tab, "\xE9x"), 21344);
    EXPECT_EQ(TAB_key(&tab, "A\xE9"), 16682);
    TAB_clear(&tab);
    ASSERT_EQ(TAB_create(&tab, 100, sizeof(Station), 1), 0);
    EXPECT_EQ(TAB_key(&tab, "AB"), 16771 % 100);
    TAB_clear(&tab);
    EXPECT_EQ(TAB_key(&tab, "AB"), -1);  // no buckets
    EXPECT_EQ(TAB_key(nullptr, "AB"), -1);
}

TEST_F(TableTest, SameKeyTwiceSearchesAndWalksInEntryOrder)
{
    // With one bucket, different keys share a chain and must be told apart by comparing the text;
    // 4000 buckets spread them out. Results must not depend on the size.
    for (int tsize : {1, 7, 4000}) {
        SCOPED_TRACE(tsize);
        ASSERT_EQ(TAB_create(&tab, tsize, sizeof(Station), 1), 0);
        Station a = station("KSPS", 1), b = station("KSPS", 2), c = station("ksps", 3);
        ASSERT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&a), "KSPS"), 0);
        // The other key is entered between the two equal ones, so the walk has to follow the order
        // of entry and not group by key.
        ASSERT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&c), "ksps"), 0);
        ASSERT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&b), "KSPS"), 0);
        EXPECT_EQ(tab.num_entry, 3);

        auto *first = reinterpret_cast<Station *>(TAB_search(&tab, 1, "KSPS"));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->wmo, 1);
        EXPECT_NE(first, &a);  // the table's own copy
        char *ptrs[4] = {};
        // The result is the number of pointers stored, oldest record first. The last argument caps
        // it, so a limit of 1 hides the second match.
        ASSERT_EQ(TAB_searches(&tab, 1, "KSPS", ptrs, 4), 2);
        EXPECT_EQ(reinterpret_cast<Station *>(ptrs[0])->wmo, 1);
        EXPECT_EQ(reinterpret_cast<Station *>(ptrs[1])->wmo, 2);
        EXPECT_EQ(TAB_searches(&tab, 1, "KSPS", ptrs, 1), 1);
        // Case matters.
        EXPECT_EQ(reinterpret_cast<Station *>(TAB_search(&tab, 1, "ksps"))->wmo, 3);
        EXPECT_EQ(TAB_search(&tab, 1, "Ksps"), nullptr);
        EXPECT_EQ(walk(&tab), (std::vector<std::string>{"KSPS", "ksps", "KSPS"}));
        // TearDown clears just the last table, so each round has to clear its own before the next
        // create.
        TAB_clear(&tab);
    }
}

TEST_F(TableTest, RecordUnderThreeKeysIsOneCopy)
{
    // Four records in three buckets force at least two of them to share a bucket under each key.
    ASSERT_EQ(TAB_create(&tab, 3, sizeof(Station), 3), 0);
    const char *rows[][3] = {{"KMIA", "72202", "25.8/-80.3"},
                             {"KSEA", "72793", "47.4/-122.3"},
                             {"RJSK", "47582", "39.6/140.2"},
                             {"EGLL", "03772", "51.5/-0.5"}};
    for (int i = 0; i < 4; ++i) {
        // The record is a local that ends with each round, so the searches below depend on the
        // table's own copy.
        Station s = station(rows[i][0], i);
        ASSERT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&s), rows[i][0], rows[i][1], rows[i][2]), 0);
    }
    for (int i = 0; i < 4; ++i) {
        char *by1 = TAB_search(&tab, 1, rows[i][0]);
        ASSERT_NE(by1, nullptr);
        // Equal addresses, not just equal contents, prove that the keys lead to one stored record.
        EXPECT_EQ(TAB_search(&tab, 2, rows[i][1]), by1);
        EXPECT_EQ(TAB_search(&tab, 3, rows[i][2]), by1);
        // A key is only found under its own key number.
        EXPECT_EQ(TAB_search(&tab, 2, rows[i][0]), nullptr);
    }
    // A change through one key is seen through the others.
    reinterpret_cast<Station *>(TAB_search(&tab, 2, "72793"))->wmo = 72793;
    EXPECT_EQ(reinterpret_cast<Station *>(TAB_search(&tab, 3, "47.4/-122.3"))->wmo, 72793);
    EXPECT_EQ(walk(&tab), (std::vector<std::string>{"KMIA", "KSEA", "RJSK", "EGLL"}));

    char *ptrs[2];
    // Key numbers run from 1 to 3 here; the values just outside and a negative one find nothing.
    for (int keynum : {0, 4, -1}) {
        EXPECT_EQ(TAB_search(&tab, keynum, "KMIA"), nullptr) << keynum;
        EXPECT_EQ(TAB_searches(&tab, keynum, "KMIA", ptrs, 2), 0) << keynum;
    }
    EXPECT_EQ(TAB_search(nullptr, 1, "KMIA"), nullptr);
    EXPECT_EQ(TAB_search(&tab, 1, nullptr), nullptr);
    // A missing key refuses the record and leaves the table as it was.
    Station s = station("KXXX", 9);
    EXPECT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&s), "KXXX", nullptr, "x"), -1);
    // The first key was valid, yet it is not found: a refused record is not left entered under
    // part of its keys.
    EXPECT_EQ(TAB_search(&tab, 1, "KXXX"), nullptr);
    EXPECT_EQ(tab.num_entry, 4);
}

TEST_F(TableTest, EmptyTablesRefuseEverything)
{
    // After TAB_init and after TAB_clear of a filled table alike.
    for (int round = 0; round < 2; ++round) {
        // Round 0 tests the state after TAB_init, round 1 the state left by the TAB_clear at the
        // end of round 0.
        SCOPED_TRACE(round);
        Station s = station("KSPS", 1);
        char *ptrs[2];
        EXPECT_EQ(TAB_search(&tab, 1, "KSPS"), nullptr);
        EXPECT_EQ(TAB_searches(&tab, 1, "KSPS", ptrs, 2), 0);
        EXPECT_EQ(TAB_first(&tab), 0);
        EXPECT_EQ(TAB_next(&tab), nullptr);
        EXPECT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&s), "KSPS"), -1);
        EXPECT_EQ(tab.num_entry, 0);
        EXPECT_EQ(TAB_clear(&tab), 0);  // clearing twice is harmless

        ASSERT_EQ(TAB_create(&tab, 2, sizeof(Station), 2), 0);
        for (int i = 0; i < 5; ++i) {
            s.wmo = i;
            // The five records share the first key and differ in the second, so both long chains
            // and separate entries have to be released by the clear.
            ASSERT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&s), "KSPS", std::to_string(i).c_str()), 0);
        }
        TAB_first(&tab);
        // The walk is left in the middle on purpose. In the next round TAB_next must return null,
        // which shows that clearing also resets the walk position.
        EXPECT_NE(TAB_next(&tab), nullptr);
        TAB_clear(&tab);
        EXPECT_EQ(tab.tab_size, 0);
        EXPECT_EQ(tab.head_ptr, nullptr);
        EXPECT_EQ(tab.data_ptr, nullptr);
    }
    // A created table works again after a clear.
    ASSERT_EQ(TAB_create(&tab, 5, sizeof(Station), 1), 0);
    Station s = station("KMIA", 7);
    ASSERT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&s), "KMIA"), 0);
    EXPECT_EQ(reinterpret_cast<Station *>(TAB_search(&tab, 1, "KMIA"))->wmo, 7);
    // Refusals by an empty table are reported through the result alone, without a message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(TableTest, CreateRefusesKeyCountsAndSizesAndMakesOneBucketAtLeast)
{
    // A bad key count or a negative record size is refused with a message. A bucket count below 1
    // is accepted and raised to 1.
    const struct {
        int tsize, dsize, nkey, result, buckets;
        const char *message;
    } cases[] = {
        {10, 8, 0, -1, 0, "TAB_create: 0 keys asked for, 1 to 4 allowed\n"},
        {10, 8, 5, -1, 0, "TAB_create: 5 keys asked for, 1 to 4 allowed\n"},
        {10, -1, 1, -1, 0, "TAB_create: invalid record size -1\n"},
        {0, 8, 4, 0, 1, nullptr},   // a station count estimated from an empty file
        {-5, 8, 1, 0, 1, nullptr},
        {10, 0, 1, 0, 10, nullptr},  // records of no bytes still enter
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tsize << " " << c.dsize << " " << c.nkey);
        messages.clear();
        EXPECT_EQ(TAB_create(&tab, c.tsize, c.dsize, c.nkey), c.result);
        EXPECT_EQ(tab.tab_size, c.buckets);
        if (c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            // A refused create leaves the table as empty as TAB_init does.
            EXPECT_EQ(tab.table[0], nullptr);
            EXPECT_EQ(tab.numkey, 0);
        } else {
            EXPECT_TRUE(messages.empty());
            Station s = station("A", 1);
            // Four keys are passed whatever the table uses; those beyond its key count are
            // ignored.
            EXPECT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&s), "A", "B", "C", "D"), 0);
            EXPECT_EQ(TAB_enter(&tab, reinterpret_cast<char *>(&s), "E", "F", "G", "H"), 0);
            // Looks up the second record by the last key in use: "H" as key 4, or "E" as key 1. In
            // the one-bucket cases it shares its chain with the first record.
            EXPECT_NE(TAB_search(&tab, c.nkey, c.nkey == 4 ? "H" : "E"), nullptr);
        }
        TAB_clear(&tab);
    }
}
