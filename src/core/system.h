// core/system: version text, exit, background runs, child processes, the
// table of background children, sleeping and elapsed time, process size and
// the line prompts (with their "set" and "exit" commands).
#pragma once

#include <sys/time.h>

#include <cstdio>

// Exit statuses of the programs of the package.
enum ZEV_exit_status {
    ZEV_EXIT_NORMAL = 0,      // normal end, help, "list", "exit", parent of a background run
    ZEV_EXIT_FAILURE = 1,     // no background run; JPEG decoder error; child file not opened
    ZEV_EXIT_EXEC = 2,        // a child program cannot be executed
    ZEV_EXIT_GRAPHICS = 4,    // graphics kernel, workstation or X server error
    ZEV_EXIT_TIMEOUT = 7,     // a loop window does not answer in time
    ZEV_EXIT_NO_INPUT = 10,   // no input file, or it cannot be read
    ZEV_EXIT_NO_STATION = 31, // no station at the station prompt
    ZEV_EXIT_DOMAIN = 43      // invalid domain text at the region prompt
};

// Number of slots of the table of background children.
constexpr int ZEV_MAX_PROC = 10;

// ---- Version and exit ----

// The version text of the package.
const char *ZEV_version();
// Ends the process with `status` (standard streams flushed); does not return.
[[noreturn]] void ZEV_exit(int status);
// The process id.
int ZEV_get_pid();
// The status a run ends with when it ends of itself: 0, or the status of
// the first failure recorded with ZEV_set_run_status (an output asked for
// and not made).  A status of 0 records nothing.
void ZEV_set_run_status(int status);
int ZEV_get_run_status();

// ---- Background and children ----

// Moves the program into the background: the parent ends with the run
// status (ZEV_get_run_status, 0 when nothing failed); the
// child gets the default interrupt action, "/dev/null" as standard input,
// output and error and a new process group, and returns 1.  Returns 0 (in
// the one process, nothing split) when "/dev/null" cannot be opened or the
// process cannot be split.
int ZEV_back_proc();
// Runs `filename` (searched along PATH) with the argument list `argv`
// (NULL-terminated, argv[0] the program name) and the environment `env`
// (NULL: the current one).  Flag 2: in the background; flag 1: the child
// changes its working directory to `filename` before executing it.
// Background: standard input from the child input file or "/dev/null",
// standard output to the child output file when set, a new process group;
// returns the child's slot, or -1 when no slot is free (no child started).
// Foreground: redirections only for the names set; waits for the child
// (clearing the slots of recorded children that end meanwhile) and returns
// its exit status (128 + the signal number when a signal ended it).
// In the child, a file that cannot be opened gives status 1 and a program
// that cannot be executed status 2.  -1 when no process can be created.
int ZEV_run(const char *filename, char *const argv[], char *const env[], int flag);
// Runs func(arg) in a child process (default interrupt action) whose exit
// status is the function's result; waits as ZEV_run in the foreground and
// returns that status; -1 when no process can be created.
int ZEV_run_func(int (*func)(int), int arg);
// Child input and output file names for later runs (NULL or empty: none).
// Return 1.
int ZEV_set_infile(const char *name);
int ZEV_set_outfile(const char *name);

// The table of background children: ZEV_MAX_PROC slots, all free at start.
// Records a child in the first free slot (the name is cut to 14
// characters); the slot, or -1 when no slot is free.
int ZEV_add_proc(int pid, const char *name);
// One more than the highest slot ever filled.
int ZEV_numproc();
// The slot recording `pid`, or -1.
int ZEV_proc(int pid);
// The id of a slot (-1 for a free slot or a slot number out of range).
int ZEV_proc_id(int proc);
// The name of a slot ("" for a free slot, NULL out of range).
const char *ZEV_proc_name(int proc);
// Sets a slot's id.  0, or -1 for a slot number out of range.
int ZEV_set_proc(int proc, int value);
// Frees a slot.  0, or -1 for a slot number out of range.
int ZEV_clr_proc(int proc);
// 1 when the slot's id is 0 or more and that process still exists; else the
// slot is freed (when it held an id) and the result is 0.
int ZEV_chk_proc(int proc);

// ---- Time and size ----

// For secs > 0: adds secs to the slept total, sleeps that long, returns 0;
// otherwise -1 without sleeping.
int ZEV_sleep(float secs);
// Records the start time and empties the slept total.  Returns 0.
int ZEV_init_time();
// Seconds since ZEV_init_time, with microsecond resolution.
float ZEV_elapse_time();
// The virtual size of the process in bytes (from "/proc/<pid>/stat"); 0
// when it cannot be read.
long ZEV_get_virt_mem();

// ---- Prompts ----
// Each prompt prints its text at level 15, reads one line from standard
// input (the first 79 characters count; the rest of a longer line is
// dropped), removes the line end and trailing blanks and takes its answer.
// The end of the input counts as an empty line.  A line holding a command
// ("set ...", "exit") is carried out and the prompt repeated.

// The first word, at most length-1 characters (length below 2 counts as 2),
// into `str` (a new buffer of length+1 characters, released with free, when
// `str` is NULL).  Returns `str`, NULL when no buffer could be had.
char *ZEV_prompts(const char *prompt, char *str, int length);
// The first word, at most 19 characters, into `str` (a new buffer of 81
// characters when NULL).  Only the first word is tried as a command, so a
// "set" line lists the resources.
char *ZEV_promptl(const char *prompt, char *str);
// The number the line begins with; a line without one is asked again; an
// empty line gives 0.
float ZEV_promptf(const char *prompt);
int ZEV_promptd(const char *prompt);
// Carries out a command line: "set" alone lists the resources; "set name
// value" or "set name=value" stores a resource; "exit" ends the program with
// status 0 (both recognised by their first letters, any case).  1 for a set
// command, 0 for a text that is no command.
int ZEV_set_command(const char *string);

// Test seam: the stream the prompts read (NULL: standard input).
void ZEV_set_prompt_input(FILE *input);
// Test seam: the clock of ZEV_init_time and ZEV_elapse_time (NULL:
// gettimeofday).
using ZEV_clock = int (*)(struct timeval *now);
void ZEV_set_clock(ZEV_clock clock);
// Test seam: back to the start state (free process table, no child files,
// time state zero, prompts reading standard input, the system clock).
void ZEV_reset();
