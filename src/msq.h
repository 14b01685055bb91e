// Loop-window message records.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== messages (mqueue) ====

// One loop-window message: a type and a text whose first character is a
// connection id or a status ('0' + the number) followed by the message and
// its NUL.  MQ_MSG_SIZE bytes of `mtext` travel; a text keeps at most
// MQ_TEXT_LEN characters.
constexpr int MQ_MSG_SIZE = 120;
constexpr int MQ_TEXT_LEN = 118;
struct mqueuebuf {
    long mtype;
    char mtext[124];
};

// ==== end messages (mqueue) ====

