// core/system: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
const char *ZEV_version();
[[noreturn]] void ZEV_exit(int status);
char *ZEV_prompts(const char *prompt, char *str, int length);
