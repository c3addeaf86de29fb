#include "zarn/kivo_sdk/rtde_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "clients/recorder_rows.h"
#include "process/owner_process.h"
#include "transport/standard_descriptors.h"
#include "transport/stream_socket.h"
#include "transport/text.h"
#include "transport/wait_interrupt.h"

namespace zarn {

namespace rtde {

std::atomic<size_t>& recorderBufferLimit() {
  static std::atomic<size_t> limit{8u << 20};
  return limit;
}

void appendNumber(std::string& out, double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  out.append(text, end);
}

std::string csvField(const std::string& name) {
  if (name.find_first_of(",\"\r\n") == std::string::npos) return name;
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> closeNames(const std::string& name, const std::map<std::string, int>& offered) {
  constexpr size_t kLongest = 256;  // longer texts are no typing slip of a value name
  const std::string wanted = lower(name);
  std::vector<std::pair<size_t, std::string>> close;
  if (wanted.empty() || wanted.size() > kLongest) return {};
  const size_t allowed = std::max<size_t>(2, wanted.size() / 4);
  for (const auto& entry : offered) {
    const std::string candidate = lower(entry.first);
    if (candidate.size() > kLongest) continue;
    size_t distance = editDistance(wanted, candidate);
    // A name holding it ("R1_actual_q" for "actual_q") is close too, after the slips.
    if (distance > allowed && wanted.size() >= 3 && candidate.find(wanted) != std::string::npos)
      distance = allowed + 1;
    else if (distance > allowed)
      continue;
    close.emplace_back(distance, entry.first);
  }
  std::sort(close.begin(), close.end());
  std::vector<std::string> out;
  for (size_t i = 0; i < close.size() && i < 5; ++i) out.push_back(close[i].second);
  return out;
}

}  // namespace rtde

namespace kivo_sdk {

namespace {

using Clock = std::chrono::steady_clock;
using rtde::appendNumber;

// The writer writes what waits at least this often, and at once when this much waits.
constexpr auto kWriteInterval = std::chrono::milliseconds(100);
constexpr size_t kWriteAtBytes = 64 * 1024;
// How long stop waits for an output that takes no bytes before it gives the rest up.
constexpr auto kStopWriteBound = std::chrono::seconds(2);
// The first message of a topic is awaited this long plus two periods.
constexpr auto kFirstMessageWait = std::chrono::seconds(2);
// Frequency of the topic that describeOutputs reads.
constexpr double kDescribeFrequency = 50.0;

// What one message shows of a value.
struct Kind {
  size_t size = 0;          // elements of a list value; 0 for a single value
  bool recordable = false;  // a number, or a list with at least one number
};

std::string kindText(const Kind& k) {
  if (!k.recordable) return "not recordable";
  return k.size ? "list of " + std::to_string(k.size) + " numbers" : "number";
}

bool allNaN(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
}

std::string secondsText(double seconds) {
  std::string out;
  appendNumber(out, seconds);
  return out;
}

std::string systemError(int error) { return std::strerror(error); }

// One recording (or one look at the offered values): the state the subscription callback
// shares with start, stop, the writer thread and the counters, guarded by `mutex`. The callback
// runs on the client's receive thread, one message at a time; it alone writes `kinds`,
// `haveFirst` and `first` (under the lock) and reads them without it, and it alone uses `row`
// and `values`.
struct Recording {
  enum class Phase { FirstMessage, SecondMessage, Recording, Refused, Ended };

  Recording(std::vector<std::string> n, bool describe) : names(std::move(n)), describeOnly(describe) {}

  const std::vector<std::string> names;
  const bool describeOnly;
  const size_t bufferLimit = rtde::recorderBufferLimit().load();
  std::atomic<int> channel{-1};

  std::mutex mutex;
  std::condition_variable decided;  // the columns are fixed, or refused
  std::condition_variable wake;     // the writer has work, or is to stop
  Phase phase = Phase::FirstMessage;
  std::vector<Kind> kinds;
  std::vector<std::string> columns;
  std::string error;        // why the recording was refused or ended by itself
  std::string pending;      // whole rows not yet written
  uint64_t pendingRows = 0;
  uint64_t missed = 0;
  bool stopping = false;    // stop asks the writer to write what waits and end
  bool haveFirst = false;
  Clock::time_point first;
  double lastTime = 0.0;
  double largestGap = 0.0;
  std::atomic<uint64_t> written{0};

  // Receive thread only.
  std::string row;
  std::vector<std::vector<double>> values;

  void onMessage(InputParser& p, int from) {
    if (from != channel.load()) return;  // a channel taken by another topic meanwhile
    const Clock::time_point now = Clock::now();
    Phase at;
    {
      std::lock_guard<std::mutex> lock(mutex);
      at = phase;
    }
    switch (at) {
      case Phase::FirstMessage:
      case Phase::SecondMessage:
        return look(p, at, now);
      case Phase::Recording:
        read(p);
        return addRow(now);
      default:
        return;
    }
  }

  // The first messages fix the kinds: a list shows its length in the first; a value that is
  // no list is read as a number from the second.
  void look(InputParser& p, Phase at, Clock::time_point now) {
    values.resize(names.size());
    std::vector<Kind> seen(names.size());
    bool again = false;
    for (size_t i = 0; i < names.size(); ++i) {
      const bool list = at == Phase::FirstMessage || kinds[i].size > 0;
      pop(p, i, list);
      seen[i] = {list ? values[i].size() : 0, !values[i].empty() && !allNaN(values[i])};
      again = again || values[i].empty();
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (phase != at) return;
    kinds = std::move(seen);
    if (at == Phase::FirstMessage && again) {
      phase = Phase::SecondMessage;
      return;
    }
    if (describeOnly) {
      phase = Phase::Ended;
      decided.notify_all();
      return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      if (kinds[i].recordable) continue;
      phase = Phase::Refused;
      error = "\"" + escaped(names[i]) + "\" cannot be recorded: it is not a number or a list of numbers";
      decided.notify_all();
      return;
    }
    columns.assign(1, "time");
    for (size_t i = 0; i < names.size(); ++i) {
      if (kinds[i].size == 0) columns.push_back(names[i]);
      for (size_t k = 0; k < kinds[i].size; ++k) columns.push_back(names[i] + "_" + std::to_string(k));
    }
    phase = Phase::Recording;
    decided.notify_all();
    lock.unlock();
    addRow(now);  // this message is the first row
  }

  void read(InputParser& p) {
    for (size_t i = 0; i < names.size(); ++i) pop(p, i, kinds[i].size > 0);
  }

  // Reads value i of the message into values[i]: a list, or a single number as one element.
  void pop(InputParser& p, size_t i, bool list) {
    if (list)
      values[i] = p.popVectorDouble();
    else
      values[i].assign(1, p.popDouble());
  }

  // Makes the row of `values` outside the lock and adds it to what waits for the writer.
  void addRow(Clock::time_point now) {
    row.clear();
    const Clock::time_point base = haveFirst ? first : now;  // haveFirst is set on this thread only
    const double t = std::chrono::duration<double>(now - base).count();
    appendNumber(row, t);
    for (size_t i = 0; i < names.size(); ++i) {
      const size_t n = std::max<size_t>(kinds[i].size, 1);
      for (size_t k = 0; k < n; ++k) {
        row += ',';
        if (k < values[i].size()) appendNumber(row, values[i][k]);
      }
    }
    row += '\n';
    std::lock_guard<std::mutex> lock(mutex);
    if (phase != Phase::Recording) return;
    if (pending.size() + row.size() > bufferLimit) {
      ++missed;
      return;
    }
    if (haveFirst) largestGap = std::max(largestGap, t - lastTime);
    haveFirst = true;
    first = base;
    lastTime = t;
    pending += row;
    ++pendingRows;
    if (pending.size() >= kWriteAtBytes) wake.notify_one();
  }
};

// The file a recording writes: standard output, or a file it opened.
struct Output {
  int fd = -1;
  bool owned = false;    // opened here: closed at the end
  bool regular = false;  // a regular file: writes never wait for a reader
  std::string name;      // for messages: the path, or "standard output"
  uint64_t written = 0;  // bytes written
  uint64_t whole = 0;    // bytes written up to the end of the last whole line
};

bool openOutput(const std::string& path, Output& out, std::string& error) {
  if (path == "-") {
    out.name = "standard output";
    const int flags = ::fcntl(1, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      error = "cannot write standard output: it is " + std::string(flags < 0 ? "closed" : "open for reading only");
      return false;
    }
    out.fd = 1;
  } else {
    out.name = path;
    if (path.empty() || path.find('\0') != std::string::npos) {
      error = "cannot write \"" + escaped(path) + "\": not a file name";
      return false;
    }
    // Not blocking: a FIFO without a reader is refused (ENXIO) instead of waited for.
    // Numbered 3 or more, so that standard descriptors the program closed stay free.
    const int fd = openFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
      error = "cannot write " + escaped(path) + ": " + systemError(errno);
      return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    out.fd = fd;
    out.owned = true;
  }
  struct stat st;
  out.regular = ::fstat(out.fd, &st) == 0 && S_ISREG(st.st_mode);
  return true;
}

}  // namespace

struct RtdeRecorder::Impl {
  explicit Impl(std::shared_ptr<RtdeClient> c) : client(std::move(c)) {}

  const OwnerProcess owner;
  const std::shared_ptr<RtdeClient> client;

  std::mutex control;  // one start, stop or describeOutputs at a time; taken before `state`
  std::mutex state;    // error and current; taken before a recording's mutex
  std::string error;
  std::shared_ptr<Recording> current;
  // Guarded by control.
  std::thread writer;
  Output output;
  bool topicHeld = false;

  bool inert() const { return owner.inherited(); }

  std::shared_ptr<Recording> recording() {
    std::lock_guard<std::mutex> lock(state);
    return current;
  }

  void setError(std::string text) {
    std::lock_guard<std::mutex> lock(state);
    error = std::move(text);
  }

  // Announces `names` on a channel of their own whose messages reach `rec`; false (error set)
  // when the client refuses. The callback is subscribed first on the channel the topic will
  // most likely get, so that its first message finds it. Each topic takes the next free channel
  // after the last one a recorder took, not the one the client hands out first (the one
  // withdrawn last): a withdrawn topic's messages still under way on its channel would reach
  // the new topic's callback as if they were its own.
  bool announce(const std::shared_ptr<Recording>& rec, double frequency) {
    static std::atomic<unsigned> turn{0};
    const auto taken = client->getRegisteredOutputRecipe();
    int guess = -1;
    const unsigned first = turn.fetch_add(1);
    for (unsigned k = 0; k < 100 && guess < 0; ++k) {
      const int id = static_cast<int>((first + k) % 100);
      if (!taken.count(id)) guess = id;
    }
    const auto subscribe = [&](int id) {
      client->subscribe(id, [rec, id](InputParser& p) { rec->onMessage(p, id); });
    };
    if (guess >= 0) {
      rec->channel = guess;
      subscribe(guess);
    }
    const int channel = client->setTopic(false, rec->names, frequency, guess);
    if (channel < 0) {
      rec->channel = -1;
      setError(channel == -2 ? "the client has no free channel for the topic"
                             : "the client refused the topic (setTopic returned -1; its log tells why)");
      return false;
    }
    if (channel != guess) {
      rec->channel = channel;
      subscribe(channel);
    }
    topicHeld = true;
    return true;
  }

  void withdraw(const std::shared_ptr<Recording>& rec) {
    if (!topicHeld) return;
    topicHeld = false;
    const int channel = rec->channel.exchange(-1);
    if (channel >= 0 && client->hasConnected() && client->hasLogined()) client->removeTopic(false, channel);
  }

  // Waits until the first messages fixed the kinds; false (error set) when none came. An
  // interrupt check that ends the wait throws WaitInterrupted (the caller withdraws the topic).
  bool awaitKinds(const std::shared_ptr<Recording>& rec, double frequency) {
    const auto bound = kFirstMessageWait + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(std::min(2.0 / frequency, 3600.0)));
    const auto deadline = Clock::now() + bound;
    std::unique_lock<std::mutex> lock(rec->mutex);
    // Woken by the decision; looks every kInterruptSlice (50 ms) for a connection that ended
    // meanwhile and runs the host's interrupt check.
    while (rec->phase == Recording::Phase::FirstMessage || rec->phase == Recording::Phase::SecondMessage) {
      if (Clock::now() >= deadline || !client->hasLogined()) {
        rec->phase = Recording::Phase::Ended;
        lock.unlock();
        setError(client->hasLogined() ? "no message of the topic arrived within " +
                                            secondsText(std::chrono::duration<double>(bound).count()) + " s"
                                      : "the connection to the controller ended");
        return false;
      }
      rec->decided.wait_until(lock, std::min(deadline, Clock::now() + kInterruptSlice));
      lock.unlock();
      checkInterrupt();
      lock.lock();
    }
    if (rec->phase == Recording::Phase::Refused) {
      const std::string why = rec->error;
      lock.unlock();
      setError(why);
      return false;
    }
    return true;
  }

  // Checks what start is given; false (error set) for a refusal.
  bool checkRequest(const std::vector<std::string>& names, double frequency) {
    if (!client->hasConnected()) return setError("the real-time client is not connected"), false;
    if (!client->hasLogined()) return setError("the real-time client is not logged in"), false;
    if (!(frequency > 0.0) || !std::isfinite(frequency))
      return setError("the frequency must be a positive number of messages per second, not " + secondsText(frequency)),
             false;
    if (names.empty()) return setError("no value to record"), false;
    const auto offered = client->getOutputMaps();
    std::set<std::string> seen;
    for (const auto& name : names) {
      if (!seen.insert(name).second) return setError("\"" + escaped(name) + "\" is named twice"), false;
      if (offered.count(name)) continue;
      std::string text = "the controller offers no value \"" + escaped(name) + "\"";
      const auto close = rtde::closeNames(name, offered);
      for (size_t i = 0; i < close.size(); ++i) text += (i ? ", " : "; close ones: ") + escaped(close[i]);
      if (close.empty()) text += " (it offers " + std::to_string(offered.size()) + " values)";
      return setError(text), false;
    }
    return true;
  }

  // Writes `data` whole; for an output that may wait (a pipe), in slices that end with a line
  // where they can, waiting for room at most kStopWriteBound once `rec` stops, so a stop that
  // gives up leaves whole lines. Adds the lines written whole to `lines`. 0 written, else the
  // system's error number (ETIMEDOUT: gave up).
  int writeAll(Recording& rec, const char* data, size_t size, uint64_t& lines) {
    constexpr size_t kSlice = 4096;  // a pipe takes this much at once when it has room
    Clock::time_point stuckSince{};
    while (size > 0) {
      size_t slice = size;
      if (!output.regular) {
        struct pollfd p = {output.fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(kWriteInterval.count()));
        if (ready < 0 && errno != EINTR) return errno;
        if (ready <= 0) {
          bool stopping;
          {
            std::lock_guard<std::mutex> lock(rec.mutex);
            stopping = rec.stopping;
          }
          if (stopping) {
            const auto now = Clock::now();
            if (stuckSince == Clock::time_point{}) stuckSince = now;
            if (now - stuckSince >= kStopWriteBound) return ETIMEDOUT;
          }
          continue;
        }
        stuckSince = {};
        if (slice > kSlice) {
          const char* cut = data + kSlice;
          while (cut > data && cut[-1] != '\n') --cut;
          const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
          slice = cut > data ? static_cast<size_t>(cut - data) : (end ? static_cast<size_t>(end - data) + 1 : size);
        }
      }
      const ssize_t n = ::write(output.fd, data, slice);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return errno;
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (data[i] != '\n') continue;
        ++lines;
        output.whole = output.written + static_cast<uint64_t>(i) + 1;
      }
      output.written += static_cast<uint64_t>(n);
      data += n;
      size -= static_cast<size_t>(n);
    }
    return 0;
  }

  // Ends the recording on a failed write: what waits is lost with the rows the write did not
  // finish, and a file of its own loses a partial last line.
  void failWrite(Recording& rec, uint64_t lost, int err) {
    if (err == EPIPE) {  // raised for this thread, where it is blocked: taken back here
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const struct timespec none = {0, 0};
      (void)::sigtimedwait(&pipe, nullptr, &none);
    }
    if (output.owned && output.regular && output.whole < output.written)
      (void)::ftruncate(output.fd, static_cast<off_t>(output.whole));
    std::lock_guard<std::mutex> lock(rec.mutex);
    rec.missed += lost + rec.pendingRows;
    rec.pending.clear();
    rec.pendingRows = 0;
    if (rec.phase == Recording::Phase::Recording) rec.phase = Recording::Phase::Ended;
    if (!rec.error.empty()) return;
    if (err == ETIMEDOUT)
      rec.error = "the " + escaped(output.name) + " took no bytes for " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kStopWriteBound).count()) +
                  " s at the stop";
    else if (err == EPIPE)
      rec.error = "the reader of the " + escaped(output.name) + " closed it";
    else
      rec.error = "cannot write " + escaped(output.name) + ": " + systemError(err);
  }

  // The writer thread: the header, then what waits, at least every kWriteInterval; ends when
  // stop asks (after writing everything), when a write fails, or after the connection ended
  // (after writing what came before).
  void writeRows(const std::shared_ptr<Recording>& rec) {
    setCurrentThreadName("rtde_recorder");
    std::string chunk;
    {
      std::lock_guard<std::mutex> lock(rec->mutex);
      for (size_t i = 0; i < rec->columns.size(); ++i) chunk += (i ? "," : "") + rtde::csvField(rec->columns[i]);
      chunk += '\n';
    }
    uint64_t rows = 0;
    uint64_t header = 1;  // the first chunk's first line
    for (bool last = false;;) {
      if (!chunk.empty()) {
        uint64_t lines = 0;
        const int err = writeAll(*rec, chunk.data(), chunk.size(), lines);
        const uint64_t done = lines > header ? lines - header : 0;
        header = lines >= header ? 0 : header;
        rec->written += done;
        if (err) return failWrite(*rec, rows - done, err);
      }
      if (last) return;
      chunk.clear();
      // A disconnect forgets the topics: after a reconnect the topic is gone too.
      const bool connected = client->hasLogined() && client->getRegisteredOutputRecipe().count(rec->channel.load());
      std::unique_lock<std::mutex> lock(rec->mutex);
      if (!connected && rec->phase == Recording::Phase::Recording) {
        rec->phase = Recording::Phase::Ended;
        rec->error = "the connection to the controller ended";
      }
      rec->wake.wait_for(lock, kWriteInterval, [&] {
        return rec->stopping || rec->phase != Recording::Phase::Recording || rec->pending.size() >= kWriteAtBytes;
      });
      chunk.swap(rec->pending);
      rows = rec->pendingRows;
      rec->pendingRows = 0;
      last = rec->stopping || rec->phase != Recording::Phase::Recording;
    }
  }

  void startWriter(const std::shared_ptr<Recording>& rec) {
    // The writer takes no signal: a write to a closed pipe fails with EPIPE instead of ending
    // the process, and the program's signals go to its own threads.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    writer = std::thread([this, rec] { writeRows(rec); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  // Ends the current recording: no row taken from now on, the topic withdrawn, what waits
  // written, the file closed. True when every row taken was written.
  bool finish() {
    const std::shared_ptr<Recording> rec = recording();
    if (!rec || !writer.joinable()) return false;
    {
      std::lock_guard<std::mutex> lock(rec->mutex);
      if (rec->phase == Recording::Phase::Recording) rec->phase = Recording::Phase::Ended;
      rec->stopping = true;
      rec->wake.notify_one();
    }
    withdraw(rec);
    writer.join();
    if (output.owned) ::close(output.fd);
    output = Output();
    std::lock_guard<std::mutex> lock(rec->mutex);
    return rec->error.empty();
  }
};

RtdeRecorder::RtdeRecorder(std::shared_ptr<RtdeClient> client) : d_(new Impl(std::move(client))) {}

RtdeRecorder::~RtdeRecorder() {
  if (d_->inert()) {  // the parent's writer thread and file: left as they are
    leaveAlone(d_->writer);
    return;
  }
  std::lock_guard<std::mutex> lock(d_->control);
  d_->finish();
}

int RtdeRecorder::start(const std::vector<std::string>& names, double frequency, const std::string& path) {
  if (d_->inert()) return -1;
  std::lock_guard<std::mutex> control(d_->control);
  if (isRecording()) return d_->setError("already recording"), -1;
  d_->finish();  // a recording that ended by itself: its file is closed now
  d_->setError("");
  if (!d_->client) return d_->setError("no real-time client"), -1;
  if (!d_->checkRequest(names, frequency)) return -1;
  auto rec = std::make_shared<Recording>(names, false);
  {
    std::lock_guard<std::mutex> lock(d_->state);
    d_->current = rec;
  }
  if (!d_->announce(rec, frequency)) return -1;
  // Refused or interrupted: no row is taken from now on, and the topic goes.
  const auto abandon = [&] {
    {
      std::lock_guard<std::mutex> lock(rec->mutex);
      rec->phase = Recording::Phase::Ended;
      rec->pending.clear();
      rec->pendingRows = 0;
    }
    d_->withdraw(rec);
  };
  std::string error;
  bool ready;
  try {
    ready = d_->awaitKinds(rec, frequency) && openOutput(path, d_->output, error);
  } catch (...) {
    abandon();
    throw;
  }
  if (!ready) {
    abandon();
    if (!error.empty()) d_->setError(error);
    return -1;
  }
  d_->startWriter(rec);
  return 0;
}

int RtdeRecorder::stop() {
  if (d_->inert()) return -1;
  std::lock_guard<std::mutex> control(d_->control);
  if (!d_->writer.joinable()) return d_->setError("not recording"), -1;
  d_->setError("");  // a refused start meanwhile is no reason of this recording's
  return d_->finish() ? 0 : -1;
}

bool RtdeRecorder::isRecording() {
  if (d_->inert()) return false;
  const auto rec = d_->recording();
  if (!rec) return false;
  std::lock_guard<std::mutex> lock(rec->mutex);
  return rec->phase == Recording::Phase::Recording && !rec->describeOnly;
}

std::string RtdeRecorder::getError() {
  if (d_->inert()) return kMadeInAnotherProcess;
  std::shared_ptr<Recording> rec;
  {
    std::lock_guard<std::mutex> lock(d_->state);
    if (!d_->error.empty() || !d_->current) return d_->error;
    rec = d_->current;
  }
  std::lock_guard<std::mutex> lock(rec->mutex);
  return rec->error;
}

namespace {

template <class T, class F>
T readRecording(const std::shared_ptr<Recording>& rec, F&& field) {
  if (!rec) return T();
  std::lock_guard<std::mutex> lock(rec->mutex);
  return field(*rec);
}

}  // namespace

uint64_t RtdeRecorder::getRowsWritten() {
  if (d_->inert()) return 0;
  const auto rec = d_->recording();
  return rec ? rec->written.load() : 0;
}
uint64_t RtdeRecorder::getMessagesMissed() {
  if (d_->inert()) return 0;
  return readRecording<uint64_t>(d_->recording(), [](Recording& r) { return r.missed; });
}
double RtdeRecorder::getSeconds() {
  if (d_->inert()) return 0.0;
  return readRecording<double>(d_->recording(), [](Recording& r) { return r.lastTime; });
}
double RtdeRecorder::getLargestGap() {
  if (d_->inert()) return 0.0;
  return readRecording<double>(d_->recording(), [](Recording& r) { return r.largestGap; });
}
std::vector<std::string> RtdeRecorder::getColumns() {
  if (d_->inert()) return {};
  return readRecording<std::vector<std::string>>(d_->recording(), [](Recording& r) { return r.columns; });
}

std::map<std::string, std::string> RtdeRecorder::describeOutputs() {
  if (d_->inert()) return {};
  std::lock_guard<std::mutex> control(d_->control);
  if (isRecording()) return d_->setError("recording: describeOutputs would take a second topic"), std::map<std::string, std::string>();
  d_->finish();
  d_->setError("");
  if (!d_->client || !d_->client->hasLogined()) return d_->setError("the real-time client is not logged in"), std::map<std::string, std::string>();
  std::vector<std::string> names;
  for (const auto& entry : d_->client->getOutputMaps()) names.push_back(entry.first);
  if (names.empty()) return {};
  auto rec = std::make_shared<Recording>(names, true);
  {
    std::lock_guard<std::mutex> lock(d_->state);
    d_->current = rec;
  }
  std::map<std::string, std::string> out;
  if (!d_->announce(rec, kDescribeFrequency)) return out;
  try {
    if (d_->awaitKinds(rec, kDescribeFrequency)) {
      std::lock_guard<std::mutex> lock(rec->mutex);
      for (size_t i = 0; i < names.size(); ++i) out[names[i]] = kindText(rec->kinds[i]);
    }
  } catch (...) {
    d_->withdraw(rec);
    throw;
  }
  d_->withdraw(rec);
  return out;
}

}  // namespace kivo_sdk
}  // namespace zarn
