/* Returns from main without cleaning up, as many C programs do.
 * Usage: exit_with_contexts <mode> <base port>.
 *   log:       one context with a log callback, logged in, then main returns.
 *   logged-in: two logged-in contexts with joint-status callbacks, one of which takes 50 ms;
 *              main returns while that one runs.
 *   fork-exit: one logged-in context with a joint-status callback; a forked child calls
 *              exit(0) without touching the library; the parent goes on streaming.
 *   fork-own:  the same, and the child creates and logs in a context of its own, then
 *              returns from main.
 *   exit-in-callback: a joint-status callback calls exit(3).
 *   atexit-login: an atexit handler creates a context, logs in and reads the robot state.
 * Exits 0 once main returned (the exit itself must not crash), 2 when a call failed, 3 when
 * no callback came within 5 s; the fork modes exit 4 when the parent's stream, login or next
 * call suffered from the child, 5 when the child did not exit with 0. */
#include <stdatomic.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zarn/legacy/rs_api.h"

static atomic_int logLines = 0;
static atomic_int fastCalls = 0;
static atomic_int slowInside = 0;

static void on_log(int level, const char* text, void* arg) {
  (void)level;
  (void)text;
  (void)arg;
  atomic_fetch_add(&logLines, 1);
}

static void on_fast(const JointStatus* status, int size, void* arg) {
  (void)status;
  (void)size;
  (void)arg;
  atomic_fetch_add(&fastCalls, 1);
}

static void on_slow(const JointStatus* status, int size, void* arg) {
  struct timespec slow = {0, 50000000};
  (void)status;
  (void)size;
  (void)arg;
  atomic_store(&slowInside, 1);
  nanosleep(&slow, NULL);
}

static int atexitPort = 0;

/* A forked child, and a process that exits from a callback, leave what the library cannot
 * free there (inherited contexts and their threads' data, the callback's own context) to the
 * ending process: no leak report for those under LeakSanitizer. */
static volatile int leftBehind = 0;
__attribute__((visibility("default"))) int __lsan_is_turned_off(void);
int __lsan_is_turned_off(void) { return leftBehind; }

static void on_exit_now(const JointStatus* status, int size, void* arg) {
  (void)status;
  (void)size;
  (void)arg;
  leftBehind = 1;
  exit(3);
}

/* Remote calls from an atexit handler work or fail with a code; the status says which. */
static void login_at_exit(void) {
  int16_t id = -1;
  int state = -1;
  if (rs_create_context(&id) != 0 || rs_login(id, "127.0.0.1", atexitPort) != 0 ||
      rs_get_robot_state(id, &state) != 0)
    _exit(2);
}

/* Waits up to 5 s for `more` joint-status callbacks beyond those counted so far. */
static int await_calls(int more) {
  struct timespec tick = {0, 1000000};
  const int target = atomic_load(&fastCalls) + more;
  int polls;
  for (polls = 0; atomic_load(&fastCalls) < target; ++polls) {
    if (polls == 5000) return 0;
    nanosleep(&tick, NULL);
  }
  return 1;
}

/* The parent logs in, forks a child that exits (after a login of its own with `own`), and
 * checks that its stream, its login and its next call are as before. */
static int fork_and_go_on(int16_t first, int port, int own) {
  int status = 0, state = -1;
  bool connected = false;
  pid_t child;
  if (rs_setcallback_realtime_joint_status(first, on_fast, NULL) != 0) return 2;
  if (!await_calls(2)) return 3;
  child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    int16_t mine = -1;
    leftBehind = 1;
    if (!own) exit(0);
    if (rs_create_context(&mine) != 0 || rs_login(mine, "127.0.0.1", port) != 0 ||
        rs_get_robot_state(mine, &state) != 0)
      exit(6);
    return 0; /* from main: the exit guard and the registry run in the child */
  }
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "child status %d\n", status);
    return 5;
  }
  if (!await_calls(10)) return 4;
  if (rs_get_login_status(first, &connected) != 0 || !connected) return 4;
  if (rs_get_robot_state(first, &state) != 0) return 4;
  return 0;
}

int main(int argc, char** argv) {
  struct timespec tick = {0, 1000000};
  int16_t first = -1, second = -1;
  int port, polls;
  if (argc != 3) return 1;
  port = atoi(argv[2]);
  if (strcmp(argv[1], "atexit-login") == 0) {
    atexitPort = port;
    atexit(login_at_exit);
    return 0;
  }
  if (rs_initialize() != 0 || rs_create_context(&first) != 0) return 2;
  if (strncmp(argv[1], "fork-", 5) == 0) {
    if (rs_login(first, "127.0.0.1", port) != 0) return 2;
    return fork_and_go_on(first, port, strcmp(argv[1], "fork-own") == 0);
  }
  if (strcmp(argv[1], "exit-in-callback") == 0) {
    if (rs_login(first, "127.0.0.1", port) != 0) return 2;
    if (rs_setcallback_realtime_joint_status(first, on_exit_now, NULL) != 0) return 2;
    for (polls = 0; polls < 5000; ++polls) nanosleep(&tick, NULL); /* the callback ends the process */
    return 3;
  }
  if (strcmp(argv[1], "log") == 0) {
    if (rs_setcallback_robot_loginfo(first, on_log, NULL) != 0) return 2;
    if (rs_login(first, "127.0.0.1", port) != 0) return 2;
    return atomic_load(&logLines) > 0 ? 0 : 3;
  }
  if (rs_create_context(&second) != 0) return 2;
  if (rs_login(first, "127.0.0.1", port) != 0 || rs_login(second, "127.0.0.1", port) != 0) return 2;
  if (rs_setcallback_realtime_joint_status(first, on_fast, NULL) != 0) return 2;
  if (rs_setcallback_realtime_joint_status(second, on_slow, NULL) != 0) return 2;
  for (polls = 0; atomic_load(&fastCalls) < 2 || !atomic_load(&slowInside); ++polls) {
    if (polls == 5000) return 3;
    nanosleep(&tick, NULL);
  }
  return 0;
}
