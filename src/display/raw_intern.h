// display/raw_intern: the state of one open point-data file, shared by the
// reader (raw_read) and the writer (raw_tool).
#pragma once

#include <array>

#include "core/files.h"
#include "zevraw.h"

constexpr int RAW_MAX_FIELDS = 75;
constexpr int RAW_NAME_LEN = 20;
constexpr int RAW_INFO_LEN = 60;
constexpr int RAW_FMT_LEN = 40;

struct RAW_file {
    FILE_ptr file;            // the open stream
    int fd = -1;              // -1 while being opened, 1 once open
    int type = 0;             // RAW_file_type
    int access = 0;           // 0 read, 1 write, 2 append
    int num = 0;              // record counter for positioning
    int ind = 0;              // value-by-value cursor: 0 none, >0 offset, -1 line given
    int cur_field = 0;        // field index of the value given last
    int num_field = 0;        // number of header fields
    int field_off = 0;        // leading tokens that identify and locate a record
    bool field_list = false;  // the header had a '!' description and a field list
    std::array<std::array<char, RAW_NAME_LEN>, RAW_MAX_FIELDS> field{};
    std::array<std::array<char, RAW_INFO_LEN>, RAW_MAX_FIELDS> field_info{};
    std::array<std::array<char, RAW_FMT_LEN>, RAW_MAX_FIELDS> field_fmt{};
    std::array<int, 3> field_ind{};  // offsets of the id, the next token, the longitude

    bool is_stdio() const { return file.get() == stdin || file.get() == stdout; }
    bool has_header() const { return type == RAW_TYPE_ZEVRAW || type == RAW_TYPE_ZEVRAW2; }
};

// The one gate of the slot table: the file of slot `raw_fd`, or NULL for a
// slot out of range or empty.
RAW_file *RAW_slot(int raw_fd);

// Copies at most size - 1 characters of `src` into `dst` and ends it.
void RAW_copy(char *dst, const char *src, size_t size);
template <size_t N>
void RAW_copy(char (&dst)[N], const char *src) { RAW_copy(dst, src, N); }
template <size_t N>
void RAW_copy(std::array<char, N> &dst, const char *src) { RAW_copy(dst.data(), src, N); }

// Whether `fmt` is a printf format that converts exactly one floating value
// (flags, width and precision of at most three digits each, one of
// f F e E g G a A; "%%" is text):
// the only number formats a user's text may hand to printf.
bool RAW_one_float_format(const char *fmt);
