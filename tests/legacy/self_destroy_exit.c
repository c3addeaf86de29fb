/* Destroys its context from the context's own joint-status callback, then returns from main
 * at once: static objects go while the destroyed context's threads must already be gone.
 * Usage: self_destroy_exit <base port>. Exits 0 once the destroy returned 0 in the callback,
 * 2 when the login fails, 3 when no callback came within 5 s, 4 when the destroy failed. */
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>

#include "zarn/legacy/rs_api.h"

static int16_t context = -1;
static atomic_int destroyed = -1; /* the destroy's result, once the callback ran */

static void on_joint_status(const JointStatus* status, int size, void* arg) {
  (void)status;
  (void)size;
  (void)arg;
  int expected = -1;
  if (atomic_load(&destroyed) == -1) atomic_compare_exchange_strong(&destroyed, &expected, rs_destory_context(context));
}

int main(int argc, char** argv) {
  struct timespec tick = {0, 1000000};
  int polls;
  if (argc != 2) return 1;
  if (rs_initialize() != 0 || rs_create_context(&context) != 0) return 2;
  if (rs_login(context, "127.0.0.1", atoi(argv[1])) != 0) return 2;
  if (rs_setcallback_realtime_joint_status(context, on_joint_status, NULL) != 0) return 2;
  for (polls = 0; atomic_load(&destroyed) == -1; ++polls) {
    if (polls == 5000) return 3;
    nanosleep(&tick, NULL);
  }
  return atomic_load(&destroyed) == 0 ? 0 : 4;
}
