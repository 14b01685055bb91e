// core/def_read: resource defaults files, resource patterns and the
// environment variables of a resource.
#pragma once

#include <cstddef>

// Buffer sizes of DEF_get's pattern and value (terminator included).
constexpr size_t DEF_RESRC_LEN = 50;
constexpr size_t DEF_VALUE_LEN = 200;

// Closes any open defaults file and opens `filename` (NULL or "" means
// ".zevdef"; a directory is searched for "zev.cfg", ".zevdef", "Zev.res";
// '|' reads a command's output).  0 when a file is open, -1 when not.
int DEF_open(const char *filename);
// Closes the open defaults file; 0.
int DEF_close();

// The program name becomes the running program's name; 0.
int DEF_prog();
// The program title becomes `name` / `title` (a leading '+' joins it to the
// program name in resource targets); 0.
int DEF_name(const char *name);
int DEF_title(const char *title);

// Condition tags: DEF_clr_tag removes all; DEF_tag adds a copy of `str`,
// -1 when 10 tags exist already.
int DEF_clr_tag();
int DEF_tag(const char *str);

// Reads up to the next resource line that counts (conditional directives
// applied): 1 with the lower-cased pattern in `resrc` and the value in
// `value`, copied within `rlen` / `vlen` bytes; -1 at the end of the file,
// with no open file or a NULL `resrc`.
int DEF_get(char *resrc, char *value, size_t rlen = DEF_RESRC_LEN, size_t vlen = DEF_VALUE_LEN);

// 1 when pattern `string` matches the target name of resource `resrc`.
int DEF_cmp(const char *resrc, const char *string);
// 1 when pattern `string` applies to this program (its own resource name
// taken from after its last '.' or '*').
int DEF_valid(const char *string);
// Copies the text after the last '.' or '*' of `str` (after its first
// character when it has neither) into `ostr` (`len` bytes); 1.
int DEF_parse_name(const char *str, char *ostr, size_t len = DEF_RESRC_LEN);

// The first set one of "zev" + target name of `resrc`, `env` (when not
// empty) and "zev" + `resrc`, copied into `value` (`len` bytes): 1, or 0
// when none is set.
int DEF_env(const char *resrc, const char *env, char *value, size_t len = DEF_VALUE_LEN);

// Back to the state at load: program "Zev", no title, tags or levels, no
// open file.  For tests.
void DEF_reset();
