/* The C functions of the older interface, first steps: create a context, log in, read the
 * joint angles, move to a joint target and check that the arm arrived, read a board input by
 * name, log out, destroy the context.
 *
 * Usage: legacy_c_api HOST BASE_PORT   (RPC on BASE_PORT + 4, real-time data on BASE_PORT + 10;
 * HOST is an IP address). Exits 0 when every step did what it shows. */
#define _POSIX_C_SOURCE 199309L /* nanosleep */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <zarn/legacy/rs_api.h>

/* Prints the failed step with its result code; returns 1. */
static int failed(const char* step, int rc) {
  fprintf(stderr, "%s failed: %d\n", step, rc);
  return 1;
}

/* The steps on a logged-in context. */
static int run(int16_t ctx) {
  wayPoint_S now;
  double target[6];
  double input = -1.0;
  struct timespec tick = {0, 10000000}; /* 10 ms between reads */
  int i, rc, polls;

  if ((rc = rs_get_current_waypoint(ctx, &now)) != 0) return failed("reading the joint angles", rc);
  printf("joints:");
  for (i = 0; i < 6; ++i) printf(" %.4f", now.jointAngles[i]);
  printf("\n");

  /* A small joint move, queued without waiting; then the joint angles are read until every
   * joint is at its target (at most 10 s). */
  for (i = 0; i < 6; ++i) target[i] = now.jointAngles[i] + 0.05;
  if ((rc = rs_init_global_move_profile(ctx)) != 0) return failed("the move profile", rc);
  if ((rc = rs_move_joint(ctx, target, false)) != 0) return failed("the joint move", rc);
  for (polls = 0;; ++polls) {
    if ((rc = rs_get_current_waypoint(ctx, &now)) != 0) return failed("reading the joint angles", rc);
    for (i = 0; i < 6 && fabs(now.jointAngles[i] - target[i]) <= 1e-3; ++i) {
    }
    if (i == 6) break;
    if (polls == 1000) {
      fprintf(stderr, "joint %d at %.4f, not at its target %.4f\n", i + 1, now.jointAngles[i], target[i]);
      return 1;
    }
    nanosleep(&tick, NULL);
  }
  printf("arrived\n");

  /* Board IO by name: kind 4 is the standard digital inputs. */
  if ((rc = rs_get_board_io_status_by_name(ctx, 4, "U_DI_00", &input)) != 0) return failed("reading U_DI_00", rc);
  printf("U_DI_00 = %.0f\n", input);
  return 0;
}

int main(int argc, char** argv) {
  int16_t ctx = -1;
  int rc, status;

  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf("usage: %s HOST BASE_PORT   (RPC on BASE_PORT + 4, real-time data on BASE_PORT + 10; HOST is an "
           "IPv4 address)\n", argv[0]);
    return 0;
  }
  if (argc != 3) {
    fprintf(stderr, "usage: %s HOST BASE_PORT\n", argv[0]);
    return 2;
  }
  if ((rc = rs_initialize()) != 0) return failed("rs_initialize", rc);
  if ((rc = rs_create_context(&ctx)) != 0) return failed("creating a context", rc);
  if ((rc = rs_login(ctx, argv[1], atoi(argv[2]))) != 0) {
    rs_destory_context(ctx);
    return failed("the login", rc);
  }
  status = run(ctx);
  if ((rc = rs_logout(ctx)) != 0) status = failed("the logout", rc);
  if ((rc = rs_destory_context(ctx)) != 0) status = failed("destroying the context", rc);
  rs_uninitialize();
  if (status == 0) printf("Done.\n");
  return status;
}
