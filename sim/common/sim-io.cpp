// Host I/O layer: forwards console, file and time requests to the state's host interface.
#include "sim/common/sim-io.h"

#include <cstdio>
#include <cstdlib>

#include "sim/common/sim-engine.h"

int sim_io_start(simulator_state *sd) { return sd->callback->initialize(sd->callback); }
int sim_io_finish(simulator_state *sd) { return sd->callback->shutdown(sd->callback); }
int sim_io_remove_file(simulator_state *sd, const char *path) { return sd->callback->unlink(sd->callback, path); }
std::int64_t sim_io_host_time(simulator_state *sd) { return sd->callback->time(sd->callback); }
int sim_io_run_shell(simulator_state *sd, const char *command) { return sd->callback->system(sd->callback, command); }
int sim_io_rename_file(simulator_state *sd, const char *old_path, const char *new_path) {
  return sd->callback->rename(sd->callback, old_path, new_path);
}
int sim_io_write_fd(simulator_state *sd, int fd, const char *buf, int len) {
  return sd->callback->write(sd->callback, fd, buf, len);
}
int sim_io_read_fd(simulator_state *sd, int fd, char *buf, int len) {
  return sd->callback->read(sd->callback, fd, buf, len);
}
int sim_io_read_fd_alt(simulator_state *sd, int fd, char *buf, int len) {
  return sd->callback->read(sd->callback, fd, buf, len);
}
int sim_io_open_file(simulator_state *sd, const char *path, int target_flags) {
  return sd->callback->open(sd->callback, path, target_flags);
}
std::int64_t sim_io_seek_fd(simulator_state *sd, int fd, std::int32_t offset, int whence) {
  return sd->callback->lseek(sd->callback, fd, offset, whence);
}
int sim_io_fd_is_tty(simulator_state *sd, int fd) { return sd->callback->isatty(sd->callback, fd); }
int sim_io_last_errno(simulator_state *sd) { return sd->callback->target_errno(sd->callback); }
int sim_io_close_fd(simulator_state *sd, int fd) { return sd->callback->close(sd->callback, fd); }
int sim_io_stat_path(simulator_state *sd, const char *path, struct stat *buf) {
  return sd->callback->stat(sd->callback, path, buf);
}
int sim_io_stat_fd(simulator_state *sd, int fd, struct stat *buf) {
  return sd->callback->fstat(sd->callback, fd, buf);
}

void sim_io_console_vprintf(simulator_state *sd, const char *fmt, std::va_list ap) {
  sd->callback->console_vprintf(sd->callback, fmt, ap);
}
void sim_io_console_printf(simulator_state *sd, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  sim_io_console_vprintf(sd, fmt, ap);
  va_end(ap);
}
void sim_io_error_vprintf(simulator_state *sd, const char *fmt, std::va_list ap) {
  sd->callback->error_vprintf(sd->callback, fmt, ap);
}
void sim_io_error_printf(simulator_state *sd, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  sim_io_error_vprintf(sd, fmt, ap);
  va_end(ap);
}

int sim_io_write_stdout(simulator_state *sd, const char *buf, int len) {
  switch (stdio_mode) {
    case DO_USE_STDIO: return sd->callback->write_console(sd->callback, buf, len);
    case DONT_USE_STDIO: return sd->callback->write(sd->callback, 1, buf, len);
    default: sim_io_fatal(sd, "sim_io_write_stdout: unaccounted switch\n");
  }
}
void sim_io_flush_stdout(simulator_state *sd) {
  switch (stdio_mode) {
    case DO_USE_STDIO: sd->callback->flush_console(sd->callback); return;
    case DONT_USE_STDIO: return;
    default: sim_io_fatal(sd, "sim_io_flush_stdout: unaccounted switch\n");
  }
}
int sim_io_write_stderr(simulator_state *sd, const char *buf, int len) {
  switch (stdio_mode) {
    case DO_USE_STDIO: return sd->callback->write_error_console(sd->callback, buf, len);
    case DONT_USE_STDIO: return sd->callback->write(sd->callback, 2, buf, len);
    default: sim_io_fatal(sd, "sim_io_write_stderr: unaccounted switch\n");
  }
}
void sim_io_flush_stderr(simulator_state *sd) {
  switch (stdio_mode) {
    case DO_USE_STDIO: sd->callback->flush_error_console(sd->callback); return;
    case DONT_USE_STDIO: return;
    default: sim_io_fatal(sd, "sim_io_flush_stderr: unaccounted switch\n");
  }
}
int sim_io_read_stdin(simulator_state *sd, char *buf, int len) {
  switch (stdio_mode) {
    case DO_USE_STDIO: return sd->callback->read_console(sd->callback, buf, len);
    case DONT_USE_STDIO: return sd->callback->read(sd->callback, 0, buf, len);
    default: sim_io_fatal(sd, "sim_io_read_stdin: unaccounted switch\n");
  }
}

void sim_io_vfatal(simulator_state *sd, const char *fmt, std::va_list ap) {
  if (sd != nullptr && sd->callback != nullptr) {
    sd->callback->error_vprintf(sd->callback, fmt, ap);
    sd->callback->fatal_error(sd->callback, " ");
    std::exit(1);  // a replaced fatal slot that returns still ends the process
  }
  std::vfprintf(stderr, fmt, ap);
  std::fputs("\n", stderr);
  std::abort();
}

void sim_io_fatal(simulator_state *sd, const char *fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  sim_io_vfatal(sd, fmt, ap);
}

// The host is asked on every 18th call: the countdown runs from 16 to -1.
static std::int32_t poll_countdown = 16;

void sim_io_poll_reset() { poll_countdown = 16; }

void sim_io_poll_interrupt(simulator_state *sd) {
  host_interface *cb = sd->callback;
  if (cb->poll_interrupt == nullptr) return;
  if (poll_countdown < 0) {
    poll_countdown = 16;
    if (cb->poll_interrupt(cb)) sim_request_stop(sd);
  } else {
    --poll_countdown;
  }
}
