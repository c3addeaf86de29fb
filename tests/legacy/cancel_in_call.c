/* A worker logs in where nothing listens; the login's log line goes to a standard error that is
 * a full pipe, so the call waits inside the library, and the main thread cancels the worker
 * there. Then the pipe is read, and the worker destroys its context (its receive thread is
 * joined: another wait that is a cancellation point).
 * Usage: cancel_in_call <port where nothing listens>. Exits 0 when the worker's calls returned
 * their codes and the worker then ended as cancelled; 2 when setting up failed, 3 when the
 * worker did not end within 30 s, 4 when it ended otherwise than cancelled, 5 when its calls
 * gave other codes. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "zarn/legacy/rs_api.h"

static int port;
static atomic_int inside = 0;
static atomic_int login = 12345, destroy = 12345; /* the calls' codes once they returned */
static int pipe_ends[2];

static void* work(void* arg) {
  int16_t context = -1;
  (void)arg;
  if (rs_create_context(&context) != 0) return NULL;
  atomic_store(&inside, 1);
  atomic_store(&login, rs_login(context, "127.0.0.1", port));
  atomic_store(&destroy, rs_destory_context(context));
  pthread_testcancel(); /* as a worker's next read or sleep would */
  return NULL;
}

static void* read_all(void* arg) {
  char buffer[65536];
  (void)arg;
  while (read(pipe_ends[0], buffer, sizeof buffer) > 0) {
  }
  return NULL;
}

int main(int argc, char** argv) {
  pthread_t worker, reader;
  struct timespec bound;
  void* ended = NULL;
  int joined;
  if (argc != 2) return 2;
  port = atoi(argv[1]);
  if (pipe(pipe_ends) != 0) return 2;
  fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096);
  fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
  while (write(pipe_ends[1], "#", 1) == 1) {
  }
  fcntl(pipe_ends[1], F_SETFL, 0);
  if (dup2(pipe_ends[1], STDERR_FILENO) < 0) return 2;
  if (pthread_create(&worker, NULL, work, NULL) != 0) return 2;
  while (!atomic_load(&inside)) sched_yield();
  pthread_cancel(worker);
  if (pthread_create(&reader, NULL, read_all, NULL) != 0) return 2;
  clock_gettime(CLOCK_REALTIME, &bound);
  bound.tv_sec += 30;
  joined = pthread_timedjoin_np(worker, &ended, &bound) == 0;
  dup2(open("/dev/null", O_WRONLY | O_CLOEXEC), STDERR_FILENO);
  close(pipe_ends[1]);
  pthread_join(reader, NULL);
  if (!joined) return 3;
  if (ended != PTHREAD_CANCELED) return 4;
  return atomic_load(&login) == 12345 || atomic_load(&login) == 0 || atomic_load(&destroy) != 0 ? 5 : 0;
}
