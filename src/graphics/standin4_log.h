// Test hook of the stand-ins for frames, images, map passes, labels and
// dumps (owner modules not built yet): each call they take is appended to
// one log, in order, as its name and arguments ("gcreate_frame 1").
#pragma once

#include <string>
#include <vector>

std::vector<std::string> &STANDIN4_calls();
// Empties the log and the stand-in frame table (no frames, looping off).
void STANDIN4_reset();
