// A slot that reads a file of package records keeps its place through a
// change of its file that only grew: the place, the octets it rests on,
// and the argument why keeping it is safe.
#include "gridfile/grd_place.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>

#include "gridfile/grd_io.h"
#include "gridfile/grd_kept.h"
#include "gridfile/grd_slots.h"

namespace grd_place {

using grd_slots::kind;
using grd_slots::kFileLine;

// A slot reading a file of package records keeps its place (the number of
// its record and where that record and the next one start) through a
// change only when the file only grew; any other change reads the file
// from its start again, as a new open would.  The place is taken as it
// stands after each read under the lock (take_place), with the octets it
// rests on: the file's first octets (the first record's header), those at
// the slot's record and those before the file's end.  At the next look
// that finds the file moved, the place is kept (kept_place) when
// - the slot stands where the place was taken (a read without a lock that
//   moved it and was not thrown away has no place taken: from the start);
// - the file is larger than then, and carries no mark of a write in place;
// - those octets are still there, as they were.
// Why that is enough: the place is right for the new content when the
// records up to the slot's lie where they lay, and every record after the
// slot's is read from the disk anyway (the stream's buffer is dropped).
// The slot's descriptor reads the one file it opened, whatever its name
// holds since: a file replaced by rename is another file, which this slot
// never reads (its own file does not change).  What changes the records of
// the slot's file before its end:
// - an append (this package's, or any writer's at the end) writes only past
//   the old end: every octet before it stands, and the place is right;
// - a write in place of this package marks the file before its first
//   change and clears the mark only once its new content is whole: while
//   the mark is there the file is read from its start (and its cut state
//   said by renew);
// - any other rewrite (a file truncated and written again, by this
//   package's writer in place once whole, by `cp` or a shell's '>'; one
//   written over in place) moves the records it changes.  Records moved
//   before the slot's place move its first record's header, its own
//   record's header, or its end's octets away from the offsets they had;
//   values rewritten in place without a record moving leave the place
//   right (they are read from the disk).
// So a change that keeps the place while it moved a record before it would
// have to write, at those very offsets, the same octets as before and a
// larger file: a rewrite that reproduces the slot's own record header at
// its offset and the old last octets at theirs.  Only such a forgery goes
// unseen; every writer of grid files writes a record's header where its
// record begins.
constexpr size_t kPlaceBytes = 256;   // octets of each window a place keeps

bool grows_on(int type) { return type == GRD_TEXT_BARE || type == GRD_TEXT || type == GRD_BINARY; }

namespace {

// The windows of a place at record offset `cur` in a file of `size`
// octets: its start, the record, its end, joined where they meet.
std::vector<std::pair<long, long>> place_windows(long cur, long long size)
{
    const long n = static_cast<long>(size);
    const long k = static_cast<long>(kPlaceBytes);
    std::vector<std::pair<long, long>> spans{{0, std::min(k, n)},
                                             {std::clamp(cur, 0L, n), std::min(std::max(cur, 0L) + k, n)},
                                             {std::max(0L, n - k), n}};
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<long, long>> joined;
    for (const auto &sp : spans) {
        if (!joined.empty() && sp.first <= joined.back().second) joined.back().second = std::max(joined.back().second, sp.second);
        else joined.push_back(sp);
    }
    return joined;
}

}  // namespace

void take_place(Place *place, int num, const GRD_layer_pos &pos, int fd, const GRD_lock_seen &now)
{
    Place &p = *place;
    if (!now.known || !S_ISREG(now.st.st_mode)) {
        p = Place{};
        return;
    }
    if (p.num == num && p.pos.cur_pos == pos.cur_pos && p.pos.new_pos == pos.new_pos &&
        p.size == static_cast<long long>(now.st.st_size))
        return;
    // The octets of the place held stand in the file as it is now (the
    // place was taken in this version, or kept through its growth): a
    // first window of full length is not read again.
    std::string first;
    if (p.num >= 0 && !p.windows.empty() && p.windows.front().first == 0 &&
        p.windows.front().second.size() == kPlaceBytes)
        first = std::move(p.windows.front().second);
    p = Place{};
    for (const auto &[at, end] : place_windows(pos.cur_pos, now.st.st_size)) {
        if (at == 0 && !first.empty() && end == static_cast<long>(kPlaceBytes)) {
            p.windows.emplace_back(0, std::move(first));
            continue;
        }
        std::string bytes(static_cast<size_t>(end - at), '\0');
        if (GRD_read_at(fd, at, reinterpret_cast<unsigned char *>(bytes.data()), bytes.size()) != bytes.size()) {
            p = Place{};
            return;
        }
        p.windows.emplace_back(at, std::move(bytes));
    }
    p.num = num;
    p.pos = pos;
    p.size = static_cast<long long>(now.st.st_size);
}

bool kept_place(const Place &p, int type, int num, const GRD_layer_pos &pos, int fd, const GRD_lock_seen &now)
{
    if (!grows_on(type) || p.num < 0 || p.num != num || p.pos.cur_pos != pos.cur_pos ||
        p.pos.new_pos != pos.new_pos || !now.known || !S_ISREG(now.st.st_mode) ||
        static_cast<long long>(now.st.st_size) <= p.size)
        return false;
    if (fgetxattr(fd, GRD_KEPT_ATTR, nullptr, 0) >= 0 || (errno != ENODATA && errno != ENOTSUP)) return false;
    // Its kind is told by its first octets alone (a blank or a digit, or
    // the file line), which the first window holds: the file grown is of
    // the kind it was.  A headerless file found by its first record's
    // lines is detected again as renew detects it.
    if (p.windows.empty() || p.windows.front().first != 0 || p.windows.front().second.size() < 8) return false;
    const std::string &head = p.windows.front().second;
    if (!(head[0] == ' ' || (head[0] >= '0' && head[0] <= '9') ||
          (head.compare(0, 7, kFileLine) == 0 && head.compare(0, 8, "VEDOZAV4") != 0)) &&
        kind(grd_slots::detect_fd(fd)) != kind(type))
        return false;
    std::string bytes;
    for (const auto &[at, was] : p.windows) {
        bytes.assign(was.size(), '\0');
        if (GRD_read_at(fd, at, reinterpret_cast<unsigned char *>(bytes.data()), bytes.size()) != bytes.size() ||
            bytes != was)
            return false;
    }
    return true;
}

}  // namespace grd_place
