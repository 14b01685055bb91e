// Levelled messages: every text for the user goes through MESS_print.
#include "core/mess.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
struct State {
    M_type mask = 0xFFFFF;
    MESS_writer writer = nullptr;
};
State st;

std::string vformat(const char *fmt, va_list ap)
{
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap2);
    va_end(ap2);
    if (n <= 0) return std::string();
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    return std::string(buf.data(), static_cast<size_t>(n));
}
}  // namespace

void MESS_set_writer(MESS_writer writer) { st.writer = writer; }

int MESS_print(M_type type, const char *mess, ...)
{
    if (!(type & st.mask) || !mess) return 0;
    va_list ap;
    va_start(ap, mess);
    std::string text = vformat(mess, ap);
    va_end(ap);
    if (st.writer) {
        st.writer(type, text);
    } else {
        FILE *out = (type & 0xF0u) ? stderr : stdout;
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
    }
    return 1;
}
