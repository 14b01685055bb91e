// Reference contour lines of the shared GFS 500 hPa height field (2.5
// degrees, 73 rows from 90 N and 144 columns from 0 E), made at test time
// by contourpy (Debian's python3-contourpy) from ecCodes' values:
//   grib_get_data -w count=100 gfs.t12z.pgrbf120.2p5deg.grib2
// then contourpy's default line generator over longitude and latitude.
// With `wrap` the first column is repeated at 360 E, so that the lines
// close round the earth as the plot's do.  The caller checks python3,
// numpy, contourpy and grib_get_data through the peer helper first.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../satellite/run_command.h"
#include "../support/peer_tool.h"

namespace contourpy_ref {

// One line: its level and its points (lat, lon).
struct RefLine {
    float level;
    std::vector<std::pair<float, float>> pts;
};

// The lines of the levels lo, lo + step, ... up to hi; empty when the
// script fails.
inline std::vector<RefLine> lines(const std::filesystem::path &dir, const std::string &file, float lo, float hi,
                                  float step, bool wrap)
{
    const std::filesystem::path script = dir / "lines.py";
    std::ofstream(script) << R"(import subprocess, sys
import numpy as np
import contourpy
out = subprocess.run(["grib_get_data", "-w", "count=100", sys.argv[1]], capture_output=True, text=True, check=True)
v = np.array([[float(t) for t in l.split()] for l in out.stdout.splitlines()[1:] if l.strip()])
lat, lon, z = (v[:, k].reshape(73, 144) for k in range(3))
if sys.argv[5] == "wrap":
    lat = np.hstack([lat, lat[:, :1]])
    lon = np.hstack([lon, lon[:, :1] + 360])
    z = np.hstack([z, z[:, :1]])
gen = contourpy.contour_generator(lon, lat, z)
level = float(sys.argv[2])
while level <= float(sys.argv[3]) + 1e-3:
    for line in gen.lines(level):
        print("line", level, len(line))
        for x, y in line:
            print(y, x)
    level += float(sys.argv[4])
)";
    std::ostringstream cmd;
    cmd << "(" << peer::kPython << " '" << script.string() << "' '" << file << "' " << lo << ' ' << hi << ' ' << step
        << ' ' << (wrap ? "wrap" : "plain") << " 2>/dev/null)";
    const Outcome made = run(cmd.str());
    std::istringstream in(made.status == 0 ? made.output : std::string());
    std::vector<RefLine> result;
    std::string word;
    while (in >> word && word == "line") {
        RefLine l{};
        size_t n = 0;
        in >> l.level >> n;
        for (size_t k = 0; k < n; ++k) {
            float la = 0, lo2 = 0;
            in >> la >> lo2;
            l.pts.emplace_back(la, lo2);
        }
        result.push_back(std::move(l));
    }
    return result;
}

}  // namespace contourpy_ref
