// core/mess_held: messages held back until the work that printed them
// stands (implemented with MESS_print in mess.cpp).
#pragma once

#include <string>
#include <vector>

#include "zev.h"

// Holds the messages this thread prints while it lives (those the mask
// lets through then) instead of printing them: release() prints them, in
// their order, exactly as they would have been printed then; what is not
// released is dropped with it.  For work that may be thrown away and done
// again: only what the work that stands found reaches the user.  Holds
// nest: an inner hold released hands its messages to the one around it.
// MESS_print returns 0 for a message held.
class MESS_held {
public:
    MESS_held();
    ~MESS_held();
    MESS_held(const MESS_held &) = delete;
    MESS_held &operator=(const MESS_held &) = delete;
    // Prints what was held and holds no more.
    void release();
    // Takes a message printed while it holds.
    void take(M_type type, std::string text, int lines);

private:
    struct Message {
        M_type type;
        std::string text;
        int lines;   // newlines of the format, counted for paging
    };
    std::vector<Message> held_;
    MESS_held *outer_;
    bool holding_ = true;
};
