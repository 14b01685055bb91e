// JPEG streams on an open file as rows of 16-bit samples.  8-bit frames go
// through libjpeg-turbo (IJG API, library version 62); 12-bit frames, which
// that library does not decode, through our own sequential decoder
// (jpeg_seq.cpp).  libjpeg's fatal errors come back here through an error
// manager that jumps out of the library instead of ending the process.
#include "satellite/jpeg_rows.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "core/mess.h"
#include "satellite/jpeg_seq.h"

namespace {

constexpr M_type kWarn = 192;
constexpr M_type kDebug = 0x80000000;

struct ErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf jump;
    int warnings = 0;
};

void on_error(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    MESS_print(kWarn, "%s\n", text);
    std::longjmp(reinterpret_cast<ErrorMgr *>(cinfo->err)->jump, 1);
}

// Warnings (level -1) at the error level, the first one only unless
// tracing; trace lines at the debug level.
void on_message(j_common_ptr cinfo, int level)
{
    ErrorMgr *err = reinterpret_cast<ErrorMgr *>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    if (level < 0) {
        if (err->warnings++ == 0 || err->pub.trace_level >= 3) {
            (*cinfo->err->format_message)(cinfo, text);
            MESS_print(kWarn, "%s\n", text);
        }
        ++err->pub.num_warnings;
    } else if (err->pub.trace_level >= level) {
        (*cinfo->err->format_message)(cinfo, text);
        MESS_print(kDebug, "%s\n", text);
    }
}

// Reads the rest of the file from the current position.
std::vector<unsigned char> read_rest(FILE *f)
{
    std::vector<unsigned char> v;
    unsigned char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + got);
    return v;
}

}  // namespace

struct JPEG_rows::Impl {
    bool own = false;
    bool failed = false;
    bool started = false;
    // libjpeg
    jpeg_decompress_struct cinfo{};
    ErrorMgr err{};
    bool created = false;
    JSAMPARRAY row = nullptr;
    // own decoder
    JSEQ_image image;
    int next = 0;
    std::vector<unsigned char> bytes;
    size_t data_bytes = 0;
    std::vector<uint16_t> out;

    ~Impl() { destroy(); }

    void destroy()
    {
        if (created) jpeg_destroy_decompress(&cinfo);
        created = false;
    }

    // The libjpeg calls, each behind the error manager's jump point.  No
    // object with a destructor lives between setjmp and the library calls.
    int lib_start(FILE *file, bool trace, const std::vector<unsigned char> *mem)
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = on_error;
        err.pub.emit_message = on_message;
        if (setjmp(err.jump)) {
            failed = true;
            return -1;
        }
        jpeg_CreateDecompress(&cinfo, 62, sizeof(jpeg_decompress_struct));
        created = true;
        if (trace) err.pub.trace_level += 1;
        if (mem)
            jpeg_mem_src(&cinfo, mem->data(), static_cast<unsigned long>(mem->size()));
        else
            jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                         cinfo.output_width * cinfo.output_components, 1);
        out.assign(size_t(cinfo.output_width) * cinfo.output_components, 0);
        return 0;
    }

    const uint16_t *lib_row()
    {
        if (failed || cinfo.output_scanline >= cinfo.output_height) return nullptr;
        if (setjmp(err.jump)) {
            failed = true;
            return nullptr;
        }
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) return nullptr;
        const JSAMPLE *s = row[0];
        for (size_t i = 0; i < out.size(); ++i) out[i] = s[i];
        return out.data();
    }

    int lib_finish()
    {
        if (!created) return failed ? -1 : 0;
        if (!failed) {
            if (setjmp(err.jump)) {
                failed = true;
            } else {
                // Rows not read are skipped so that the trailer is checked.
                while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
                jpeg_finish_decompress(&cinfo);
            }
        }
        destroy();
        return failed ? -1 : 0;
    }
};

JPEG_rows::JPEG_rows() : impl_(std::make_unique<Impl>()) {}
JPEG_rows::~JPEG_rows() = default;

int JPEG_rows::start(FILE *file, bool trace, JPEG_backend which)
{
    impl_ = std::make_unique<Impl>();
    Impl &m = *impl_;
    m.started = true;
    if (!file) {
        m.failed = true;
        return -1;
    }
    const off_t pos = ftello(file);
    m.bytes = read_rest(file);
    m.data_bytes = m.bytes.size();
    const int prec = JSEQ_precision(m.bytes.data(), m.bytes.size());
    m.own = which == JPEG_backend::own || (which == JPEG_backend::automatic && prec != 8 && prec > 0);
    if (!m.own) {
        // libjpeg reads the file itself; a stream that cannot go back (a
        // pipe) is handed over from memory.
        const bool back = pos >= 0 && fseeko(file, pos, SEEK_SET) == 0;
        if (back) {
            m.bytes.clear();
            m.bytes.shrink_to_fit();
        }
        return m.lib_start(file, trace, back ? nullptr : &m.bytes);
    }
    const int res = JSEQ_decode(m.bytes.data(), m.bytes.size(), &m.image);
    m.bytes.clear();
    m.bytes.shrink_to_fit();
    if (res < 0) {
        m.failed = true;
        return -1;
    }
    return 0;
}

int JPEG_rows::width() const
{
    return impl_->own ? impl_->image.width : static_cast<int>(impl_->cinfo.output_width);
}

int JPEG_rows::height() const
{
    return impl_->own ? impl_->image.height : static_cast<int>(impl_->cinfo.output_height);
}

int JPEG_rows::components() const
{
    return impl_->own ? impl_->image.components : impl_->cinfo.output_components;
}

int JPEG_rows::precision() const
{
    return impl_->own ? impl_->image.precision : impl_->cinfo.data_precision;
}

size_t JPEG_rows::data_bytes() const { return impl_->data_bytes; }

const uint16_t *JPEG_rows::next_row()
{
    Impl &m = *impl_;
    if (m.failed) return nullptr;
    if (!m.own) return m.lib_row();
    if (m.next >= m.image.height) return nullptr;
    const size_t n = size_t(m.image.width) * m.image.components;
    return m.image.samples.data() + n * m.next++;
}

bool JPEG_rows::failed() const { return impl_->failed; }

int JPEG_rows::finish()
{
    Impl &m = *impl_;
    if (!m.own) return m.lib_finish();
    m.image = JSEQ_image{};
    return m.failed ? -1 : 0;
}

void JPEG_rows::color_info(int *space, int *quantize, int *colors, int *cmap) const
{
    const Impl &m = *impl_;
    if (m.own) {
        *space = m.image.components == 1 ? JCS_GRAYSCALE : m.image.components == 3 ? JCS_RGB : JCS_UNKNOWN;
        *quantize = 0;
        *colors = 0;
        *cmap = 0;
        return;
    }
    *space = m.cinfo.out_color_space;
    *quantize = m.cinfo.quantize_colors;
    *colors = m.cinfo.actual_number_of_colors;
    *cmap = m.cinfo.colormap != nullptr;
}
