// core/system: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// The version text of the package.
const char *ZEV_version();
// end stand-in declarations
[[noreturn]] void ZEV_exit(int status);
char *ZEV_prompts(const char *prompt, char *str, int length);
