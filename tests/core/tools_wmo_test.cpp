// WMO station numbers and five-character identifiers: both ends of every
// prefix range, the numbers just outside them, and identifiers read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zev.h"

namespace {
// Both ends belong to the range. A one-letter prefix leaves prefix[1] zero, which expected_id uses
// to choose between three and four digits.
struct Range {
    int lo;
    int hi;
    char prefix[3];
};

// The block ranges and prefixes of the station identifiers, as published:
// one text per ten-thousand block.
constexpr const char *blocks[] = {
    "01000-01499 EN, 02000-02699 ES, 02800-02999 EF, 03000-03949 EG, 03950-03999 EI, "
    "04000-04099 BI, 04100-04399 BG, 06000-06199 EK, 06200-06399 EH, 06400-06499 EB, "
    "06500-06599 EL, 06600-06799 LS, 07000-07999 LF, 08000-08499 LE, 08500-08579 LP",
    "10000-10999 ED, 11000-11399 LO, 11400-11999 LK, 12100-12699 EP, 12700-12999 LH, "
    "13000-13599 LY, 13600-13699 LA, 14000-14299 LJ, 15000-15499 LR, 15500-15999 LB, "
    "16000-16599 LI, 16600-16999 LG, 17000-17599 LT, 17600-17699 LC",
    "20000-29999 U",
    "30000-39999 X",
    "40000-40099 OS, 40100-40149 OL, 40150-40199 LL, 40250-40349 OJ, 40350-40499 OE, "
    "40500-40599 OK, 40600-40699 OR, 40700-40899 OI, 40900-40999 OA, 41000-41149 OE, "
    "41150-41159 OB, 41160-41179 OE, 41180-41239 OT, 41240-41319 OM, 41320-41409 OY, "
    "41410-41499 OD, 41500-41799 OP, 41800-41999 VG, 42000-42999 VI, 43000-43999 VO, "
    "44000-44399 ZM, 44400-44499 VN, 45000-45099 VH, 46000-46999 RC, 47000-47079 ZK, "
    "47080-47199 RK, 47400-47999 RJ, 48000-48199 VB, 48300-48599 VT, 48600-48689 WM, "
    "48690-48699 WS, 48800-48929 VV, 48930-48959 VL, 48960-48999 VD",
    "50000-59999 Z",
    "60000-60049 GC, 60050-60319 GM, 60320-60339 GE, 60350-60699 DA, 60700-60799 DT, "
    "61000-61099 DR, 61100-61299 GA, 61400-61499 GQ, 61600-61699 GO, 61700-61749 GB, "
    "61750-61799 GG, 61800-61849 GU, 61850-61899 GF, 62000-62299 HL, 62300-62499 HE, "
    "62600-62999 HS, 63000-63099 HA, 63100-63149 HF, 63150-63299 HC, 63300-63499 HA, "
    "63600-63979 HK, 63980-63999 FS, 64000-64360 FZ, 64380-64389 HR, 64390-64399 HB, "
    "64400-64499 FC, 64500-64599 FO, 64600-64699 FE, 64700-64799 FT, 64800-64849 FG, "
    "64850-64999 FK, 65000-65299 DN, 65300-65349 DB, 65350-65399 DX, 65400-65499 DG, "
    "65500-65524 DF, 65525-65599 DI, 65600-65699 GL, 66000-66999 FN, 67000-67199 FM, "
    "67200-67399 FQ, 67400-67753 FL, 67755-67789 FV, 67790-67799 FW, 67800-67999 FV, "
    "68000-68999 FA, 69000-69999 KQ",
    "70000-70999 PA, 71000-71999 CY, 72000-72999 K2, 74000-74999 K4, 76000-76999 MM, "
    "78000-78199 MY, 78200-78379 MU, 78380-78384 MW, 78385-78399 MK, 78400-78449 MT, "
    "78450-78499 MD, 78500-78519 MH, 78520-78534 TJ, 78535-78550 TI, 78580-78599 MZ, "
    "78600-78649 MG, 78650-78699 MS, 78700-78729 MH, 78730-78759 MN, 78760-78789 MR, "
    "78790-78819 MP, 78840-78864 TK, 78865-78889 TN, 78890-78899 TF, 78900-78919 TD, "
    "78920-78939 TF, 78940-78959 TL, 78960-78979 TT, 78980-78999 TN",
    "80000-80399 SK, 80400-80999 SV, 81000-81199 SY, 81200-81399 SM, 81400-81599 SO, "
    "82000-82999 SB, 83000-83999 SZ, 84000-84299 SE, 84300-84999 SP, 85000-85399 SL, "
    "85400-85999 SC, 86000-86299 SG, 86300-86599 SU, 87000-87999 SA, 88000-88999 SF",
    "91000-91199 PH, 91250-91259 PK, 91260-91299 PH, 91300-91359 PT, 91360-91379 PK, "
    "91380-91399 PL, 91400-91449 PT, 91450-91499 PL, 91500-91549 AG, 91550-91569 NV, "
    "91570-91599 NW, 91600-91649 NG, 91650-91699 NF, 91700-91749 N1, 91750-91759 NL, "
    "91760-91769 NS, 91770-91799 NF, 91800-91849 NC, 91900-91959 NT, 92000-92999 AY, "
    "93000-93999 NZ, 94100-95999 Y, 96000-96999 WI, 97000-97999 WA, 98000-98999 RP",
};

// The ranges of all blocks, in order.
const std::vector<Range> &ranges()
{
    // The texts are parsed on the first call, and the vector then lives until the program ends, so
    // callers may keep the reference.
    static const std::vector<Range> all = [] {
        std::vector<Range> out;
        for (const char *p : blocks) {
            Range r{};
            int used = 0;
            // %d reads "01000" as decimal 1000 despite the leading zero. The set takes digits too,
            // for prefixes such as "K2" and "N1". %n does not count towards the result, so a full
            // match is 3; for "01000-01499 EN" it stores 14 in used.
            while (std::sscanf(p, "%d-%d %2[A-Z0-9]%n", &r.lo, &r.hi, r.prefix, &used) == 3) {
                out.push_back(r);
                p += used;
                // After a range, p stands on a comma or on the end of the text. The step of 2
                // passes ", ", so the texts must keep exactly that separator, also where a literal
                // continues on the next line.
                if (*p != ',') break;
                p += 2;
            }
        }
        return out;
    }();
    return all;
}

std::string id_of(int wmo)
{
    char id[6];
    // 0 is expected for every number, also for those with no five-character form, which come back
    // as "-9999". The buffer is five characters and the terminator.
    EXPECT_EQ(wmo_to_id(id, wmo), 0);
    return id;
}

// The identifier a number of the range must give: the prefix and the last
// three (two characters) or four (one letter) digits.
std::string expected_id(const Range &r, int wmo)
{
    char id[8];
    // 61052 under "DR" keeps 052 and gives "DR052"; 23955 under "U" keeps 3955 and gives "U3955".
    // The zero padding holds the length at five.
    if (r.prefix[1])
        std::snprintf(id, sizeof id, "%s%03d", r.prefix, wmo % 1000);
    else
        std::snprintf(id, sizeof id, "%s%04d", r.prefix, wmo % 10000);
    return id;
}

bool in_a_range(int wmo)
{
    for (const auto &r : ranges())
        if (wmo >= r.lo && wmo <= r.hi) return true;
    return false;
}
}  // namespace

TEST(WmoIdentifiers, BothEndsOfEveryRangeAndBack)
{
    // A mistyped text would end the parsing of its block early and silently. The count catches
    // that, and it stops the test before a short or empty list could pass unnoticed.
    ASSERT_EQ(ranges().size(), 182u);
    for (const auto &r : ranges()) {
        for (int wmo : {r.lo, r.hi}) {
            // The ends come from the loop, so a failure would not otherwise say which number it
            // was about.
            SCOPED_TRACE(wmo);
            const std::string id = id_of(wmo);
            EXPECT_EQ(id, expected_id(r, wmo));
            int back = 0;
            EXPECT_EQ(id_to_wmo(id.c_str(), &back), 0);
            EXPECT_EQ(back, wmo);
        }
        // The numbers just outside a range that fall in no other range
        // keep their five digits.
        for (int wmo : {r.lo - 1, r.hi + 1}) {
            // Many ranges touch: 2999 + 1 is 3000, the start of "EG", and is skipped. 1499 + 1 is
            // in no range and must stay "01500".
            if (in_a_range(wmo)) continue;
            char digits[6];
            std::snprintf(digits, sizeof digits, "%05d", wmo);
            EXPECT_EQ(id_of(wmo), digits);
            int back = 0;
            // The -1 says that the text is no identifier, not that there is no number: the value
            // is still stored.
            EXPECT_EQ(id_to_wmo(digits, &back), -1);
            EXPECT_EQ(back, wmo);
        }
    }
}

TEST(WmoIdentifiers, NumbersToIdentifiers)
{
    // Numbers outside the ranges are padded to five characters. The sign takes one of them, so -1
    // gives "-0001" and -9999 is the lowest that fits. 67754 falls in the one-number gap between
    // "FL" and "FV".
    const struct {
        int wmo;
        const char *id;
    } cases[] = {
        {1384, "EN384"},  {72493, "K2493"}, {74560, "K4560"}, {3772, "EG772"},  {23955, "U3955"},
        {31960, "X1960"}, {54511, "Z4511"}, {94767, "Y4767"}, {61052, "DR052"}, {67754, "67754"},
        {123, "00123"},   {89050, "89050"}, {0, "00000"},     {-1, "-0001"},    {-9999, "-9999"}, {-123, "-0123"},
        {99999, "99999"},
        // No five-character form.
        {-10000, "-9999"}, {-99999, "-9999"}, {100000, "-9999"}, {2147483647, "-9999"},
        {-2147483647 - 1, "-9999"},
    };
    for (const auto &c : cases) EXPECT_EQ(id_of(c.wmo), c.id) << c.wmo;
}

TEST(WmoIdentifiers, IdentifiersToNumbers)
{
    // The result is 0 for anything shaped like an identifier, even when its prefix is unknown and
    // just the digits are kept. For "OE" the last three digits choose the base: above 300 it is
    // 40000, as in 40350-40499, and below 300 it is 41000, as in 41000-41149.
    const struct {
        const char *id;
        int wmo;
        int result;
    } cases[] = {
        {"EN384", 1384, 0},  {"K2493", 72493, 0}, {"U3955", 23955, 0}, {"X1960", 31960, 0},
        {"Z4511", 54511, 0}, {"Y4767", 94767, 0}, {"DR052", 61052, 0}, {"ZM123", 44123, 0},
        {"EN999", 1999, 0},  // a known prefix reads back beyond its range
        // OE spans two thousands; 300 itself has no base.
        {"OE350", 40350, 0}, {"OE301", 40301, 0}, {"OE150", 41150, 0}, {"OE299", 41299, 0},
        {"OE300", 300, 0},
        // Unknown pairs and lower case keep the three digits.
        {"ab123", 123, 0},   {"en384", 384, 0},   {"E1234", 234, 0},   {"ZA123", 123, 0},
        {"u3955", 955, 0},   {"QQ001", 1, 0},
        // U, X and Y take any second character (a non-digit counts as 0).
        {"UA123", 20123, 0},
        // Five digits are a number, not an identifier.
        {"89050", 89050, -1}, {"00123", 123, -1},
        // Not of the identifier shape.
        {"EN12", 99999, -1},  {"EN1234", 99999, -1}, {"", 99999, -1},  {"1N384", 99999, -1},
        {"ENX84", 99999, -1}, {"EN38x", 99999, -1},  {"-1234", 99999, -1},
    };
    for (const auto &c : cases) {
        // None of the cases expects 0, so a call that left wmo unwritten would show up.
        int wmo = 0;
        EXPECT_EQ(id_to_wmo(c.id, &wmo), c.result) << c.id;
        EXPECT_EQ(wmo, c.wmo) << c.id;
    }
    int wmo = 0;
    // A null identifier is treated like a text of the wrong shape: -1, with 99999 stored as the
    // number.
    EXPECT_EQ(id_to_wmo(nullptr, &wmo), -1);
    EXPECT_EQ(wmo, 99999);
    // The number may be left out by passing null; the status alone then tells whether the text is
    // an identifier.
    EXPECT_EQ(id_to_wmo("EN384", nullptr), 0);
}
