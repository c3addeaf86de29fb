/* A C program of the C functions: creates a context, logs in, reads the joint angles, moves
 * and destroys the context. */
#include <string.h>

#include "zarn/legacy/rs_api.h"

#include "c_api_program.h"

/* Reports step `step` failed with `rc`; destroys the context when one was created. */
static int fail(int* code, int rc, int step, bool created, int16_t ctx) {
  *code = rc;
  if (created) rs_destory_context(ctx);
  return step;
}

int run_c_api_program(const char* host, int port, int* code) {
  int16_t ctx = -1;
  wayPoint_S current;
  double target[6];
  bool connected = false;
  int i;
  int rc;

  *code = 0;
  if ((rc = rs_initialize()) != 0) return fail(code, rc, 1, false, ctx);
  if ((rc = rs_create_context(&ctx)) != 0) return fail(code, rc, 2, false, ctx);
  if ((rc = rs_login(ctx, host, port)) != 0) return fail(code, rc, 3, true, ctx);
  if ((rc = rs_get_login_status(ctx, &connected)) != 0 || !connected) return fail(code, rc, 4, true, ctx);
  memset(&current, 0, sizeof current);
  if ((rc = rs_get_current_waypoint(ctx, &current)) != 0) return fail(code, rc, 5, true, ctx);
  for (i = 0; i < 6; ++i) target[i] = current.jointAngles[i] + 0.1;
  if ((rc = rs_init_global_move_profile(ctx)) != 0) return fail(code, rc, 6, true, ctx);
  if ((rc = rs_move_joint(ctx, target, false)) != 0) return fail(code, rc, 7, true, ctx);
  if ((rc = rs_logout(ctx)) != 0) return fail(code, rc, 8, true, ctx);
  if ((rc = rs_destory_context(ctx)) != 0) return fail(code, rc, 9, false, ctx);
  return 0;
}
