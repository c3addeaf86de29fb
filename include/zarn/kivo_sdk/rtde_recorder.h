#pragma once
// Real-time recorder: writes chosen output values of an RtdeClient to a CSV file, one row per
// message, on an output topic of its own, until stopped.
//
// File format: a header line "time" followed by one column per element: a list value as
// NAME_0, NAME_1, ... (from 0), a single value as NAME; then one line per message. "time" is
// in seconds since the first row, from this host's steady clock (not the controller's).
// Numbers are written in their shortest form that reads back to the same double, bit for bit
// (1, 0.25, -1.5e-07, nan, inf). Lines end with "\n"; fields are separated by ",".
//
// Values: the names are keys of the client's getOutputMaps(). The first message fixes each
// value's columns: an array of numbers is a list value of that length, a number a single
// value; any other value (a text, a list of texts or records) cannot be recorded and start
// refuses it. Should a later message hold a list of another length, its row is cut or filled
// with empty fields, so every line has the header's number of fields.
//
// Threads: rows are made on the client's receive thread "rtde" and added to a buffer in
// memory; a writer thread of the recorder writes the buffer to the file at least every 100 ms
// (the receive thread never waits for the disk). At most 8 MiB of rows wait for the disk: a
// message that finds the buffer full is not written and counts as missed, so a disk that
// falls behind shows as missed messages, not as a stalled stream. An abrupt end of the
// process loses at most the rows of the last 100 ms while the disk keeps up; stop() writes
// every row taken and leaves only whole lines. Every method may be called from any thread; none calls back into user
// code.
//
// Failures are return codes (0 success, -1 failure) with the reason in getError(), and log
// lines of the client for the client's own refusals; nothing throws (in Python, Ctrl-C during
// the wait of start or describeOutputs raises KeyboardInterrupt, and nothing is left behind).
//
// Fork: a recorder made in another process (inherited by a forked child) is inert there: it
// reports itself not recording, refuses start (-1), and its stop and destructor leave the
// parent's file, topic and writer thread alone.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zarn/export.h"
#include "zarn/kivo_sdk/rtde_client.h"

namespace zarn {
namespace kivo_sdk {

class ZARN_API RtdeRecorder {
 public:
  // The recorder keeps `client` alive as long as it lives. The client is connected and logged
  // in (connect, login) before start.
  explicit RtdeRecorder(std::shared_ptr<RtdeClient> client);
  // Stops a recording in progress (as stop) and waits for its writer thread (for an output
  // that takes no bytes, a pipe whose reader stopped, at most 2 s).
  ~RtdeRecorder();
  RtdeRecorder(const RtdeRecorder&) = delete;
  RtdeRecorder& operator=(const RtdeRecorder&) = delete;

  // Recording. start announces an output topic of `names` at `frequency` messages per second
  // (Hz) on a free channel (never one the program holds; each recording a different one in
  // turn, so that messages of a topic withdrawn a moment ago never reach it), waits for its first
  // message (at most 2 s plus two periods) to fix the columns, then creates or truncates the
  // file at `path` ("-" for standard output), writes the header and records every message
  // until stop. 0 recording; -1 refused, with the reason in getError(): the client not
  // connected or not logged in, already recording, no name or a name twice, a name the
  // controller does not offer (the reason names it and the offered names close to it), a
  // frequency that is not a positive finite number, no message in time, a value that is not
  // a number or a list of numbers, a file that cannot be opened for writing (the reason names
  // the path and the system's cause). A refused start leaves no topic, and creates or changes
  // no file.
  // stop withdraws the topic, writes the rows taken and closes the file (standard output stays
  // open): 0 when every row taken was written, -1 when nothing was recording or a write failed
  // (getError; also an output that took no bytes for 2 s, whose rest is given up at a line's
  // end). A recording also ends by itself when a write fails (a full disk, a reader that
  // closed its pipe) or the client's connection ends (also when the client connected again
  // meanwhile: a disconnect forgets the topic); isRecording() is then false, getError() tells
  // why, and stop() still closes the file.
  int start(const std::vector<std::string>& names, double frequency, const std::string& path);
  int stop();
  bool isRecording();
  // Why the last start was refused or the last recording ended by itself; empty when it
  // did not. Cleared by start.
  std::string getError();

  // Counts of the current or last recording, read at any time: rows written to the file
  // (stop writes the rest), messages of the topic received and not written (the buffer was
  // full, or a failed write lost them), the time column of the last row in seconds, and the
  // largest time between two consecutive rows in seconds (0 before the second row).
  uint64_t getRowsWritten();
  uint64_t getMessagesMissed();
  double getSeconds();
  double getLargestGap();
  // The header's column names, "time" first (empty before the columns are fixed).
  std::vector<std::string> getColumns();

  // Every output value the client's controller offers and its kind as one message shows it:
  // "list of N numbers", "number", or "not recordable" (a text, a list of texts or records).
  // Takes a topic of its own for at most 2 s, then withdraws it; empty when the client is not
  // logged in or no message came (getError). Not while recording (empty).
  std::map<std::string, std::string> describeOutputs();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

using RtdeRecorderPtr = std::shared_ptr<RtdeRecorder>;

}  // namespace kivo_sdk
}  // namespace zarn
