// zarn_record: records real-time values of the controller to CSV until a duration ends or
// the program is interrupted (Ctrl-C, SIGTERM). A thin program over RtdeRecorder: options,
// signals, progress and messages.
//
// Exit status: 0 recorded (also when stopped by SIGINT or SIGTERM), 1 the recording failed or
// ended early (the controller not reachable, a value it does not offer, an output that cannot
// be written, the connection lost: the rows so far are kept), 2 a bad command line.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <zarn/kivo_sdk/rtde_client.h>
#include <zarn/kivo_sdk/rtde_recorder.h>

namespace {

using Clock = std::chrono::steady_clock;
using zarn::kivo_sdk::RtdeClient;
using zarn::kivo_sdk::RtdeRecorder;

const char kProgram[] = "zarn_record";
const char kUsage[] =
    "usage: zarn_record --host ADDRESS --port PORT [--values NAME,NAME...] [--frequency HZ]\n"
    "                   [--duration S] [--output FILE|-]\n"
    "       zarn_record --host ADDRESS --port PORT --list\n"
    "       zarn_record --help\n";

void help() {
  std::printf(
      "%s\n"
      "Records real-time values of the controller to CSV: a header \"time\" and one column per\n"
      "element (NAME_0, NAME_1, ... for a list value, NAME for a single one), then one row per\n"
      "message; time in seconds since the first row. Ends after --duration, or at Ctrl-C or\n"
      "SIGTERM, with only whole lines written.\n\n"
      "  --host ADDRESS   the controller's IPv4 address, such as 127.0.0.1\n"
      "  --port PORT      its real-time data port\n"
      "  --values NAMES   values to record, separated by commas\n"
      "                   (default R1_actual_q,R1_actual_TCP_pose)\n"
      "  --frequency HZ   rows per second (default 500)\n"
      "  --duration S     seconds to record (default: until Ctrl-C or SIGTERM)\n"
      "  --output FILE    the CSV file, created or replaced; - for standard output (the default)\n"
      "  --list           list the values the controller offers and their kinds, then exit\n"
      "  --help           show this help\n\n"
      "On a terminal, standard error shows the progress (rows, rate, elapsed time, missed\n"
      "messages); otherwise a summary at the end (rows, seconds, mean rate, largest gap).\n"
      "Exit status: 0 recorded, 1 failed or ended early (rows so far kept), 2 bad command line.\n"
      "Example: zarn_record --host 127.0.0.1 --port 30010 --duration 10 --output arm.csv\n",
      kUsage);
}

[[noreturn]] void usageError(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n%s(--help tells more)\n", kProgram, problem.c_str(), kUsage);
  std::exit(2);
}

[[noreturn]] void fail(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  std::exit(1);
}

// A text from the controller as it may reach a terminal: control characters as \xHH.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A positive finite number, or a usage error naming the option.
double positiveNumber(const std::string& option, const std::string& value, const char* unit) {
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || !(v > 0.0) || !std::isfinite(v))
    usageError(option + " takes a positive number of " + unit + ", not \"" + printable(value) + "\"");
  return v;
}

struct Options {
  std::string host;
  int port = -1;
  std::vector<std::string> values = {"R1_actual_q", "R1_actual_TCP_pose"};
  double frequency = 500.0;
  double duration = 0.0;  // 0: until interrupted
  std::string output = "-";
  bool list = false;
};

Options parse(int argc, char** argv) {
  Options o;
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> withValue = {
      {"--host", [&](const std::string& v) { o.host = v; }},
      {"--port",
       [&](const std::string& v) {
         char* end = nullptr;
         const long port = std::strtol(v.c_str(), &end, 10);
         if (v.empty() || *end != '\0' || port < 0 || port > 65535)
           usageError("--port takes a port number from 0 to 65535, not \"" + printable(v) + "\"");
         o.port = static_cast<int>(port);
       }},
      {"--values",
       [&](const std::string& v) {
         o.values.clear();
         for (size_t from = 0;;) {
           const size_t comma = v.find(',', from);
           const std::string name = v.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
           if (name.empty()) usageError("--values takes names separated by commas, not \"" + printable(v) + "\"");
           o.values.push_back(name);
           if (comma == std::string::npos) break;
           from = comma + 1;
         }
       }},
      {"--frequency", [&](const std::string& v) { o.frequency = positiveNumber("--frequency", v, "rows per second"); }},
      {"--duration", [&](const std::string& v) { o.duration = positiveNumber("--duration", v, "seconds"); }},
      {"--output",
       [&](const std::string& v) {
         if (v.empty()) usageError("--output takes a file name or -");
         o.output = v;
       }},
  };
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      help();
      std::exit(0);
    }
    if (flag == "--list") {
      o.list = true;
      continue;
    }
    std::string value;
    bool inline_value = false;
    if (const size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
      inline_value = true;
    }
    auto option = withValue.begin();
    while (option != withValue.end() && option->first != flag) ++option;
    if (option == withValue.end()) usageError("unknown option " + printable(flag));
    if (!inline_value) {
      if (i + 1 >= argc) usageError("missing value for " + flag);
      value = argv[++i];
    }
    option->second(value);
  }
  if (o.host.empty()) usageError("--host is missing");
  if (o.port < 0) usageError("--port is missing");
  return o;
}

// What the signal thread and the main thread share: the stop signal, and the client to
// disconnect when the signal comes while it connects.
struct Stop {
  std::mutex mutex;
  std::condition_variable signalled;
  int signal = 0;
  std::shared_ptr<RtdeClient> connecting;
};

// SIGINT and SIGTERM go to one thread, which waits for them; every other thread (the client's
// and the recorder's included, made after this) has them blocked.
void catchStopSignals(Stop& stop) {
  std::signal(SIGINT, SIG_DFL);  // a shell starts background jobs with SIGINT ignored
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGPIPE, SIG_IGN);  // a closed standard error is a failed write, not an end
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([&stop, set] {
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
    std::shared_ptr<RtdeClient> client;
    {
      std::lock_guard<std::mutex> lock(stop.mutex);
      stop.signal = received;
      client = stop.connecting;
    }
    stop.signalled.notify_all();
    if (client) client->disconnect();  // ends a connect in progress at once
  }).detach();
}

// Rows per second of a recording whose `rows` rows span `seconds` (the last row's time).
double meanRate(uint64_t rows, double seconds) { return rows > 1 && seconds > 0 ? (rows - 1) / seconds : 0.0; }

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  static Stop& stop = *new Stop;  // never destroyed: the signal thread may still use it at exit
  catchStopSignals(stop);
  const auto stopSignal = [] {
    std::lock_guard<std::mutex> lock(stop.mutex);
    return stop.signal;
  };
  const std::string where = options.host + ":" + std::to_string(options.port);

  // The client's log lines are not shown; the last error line tells the cause of a failure.
  auto client = std::make_shared<RtdeClient>();
  auto lastError = std::make_shared<std::pair<std::mutex, std::string>>();
  client->setLogHandler([lastError](int level, const char*, int, const std::string& text) {
    if (level > 1) return;  // Critical and Error only
    std::lock_guard<std::mutex> lock(lastError->first);
    lastError->second = text;
  });
  const auto cause = [lastError] {
    std::lock_guard<std::mutex> lock(lastError->first);
    const std::string& text = lastError->second;
    const size_t colon = text.find(": ");
    const std::string why = colon == std::string::npos ? text : text.substr(colon + 2);
    return why == "End of file" ? std::string("closed by the controller") : printable(why);
  };

  {
    std::lock_guard<std::mutex> lock(stop.mutex);
    stop.connecting = client;
  }
  int connected = -1;
  try {
    connected = stopSignal() ? -1 : client->connect(options.host, options.port);
  } catch (const std::system_error& e) {
    fail("cannot connect to " + printable(where) + ": " + e.what() +
         " (give the controller's IPv4 address, such as 127.0.0.1; host names are not looked up)");
  }
  {
    std::lock_guard<std::mutex> lock(stop.mutex);
    stop.connecting.reset();
  }
  if (stopSignal()) fail("interrupted before recording");
  if (connected != 0) fail("cannot connect to the controller at " + printable(where) + ": " + cause());
  if (client->login("", "") != 0) fail("the controller at " + printable(where) + " did not start its stream");

  RtdeRecorder recorder(client);
  if (options.list) {
    const auto kinds = recorder.describeOutputs();
    if (kinds.empty()) fail("cannot list the values of " + printable(where) + ": " + recorder.getError());
    size_t width = 0;
    for (const auto& k : kinds) width = std::max(width, printable(k.first).size());
    for (const auto& k : kinds) std::printf("%-*s  %s\n", static_cast<int>(width), printable(k.first).c_str(), k.second.c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }

  if (recorder.start(options.values, options.frequency, options.output) != 0) fail(recorder.getError());
  const std::string into = options.output == "-" ? "standard output" : printable(options.output);
  const auto started = Clock::now();
  const bool terminal = ::isatty(2) == 1;
  const auto tick = std::chrono::milliseconds(terminal ? 500 : 100);
  const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
  uint64_t lastRows = 0;
  auto lastTick = started;
  // The rate over the last tick; at the end (`last`), over the whole recording.
  const auto progress = [&](bool last) {
    const auto now = Clock::now();
    const uint64_t rows = recorder.getRowsWritten();
    const double span = std::chrono::duration<double>(now - lastTick).count();
    const double rate = last ? meanRate(rows, recorder.getSeconds()) : span > 0 ? (rows - lastRows) / span : 0.0;
    lastRows = rows;
    lastTick = now;
    std::fprintf(stderr, "\r%s: %llu rows, %s rows/s, %s s, %llu missed   %s", kProgram,
                 static_cast<unsigned long long>(rows), fixed(rate, 1).c_str(), fixed(seconds(), 1).c_str(),
                 static_cast<unsigned long long>(recorder.getMessagesMissed()), last ? "\n" : "");
  };

  bool endedEarly = false;
  for (;;) {
    auto until = Clock::now() + tick;
    if (options.duration > 0) {
      const auto end = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.duration));
      if (Clock::now() >= end) break;
      until = std::min(until, end);
    }
    {
      std::unique_lock<std::mutex> lock(stop.mutex);
      stop.signalled.wait_until(lock, until, [] { return stop.signal != 0; });
      if (stop.signal) break;
    }
    if (!recorder.isRecording()) {
      endedEarly = true;
      break;
    }
    if (terminal) progress(false);
  }

  const bool written = recorder.stop() == 0;
  const std::string error = recorder.getError();
  if (terminal) progress(true);
  const uint64_t rows = recorder.getRowsWritten();
  const double span = recorder.getSeconds();
  std::fprintf(stderr, "%s: %llu rows in %s s (%s rows/s on average), largest gap %s s, %llu missed\n", kProgram,
               static_cast<unsigned long long>(rows), fixed(span, 3).c_str(),
               fixed(meanRate(rows, span), 1).c_str(),
               fixed(recorder.getLargestGap(), 4).c_str(),
               static_cast<unsigned long long>(recorder.getMessagesMissed()));
  if (endedEarly && !client->hasConnected())
    fail("the connection to the controller at " + printable(where) + " ended (" + cause() + "); the " +
         std::to_string(rows) + " rows before it are in " + into);
  if (endedEarly || !written)
    fail(error + "; the " + std::to_string(rows) + " rows before it are in " + into);
  return 0;
}
