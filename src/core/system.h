// core/system: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// The version text of the package.
const char *ZEV_version();
// Prints `prompt` and reads one line; its first word, at most length-1
// characters, goes into `str`.  An answer beginning with "exit" ends the
// process with status 0.  Returns `str`.
char *ZEV_prompts(const char *prompt, char *str, int length);
// end stand-in declarations
