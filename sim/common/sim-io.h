// Host I/O layer: the simulator's console, files and fatal errors through its host interface.
#pragma once

#include <cstdarg>

#include "sim/common/sim-base.h"

int sim_io_start(simulator_state *sd);
int sim_io_finish(simulator_state *sd);
int sim_io_remove_file(simulator_state *sd, const char *path);
std::int64_t sim_io_host_time(simulator_state *sd);
int sim_io_run_shell(simulator_state *sd, const char *command);
int sim_io_rename_file(simulator_state *sd, const char *old_path, const char *new_path);
int sim_io_write_fd(simulator_state *sd, int fd, const char *buf, int len);
int sim_io_read_fd(simulator_state *sd, int fd, char *buf, int len);
int sim_io_read_fd_alt(simulator_state *sd, int fd, char *buf, int len);
int sim_io_open_file(simulator_state *sd, const char *path, int target_flags);
std::int64_t sim_io_seek_fd(simulator_state *sd, int fd, std::int32_t offset, int whence);
int sim_io_fd_is_tty(simulator_state *sd, int fd);
int sim_io_last_errno(simulator_state *sd);
int sim_io_close_fd(simulator_state *sd, int fd);
int sim_io_stat_path(simulator_state *sd, const char *path, struct stat *buf);
int sim_io_stat_fd(simulator_state *sd, int fd, struct stat *buf);

void sim_io_console_printf(simulator_state *sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void sim_io_console_vprintf(simulator_state *sd, const char *fmt, std::va_list ap);
void sim_io_error_printf(simulator_state *sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void sim_io_error_vprintf(simulator_state *sd, const char *fmt, std::va_list ap);

// Console operations switched on stdio_mode.
int sim_io_write_stdout(simulator_state *sd, const char *buf, int len);
void sim_io_flush_stdout(simulator_state *sd);
int sim_io_write_stderr(simulator_state *sd, const char *buf, int len);
void sim_io_flush_stderr(simulator_state *sd);
int sim_io_read_stdin(simulator_state *sd, char *buf, int len);

// Ends the process: through the interface's fatal slot with a state, else abort.
[[noreturn]] void sim_io_fatal(simulator_state *sd, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void sim_io_vfatal(simulator_state *sd, const char *fmt, std::va_list ap);

// Asks the host for an interrupt on every 18th call; a request stops the run.
void sim_io_poll_interrupt(simulator_state *sd);
// Resets the poll countdown to its start value (tests).
void sim_io_poll_reset();
