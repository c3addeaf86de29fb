// Binding of the real-time recorder. Every call releases the interpreter lock for its library
// call (RemoteClass): start waits for the topic's first message, stop for the writer thread,
// and the client they use may log through a Python handler meanwhile.

#include "bindings.h"
#include "py_support.h"
#include "zarn/kivo_sdk/rtde_recorder.h"

namespace zarn {
namespace python {

using kivo_sdk::RtdeClient;
using kivo_sdk::RtdeRecorder;

void bindRtdeRecorder(py::module_& m) {
  RemoteClass<RtdeRecorder>(m, "RtdeRecorder")
      .def(py::init([](std::shared_ptr<RtdeClient> client) {
        // Destroyed without the interpreter lock; stopped by the exit hook, so that the rows
        // taken reach the file when the program ends without stop.
        std::shared_ptr<RtdeRecorder> recorder(new RtdeRecorder(std::move(client)), ClientDeleter<RtdeRecorder>{false});
        registerStreamingClient(recorder, [](void* p) { static_cast<RtdeRecorder*>(p)->stop(); });
        return recorder;
      }))
      .def("start",
           [](RtdeRecorder& r, const std::vector<std::string>& names, double frequency, const std::string& path) {
             // Refused as Python's own file functions refuse it: the system would open another file.
             if (path.find('\0') != std::string::npos) throw py::value_error("start: embedded null character in path");
             return r.start(names, frequency, path);
           })
      .def("stop", &RtdeRecorder::stop)
      .def("isRecording", &RtdeRecorder::isRecording)
      .def("getError", &RtdeRecorder::getError)
      .def("getRowsWritten", &RtdeRecorder::getRowsWritten)
      .def("getMessagesMissed", &RtdeRecorder::getMessagesMissed)
      .def("getSeconds", &RtdeRecorder::getSeconds)
      .def("getLargestGap", &RtdeRecorder::getLargestGap)
      .def("getColumns", &RtdeRecorder::getColumns)
      .def("describeOutputs", &RtdeRecorder::describeOutputs);
}

}  // namespace python
}  // namespace zarn
