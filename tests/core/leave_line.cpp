// A thread stopped inside a long line of the default printer (standard error a pipe nobody reads
// yet) leaves it; then two other threads write long and short lines while the pipe is read.
// Usage: zarn_leave_line cancel|exit|jump
//   cancel: the thread is cancelled (deferred);
//   exit:   a signal handler on it calls pthread_exit;
//   jump:   a signal handler on it leaves with siglongjmp, and the thread lives on.
// Exit status 0 when the process lived, a cancelled thread ended after its whole line, and the
// other threads' lines arrived whole without one wait of the turn's bound per line; 2 when
// setting up failed, 3 when the thread never stopped in its line, 4 when it did not leave as
// told, 5 when the cancelled thread's line was cut, 6 when a later line was not whole, 7 when
// the later lines waited the bound each.
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "log/log.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Leave { Cancel, Exit, Jump };
Leave leave;
sigjmp_buf jump;
std::atomic<pid_t> writerTid{0};
std::atomic<bool> left{false}, done{false};
const std::string writerText(3 * zarn::kWholeLineBytes, 'w');

// The state letter of thread `tid` of this process (S: asleep in a wait), or 0.
char threadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : 0;
}

// AddressSanitizer leaves on the stack the scope marks of the frames that a thread's end
// (cancelled, or pthread_exit) unwinds, and its own end of the thread then writes there: the
// marks are cleared as the unwinding leaves the thread's first frame.
struct ClearStackMarks {
  ~ClearStackMarks() {
#if defined(__SANITIZE_ADDRESS__)
    __asan_handle_no_return();
#endif
  }
};

void leaveLine(int) {
  if (leave == Leave::Exit) ::pthread_exit(nullptr);
  ::siglongjmp(jump, 1);
}

// Writes the long line through a log site; a thread that jumped out of it lives on, so that its
// turn is not one of a thread that ended.
void* writeLine(void*) {
  const ClearStackMarks clear;
  writerTid = static_cast<pid_t>(::gettid());
  if (sigsetjmp(jump, 1) == 0) ZARN_LOG_AS(zarn::LogHandler(), zarn::LogInfo, "w.h") << writerText;
  ::pthread_testcancel();
  left = true;
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return nullptr;
}

}  // namespace

// A jump out of a line leaves the line's text behind, as a jump over any C++ frames does.
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return leave == Leave::Jump; }
// A thread ended from a signal handler runs the destructors of the frames it unwinds (freeing
// their memory) inside the handler, on purpose here.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() {
  return "report_signal_unsafe=0";
}

namespace {

std::string otherText(int t, int i, bool isLong) {
  const std::string head = std::to_string(t) + " " + std::to_string(i) + " ";
  return head + std::string(isLong ? 2 * zarn::kWholeLineBytes : 40, static_cast<char>('a' + t));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string how = argv[1];
  leave = how == "cancel" ? Leave::Cancel : how == "exit" ? Leave::Exit : Leave::Jump;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return 2;
  ::fcntl(out[1], F_SETPIPE_SZ, 4096);
  const int pipeSize = ::fcntl(out[1], F_GETPIPE_SZ);
  if (::dup2(out[1], STDERR_FILENO) < 0) return 2;
  struct sigaction action {};
  action.sa_handler = leaveLine;
  ::sigaction(SIGUSR2, &action, nullptr);
  pthread_t writer;
  if (::pthread_create(&writer, nullptr, writeLine, nullptr) != 0) return 2;
  // Stopped inside the line: the pipe full and the thread asleep in the write.
  const auto until = Clock::now() + std::chrono::seconds(30);
  int queued = 0;
  while (!(writerTid != 0 && threadState(writerTid) == 'S' && ::ioctl(out[0], FIONREAD, &queued) == 0 &&
           queued == pipeSize)) {
    if (Clock::now() > until) return 3;
    std::this_thread::yield();
  }
  if (leave == Leave::Cancel) {
    ::pthread_cancel(writer);
  } else {
    ::pthread_kill(writer, SIGUSR2);
  }
  std::string got;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;)
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
      else if (errno != EINTR) break;
  });
  timespec joinBound{};
  ::clock_gettime(CLOCK_REALTIME, &joinBound);
  joinBound.tv_sec += 30;
  void* result = nullptr;
  if (leave == Leave::Jump) {
    while (!left)
      if (Clock::now() > until) return 4;
  } else if (::pthread_timedjoin_np(writer, &result, &joinBound) != 0 || left ||
             (leave == Leave::Cancel) != (result == PTHREAD_CANCELED)) {
    return 4;
  }
  // Two threads, each a long and a short line three times.
  const auto start = Clock::now();
  std::vector<std::thread> others;
  for (int t = 0; t < 2; ++t)
    others.emplace_back([t] {
      for (int i = 0; i < 3; ++i)
        for (const bool isLong : {true, false}) zarn::printLogToStderr(3, "f.h", 2, otherText(t, i, isLong));
    });
  for (auto& o : others) o.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  if (leave == Leave::Jump) ::pthread_join(writer, nullptr);
  ::dup2(::open("/dev/null", O_WRONLY | O_CLOEXEC), STDERR_FILENO);
  ::close(out[1]);
  reader.join();
  if (leave == Leave::Cancel && got.find("] " + writerText + "\n") == std::string::npos) return 5;
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 3; ++i)
      for (const bool isLong : {true, false})
        if (got.find("[Info] [f.h:2] " + otherText(t, i, isLong) + "\n") == std::string::npos) return 6;
  return seconds < 2 * zarn::kWriteWaitMs / 1000.0 ? 0 : 7;
}
