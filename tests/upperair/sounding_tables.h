// Test helper: turns the sounding text tables of the shared data into
// reports, so that the sounding file forms can be written and read back
// with real soundings.  Two table kinds: the SPC table (a %TITLE% line with
// the station, %RAW% rows "LEVEL, HGHT, TEMP, DWPT, WDIR, WSPD" with -9999
// missing) and the University of Wyoming table (fixed 7-character columns
// PRES HGHT TEMP DWPT RELH MIXR DRCT SKNT ..., blank where missing, and in
// the HTML page a "Station information" block).
//
// Rows at 1000, 925 ... 10 mb go into their mandatory slots, other rows with
// a temperature into the significant levels, rows with a wind into the wind
// levels (height in feet), the first row with a temperature is also the
// surface (slot 0).
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zevupa.h"

namespace sounding_tables {

struct Row {
    float p, h, t, td, dir, spd;
};

struct Table {
    std::string id;
    int wmo = MISSING;
    float lat = MISSING_F, lon = MISSING_F, elev = MISSING_F;
    std::vector<Row> rows;
};

inline float spc_value(double v) { return v <= -9998 ? MISSING_F : static_cast<float>(v); }

// A fixed-width column of a Wyoming row; blank gives the missing value.
inline float column(const std::string &line, size_t at, size_t width = 7)
{
    if (line.size() <= at) return MISSING_F;
    const std::string field = line.substr(at, width);
    if (field.find_first_not_of(' ') == std::string::npos) return MISSING_F;
    return std::strtof(field.c_str(), nullptr);
}

// Value after "label:" on a station information line, or empty.
inline std::string info(const std::string &line, const char *label)
{
    const size_t at = line.find(label);
    if (at == std::string::npos) return {};
    std::string v = line.substr(at + std::strlen(label));
    v.erase(0, v.find_first_not_of(" :"));
    return v.substr(0, v.find_last_not_of(" \r") + 1);
}

// Reads the table at `path`; false when it cannot be read or holds no rows.
inline bool read_table(const std::string &path, Table &table)
{
    std::ifstream in(path);
    if (!in) return false;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    bool spc = false;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        if (line.rfind("%TITLE%", 0) == 0 && i + 1 < lines.size()) {
            char id[16] = {};
            if (std::sscanf(lines[i + 1].c_str(), "%15s", id) == 1) table.id = id;
        }
        if (line.rfind("%RAW%", 0) == 0) {
            spc = true;
            for (size_t k = i + 1; k < lines.size() && lines[k].rfind("%END%", 0) != 0; k++) {
                double v[6];
                if (std::sscanf(lines[k].c_str(), "%lf , %lf , %lf , %lf , %lf , %lf", &v[0], &v[1],
                                &v[2], &v[3], &v[4], &v[5]) != 6)
                    continue;
                table.rows.push_back({spc_value(v[0]), spc_value(v[1]), spc_value(v[2]),
                                      spc_value(v[3]), spc_value(v[4]), spc_value(v[5])});
            }
            break;
        }
    }
    if (!spc) {
        // Wyoming: the rows follow the second dashed line after "PRES".
        size_t k = 0;
        while (k < lines.size() && lines[k].find("PRES   HGHT") == std::string::npos) k++;
        k += 3;
        for (; k < lines.size(); k++) {
            const std::string &line = lines[k];
            const float p = column(line, 0);
            if (line.size() < 14 || p == MISSING_F || p <= 0) break;
            table.rows.push_back({p, column(line, 7), column(line, 14), column(line, 21),
                                  column(line, 42), column(line, 49)});
        }
        for (const std::string &line : lines) {
            if (std::string v = info(line, "Station identifier"); !v.empty()) table.id = v;
            if (std::string v = info(line, "Station number"); !v.empty()) table.wmo = std::atoi(v.c_str());
            if (std::string v = info(line, "Station latitude"); !v.empty()) table.lat = std::strtof(v.c_str(), nullptr);
            if (std::string v = info(line, "Station longitude"); !v.empty()) table.lon = std::strtof(v.c_str(), nullptr);
            if (std::string v = info(line, "Station elevation"); !v.empty()) table.elev = std::strtof(v.c_str(), nullptr);
        }
    }
    // A table without a station names it after its file.
    if (table.id.empty()) {
        const std::string stem = std::filesystem::path(path).stem().string();
        table.id = stem.substr(0, std::min(stem.find('_'), size_t{10}));
    }
    return !table.rows.empty();
}

// Mandatory slot (1 to 16) of exactly `p`, else 0.
inline int mandatory_slot(float p)
{
    constexpr float PRES[] = {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10};
    for (int i = 0; i < 16; i++)
        if (p == PRES[i]) return i + 1;
    return 0;
}

inline void to_report(const Table &table, UPA_report *report)
{
    UPA_initialize(report);
    std::snprintf(report->id, sizeof report->id, "%s", table.id.c_str());
    report->wmo = table.wmo;
    report->lat = table.lat;
    report->lon = table.lon;
    report->elev = table.elev;
    report->numman = 17;
    bool surface = false;
    for (const Row &row : table.rows) {
        const UPA_level lev = {row.p, row.h, row.t, row.td, row.dir, row.spd};
        if (!surface && row.t != MISSING_F) {
            surface = true;
            report->man[UPA_SLOT_SFC] = lev;
            if (report->elev == MISSING_F) report->elev = row.h;
        }
        if (const int slot = mandatory_slot(row.p); slot > 0)
            report->man[slot] = lev;
        else if (row.t != MISSING_F && report->numsig < UPA_SIG_MAX)
            report->sig[report->numsig++] = {row.p, row.t, row.td};
        if (row.dir != MISSING_F && row.spd != MISSING_F && row.h != MISSING_F &&
            report->numwnd < UPA_WND_MAX)
            report->wnd[report->numwnd++] = {static_cast<float>(row.h / 0.3048), row.dir, row.spd};
    }
}

}  // namespace sounding_tables
