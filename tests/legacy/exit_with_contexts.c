/* Returns from main without cleaning up, as many C programs do.
 * Usage: exit_with_contexts <mode> <base port>.
 *   log:       one context with a log callback, logged in, then main returns.
 *   logged-in: two logged-in contexts with joint-status callbacks, one of which takes 50 ms;
 *              main returns while that one runs.
 * Exits 0 once main returned (the exit itself must not crash), 2 when a call failed, 3 when
 * no callback came within 5 s. */
#include <stdatomic.h>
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

int main(int argc, char** argv) {
  struct timespec tick = {0, 1000000};
  int16_t first = -1, second = -1;
  int port, polls;
  if (argc != 3) return 1;
  port = atoi(argv[2]);
  if (rs_initialize() != 0 || rs_create_context(&first) != 0) return 2;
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
