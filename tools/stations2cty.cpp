// stations2cty: makes the station files "sao.cty" (every station) and
// "upa.cty" (rawinsonde stations only) from the fixed-width station table
// of NCAR/RAP, as kept up to date by NCEP/AWC.
//
// Usage: stations2cty TABLE SAO_OUT UPA_OUT
//
// Table columns (1-based, from the table's own header): CD state or
// province 1-2, STATION name 4-19, ICAO id 21-24, IATA id 27-30, SYNOP
// WMO number 33-37, LAT "dd mmN" 40-45, LONG "ddd mmE" 48-54, ELEV metres
// 56-59, flags M 63, N 66, V 69, U 72 (X rawinsonde, W wind profiler),
// A 75, C 78, plotting priority digit 80, country 82-83.  Lines beginning
// with '!' are comments; section titles and column headings have no
// position and are passed over.
//
// Each station line becomes one line of ten fields: name (blanks written
// '_', at most 20 characters), state ("--" when none), country, call sign
// (the ICAO id, else the IATA id, else "--" and the WMO number), flags (the
// priority digit, then '*' for a rawinsonde station), latitude and
// longitude in degrees (north and east positive), elevation, WMO number
// (99999 when none) and station number 0.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include "core/mess.h"

namespace {

constexpr M_type kErr = 48;

struct Column {
    size_t start, len;  // 0-based start and width
};
constexpr Column kState{0, 2};
constexpr Column kName{3, 16};
constexpr Column kIcao{20, 4};
constexpr Column kIata{26, 4};
constexpr Column kSynop{32, 5};
constexpr Column kLat{39, 6};
constexpr Column kLon{47, 7};
constexpr Column kElev{55, 4};
constexpr Column kUpper{71, 1};
constexpr Column kPrior{79, 1};
constexpr Column kCountry{81, 2};
constexpr size_t kNameMax = 20;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The column's text without surrounding blanks ("" past the line's end).
std::string field(const std::string &line, Column c)
{
    if (c.start >= line.size()) return "";
    std::string s = line.substr(c.start, c.len);
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool all_digits(const std::string &s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Degrees of "dd mmH" (latitude) or "ddd mmH" (longitude); false when the
// text is not of that form.
bool degrees(const std::string &text, char pos, char neg, double *value)
{
    const size_t blank = text.find(' ');
    if (blank == std::string::npos || text.size() != blank + 4) return false;
    const std::string deg = text.substr(0, blank), min = text.substr(blank + 1, 2);
    const char hemi = text.back();
    if (!all_digits(deg) || !all_digits(min) || (hemi != pos && hemi != neg)) return false;
    const double v = std::atoi(deg.c_str()) + std::atoi(min.c_str()) / 60.0;
    *value = hemi == neg ? -v : v;
    return true;
}

struct Station {
    std::string name, state, country, id, flags;
    double lat, lon;
    int elev, wmo;
    bool upper_air;
};

// Reads one table line.  1 a station, 0 a line without a station,
// -1 a station line with a bad field (reported).
int parse(const std::string &line, int lineno, Station *s)
{
    if (line.empty() || line[0] == '!') return 0;
    const std::string lat = field(line, kLat), lon = field(line, kLon);
    if (!degrees(lat, 'N', 'S', &s->lat) || !degrees(lon, 'E', 'W', &s->lon)) return 0;

    const std::string elev = field(line, kElev), prior = field(line, kPrior), synop = field(line, kSynop);
    const bool elev_ok = !elev.empty() && all_digits(elev[0] == '-' ? elev.substr(1) : elev);
    if (!elev_ok || prior.size() != 1 || !std::isdigit(static_cast<unsigned char>(prior[0])) ||
        (!synop.empty() && !all_digits(synop))) {
        MESS_print(kErr, "stations2cty: bad station line %d: %s\n", lineno, line.c_str());
        return -1;
    }
    s->elev = std::atoi(elev.c_str());
    s->wmo = synop.empty() ? 99999 : std::atoi(synop.c_str());

    s->name = field(line, kName);
    for (char &c : s->name)
        if (c == ' ') c = '_';
    if (s->name.size() > kNameMax) s->name.resize(kNameMax);
    if (s->name.empty()) s->name = "--";
    s->state = field(line, kState);
    if (s->state.empty()) s->state = "--";
    s->country = field(line, kCountry);
    if (s->country.empty()) s->country = "--";

    const std::string icao = field(line, kIcao), iata = field(line, kIata);
    if (icao.size() == 4)
        s->id = icao;
    else if (!iata.empty())
        s->id = iata;
    else if (!synop.empty())
        s->id = "--" + synop;
    else {
        MESS_print(kErr, "stations2cty: station without an identifier on line %d: %s\n", lineno, line.c_str());
        return -1;
    }
    s->upper_air = field(line, kUpper) == "X";
    s->flags = prior + (s->upper_air ? "*" : "");
    return 1;
}

void write(FILE *out, const Station &s)
{
    std::fprintf(out, "%-16s %-2s %-2s %-7s %-3s %6.2f %7.2f %5d %5d 0\n", s.name.c_str(), s.state.c_str(),
                 s.country.c_str(), s.id.c_str(), s.flags.c_str(), s.lat, s.lon, s.elev, s.wmo);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        MESS_print(kErr, "usage: stations2cty TABLE SAO_OUT UPA_OUT\n");
        return 2;
    }
    File in(std::fopen(argv[1], "r"));
    if (!in) {
        MESS_print(kErr, "stations2cty: cannot read %s\n", argv[1]);
        return 1;
    }
    File sao(std::fopen(argv[2], "w")), upa(std::fopen(argv[3], "w"));
    if (!sao || !upa) {
        MESS_print(kErr, "stations2cty: cannot write %s\n", !sao ? argv[2] : argv[3]);
        return 1;
    }
    std::string line;
    int lineno = 0, nsao = 0, nupa = 0, bad = 0;
    for (int c = std::fgetc(in.get());; c = std::fgetc(in.get())) {
        if (c != EOF && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Station s;
        const int r = parse(line, lineno, &s);
        if (r < 0) ++bad;
        if (r > 0) {
            write(sao.get(), s);
            ++nsao;
            if (s.upper_air) {
                write(upa.get(), s);
                ++nupa;
            }
        }
        line.clear();
        if (c == EOF) break;
    }
    if (std::ferror(sao.get()) || std::ferror(upa.get()) || std::fclose(sao.release()) != 0 ||
        std::fclose(upa.release()) != 0) {
        MESS_print(kErr, "stations2cty: write error\n");
        return 1;
    }
    if (bad) return 1;
    MESS_print(0xF00, "stations2cty: %d stations, %d upper-air stations\n", nsao, nupa);
    return 0;
}
