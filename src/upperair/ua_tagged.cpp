// upperair/ua_tagged: the tagged text sounding form, written only: one
// `obs` element a station inside the `zevupa` root element, one empty
// `level` element a level, every value an attribute named with its unit.
// The root element's start and end are written by the file interface.
#include "zevupa.h"
#include "upperair/ua_read_intern.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ua_read_intern {

namespace {

constexpr double FT_TO_M = 0.3048;

bool present(float v) { return v != MISSING_F; }

// `text` with the characters that would end an attribute value or start
// markup written as character references.
std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Pressures below 100 mb keep a decimal.
void put_pres(std::string &out, float p)
{
    appendf(out, p < 100 ? " pres.mb=\"%.1f\"" : " pres.mb=\"%.0f\"", p);
}

// The optional attributes of a level, each only when present; the maximum
// wind has no temperature or dew point.
void put_values(std::string &out, const UPA_level &lev, bool temps)
{
    if (present(lev.h)) appendf(out, " hght.m=\"%.0f\"", lev.h);
    if (temps && present(lev.t)) appendf(out, " temp.C=\"%.1f\"", lev.t);
    if (temps && present(lev.td)) appendf(out, " dewp.C=\"%.1f\"", lev.td);
    if (present(lev.dir)) appendf(out, " wdir.deg=\"%.0f\"", lev.dir);
    if (present(lev.spd)) appendf(out, " wspd.knt=\"%.0f\"", lev.spd);
}

void put_mandatory(std::string &out, const UPA_report &report)
{
    out += "  <mand_level>\n";
    const UPA_level &sfc = report.man[UPA_SLOT_SFC];
    if (present(sfc.p)) {
        out += "    <level type=\"sfc\"";
        put_pres(out, sfc.p);
        put_values(out, sfc, true);
        out += "/>\n";
    }
    for (int slot = UPA_SLOT_1000; slot <= UPA_SLOT_1; slot++) {
        const UPA_level &lev = report.man[slot];
        if (!present(lev.p)) continue;
        appendf(out, "    <level pres.mb=\"%.0f\"", lev.p);
        put_values(out, lev, true);
        out += "/>\n";
    }
    const UPA_level &trop = report.man[UPA_SLOT_TROP];
    if (present(trop.p)) {
        out += "    <level type=\"trop\"";
        put_pres(out, trop.p);
        put_values(out, trop, true);
        out += "/>\n";
    }
    const UPA_level &maxw = report.man[UPA_SLOT_MAXW];
    if (present(maxw.p)) {
        out += "    <level type=\"mwnd\"";
        put_pres(out, maxw.p);
        put_values(out, maxw, false);
        out += "/>\n";
    }
    out += "  </mand_level>\n";
}

}  // namespace

int tag_write(UPA_report *report, int /*rep_type*/, int *statnum)
{
    // An empty list takes the surface, as in the text forms.
    const UPA_level &sfc = report->man[UPA_SLOT_SFC];
    if (report->numsig == 0 && present(sfc.p)) {
        report->sig[0] = {sfc.p, sfc.t, sfc.td};
        report->numsig = 1;
    }
    if (report->numwnd == 0 && present(sfc.p)) {
        report->wnd[0] = {0.0f, sfc.dir, sfc.spd};
        report->numwnd = 1;
    }

    std::string out;
    appendf(out, "<obs wmo=\"%5.5d\" id=\"%s\"", report->wmo, escaped(report_id(*report)).c_str());
    if (present(report->lat)) appendf(out, " lat=\"%.2f\" lon=\"%.2f\"", report->lat, report->lon);
    out += ">\n";
    put_mandatory(out, *report);

    out += "  <sig_level>\n";
    const int numsig = std::clamp(report->numsig, 0, UPA_SIG_MAX);
    for (int i = 0; i < numsig; i++) {
        const UPA_sig_level &lev = report->sig[i];
        out += "    <level";
        put_pres(out, lev.p);
        if (present(lev.t)) appendf(out, " temp.C=\"%.1f\"", lev.t);
        if (present(lev.td)) appendf(out, " dewp.C=\"%.1f\"", lev.td);
        out += "/>\n";
    }
    out += "  </sig_level>\n  <wnd_level>\n";
    const int numwnd = std::clamp(report->numwnd, 0, UPA_WND_MAX);
    for (int i = 0; i < numwnd; i++) {
        const UPA_wind_level &lev = report->wnd[i];
        // A missing height stays the missing value rather than becoming a
        // height of -3048 m.
        appendf(out, "    <level hght.m=\"%.0f\"", present(lev.h) ? lev.h * FT_TO_M : MISSING_F);
        if (present(lev.dir)) appendf(out, " wdir.deg=\"%.0f\"", lev.dir);
        if (present(lev.spd)) appendf(out, " wspd.knt=\"%.0f\"", lev.spd);
        out += "/>\n";
    }
    out += "  </wnd_level>\n</obs>\n";

    if (std::fwrite(out.data(), 1, out.size(), state().stream) != out.size()) return -1;
    (*statnum)++;
    return 0;
}

}  // namespace ua_read_intern
