// Damaged input for the point-data file reader: small files of each record
// layout (identifier and position, identifier and pressure, identifier
// alone, headerless points) are cut, have their numbers replaced by absurd
// ones and get random edits; each copy is read whole, value by value, by
// field name and by field number.  The reader must refuse it or give sound
// records (terminated texts, values finite or missing), never crash, hang or
// read past a buffer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/mutate.h"
#include "zevraw.h"
#include "display/raw_intern.h"
#include "core/mess.h"
#include "core/resrc.h"

// Undefined behaviour stops the program, so that a damaged case fails.
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace fs = std::filesystem;

namespace {

void quiet(M_type, const std::string &) {}

::testing::AssertionResult sound(const RAW_report &r)
{
    if (strnlen(r.id, sizeof r.id) == sizeof r.id) return ::testing::AssertionFailure() << "id unterminated";
    if (strnlen(r.data, sizeof r.data) == sizeof r.data) return ::testing::AssertionFailure() << "data unterminated";
    if (strnlen(r.format, sizeof r.format) == sizeof r.format)
        return ::testing::AssertionFailure() << "format unterminated";
    for (float v : {r.lat, r.lon, r.value[0], r.value[1]})
        if (!std::isfinite(v)) return ::testing::AssertionFailure() << "value " << v;
    return ::testing::AssertionSuccess();
}

class DamagedPointData : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        for (int i = 0; i < RAW_MAX_FILES; ++i) RAW_close(i);
        dir = fs::temp_directory_path() / ("damaged_raw_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        MESS_set_writer(quiet);
        RES_put("raw_path", dir.c_str());
    }
    void TearDown() override
    {
        for (int i = 0; i < RAW_MAX_FILES; ++i) RAW_close(i);
        MESS_set_writer(nullptr);
        RES_put("raw_path", "");
        fs::remove_all(dir);
    }
    std::string put(const mutate::Bytes &b)
    {
        const fs::path p = dir / "damaged.raw";
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
        return p.string();
    }

    // Reads one damaged file every way; the records read.
    int read_all_ways(const std::string &file)
    {
        int type = RAW_TYPE_DETECT;
        const int fd = RAW_open(file.c_str(), 0, &type);
        if (fd < 0) return 0;
        RAW_info info{};
        RAW_getinfo(fd, &info);
        EXPECT_LT(strnlen(info.datim, sizeof info.datim), sizeof info.datim);
        EXPECT_LT(strnlen(info.info, sizeof info.info), sizeof info.info);
        const int fields = RAW_get_num_field(fd);
        EXPECT_GE(fields, 0);
        EXPECT_LE(fields, RAW_MAX_FIELDS);
        for (int i = 0; i < fields; i++) {
            const char *name = RAW_get_field_name(fd, RAW_select(static_cast<RAW_field_code>(i + RAW_FIELD_LOC)));
            if (name) {
                EXPECT_LT(std::strlen(name), 100u);
            }
        }
        int records = 0;
        // Value by value: 1 a value, 0 the end of a line, -1 the end.  A
        // line cannot yield more values than it has characters.
        int calls = 0;
        RAW_report r;
        for (int num = 0; calls < 20000; calls++) {
            const int got = RAW_read(fd, &r, RAW_FIELD_EACH, num);
            if (got == -1) break;
            EXPECT_TRUE(got == 0 || got == 1) << got;
            if (!sound(r)) {
                ADD_FAILURE() << "record " << num << ": " << sound(r).message();
                break;
            }
            if (got == 0) {
                num++;
                records++;
            }
        }
        EXPECT_LT(calls, 20000) << "value-by-value reading does not end";
        for (RAW_selection sel : {RAW_select("T"), RAW_select("wind"), RAW_select(RAW_FIELD_VALUE),
                                  RAW_select(RAW_FIELD_ID), RAW_select(static_cast<RAW_field_code>(RAW_FIELD_LAST))}) {
            for (int num = 0; num < 40; num++) {
                if (RAW_read(fd, &r, sel, num) == -1) break;
                if (!sound(r)) {
                    ADD_FAILURE() << "record " << num << ": " << sound(r).message();
                    break;
                }
            }
        }
        RAW_close(fd);
        return records;
    }
};

TEST_F(DamagedPointData, EveryRecordLayout)
{
    const std::string files[] = {
        // Identifier and position, a field list with formats.
        "ZEVRAW\n12Z 22 DEC 18\n!Surface observations\nid lat lon T:Temperature:%4.1f Td wind:Wind $\n"
        "OUN 35.18 -97.44 3.6 -1.2 270,15\n72357 35.2 -97.4 - -2.0 180,5:co=red\nKOKC 35.39 -97.6 4.1 x=2 0,0\n\n",
        // Identifier and pressure (a sounding table).
        "ZEVRAW\n12Z 22 DEC 18\n!OUN Sounding\n Lev P H T Td Dir Spd $\n"
        " SFC 966 345 3.6 -1.2 55 2\n 1 925 701 7.2 -2.8 170 13\n 2 850 1397 8.8 - 60 7\n\n",
        // Identifier alone, no field list.
        "ZEVRAW\n12Z 22 DEC 18\nStations\nOUN 12 T=3.6 wind=270,15\nOAX 7 T=-1.5\n\n",
        // Headerless points.
        "35.18 -97.44 3.6\n41.3 -96.4 -1.5 x\n-33.9 18.6 21\n",
    };
    unsigned seed = 401;
    int records = 0;
    size_t cases = 0;
    for (const std::string &valid : files) {
        for (const mutate::Mutant &m : mutate::text(valid, seed++, 200)) {
            SCOPED_TRACE(m.name);
            records += read_all_ways(put(m.bytes));
            cases++;
        }
        const mutate::Bytes bytes(valid.begin(), valid.end());
        for (const mutate::Mutant &m : mutate::runs(bytes, seed++, 40)) {
            SCOPED_TRACE(m.name);
            records += read_all_ways(put(m.bytes));
            cases++;
        }
    }
    std::printf("point-data files: %zu damaged copies, %d records\n", cases, records);
    EXPECT_GT(cases, 800u);
    EXPECT_GT(records, 1000);
}

}  // namespace
