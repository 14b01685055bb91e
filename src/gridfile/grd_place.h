// gridfile/grd_place: the place a slot reading a file of package records
// keeps through a change of its file that only grew (the argument why that
// is safe stands in grd_place.cpp).  Internal to the grid-file module: the
// slot table (grd_read.cpp) takes the place after each read under the lock
// and asks whether it stands when the file moved.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gridfile/grd_format.h"
#include "gridfile/grd_lock.h"

namespace grd_place {

// The place of a slot's last locked read and the octets it rests on;
// `num` -1: none.
struct Place {
    int num = -1;
    GRD_layer_pos pos;
    long long size = 0;   // the file's size then
    // Octets of the file then: its start, the slot's record, its end.
    std::vector<std::pair<long, std::string>> windows;
};

// Types whose slots keep their place through growth: the package's text
// and binary records, the files appends go to.
bool grows_on(int type);

// After a read under the lock of a slot of package records standing at
// record `num` with positions `pos`: the place it left in *p, with the
// octets it rests on, in the open file `fd` as the lock's look `now` found
// it.  None when the file cannot be read so.
void take_place(Place *p, int num, const GRD_layer_pos &pos, int fd, const GRD_lock_seen &now);

// Whether the open file `fd` of a slot of type `type` standing at record
// `num` with positions `pos`, found moved by the look `now` under the lock,
// only grew since the place `p` was taken: the place then stands.
bool kept_place(const Place &p, int type, int num, const GRD_layer_pos &pos, int fd, const GRD_lock_seen &now);

}  // namespace grd_place
