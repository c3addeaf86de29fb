// Bindings of the real-time and script clients and of the parser, builder and writer they hand
// to callbacks. Every client binding releases the interpreter lock for its library call; the
// callbacks take it back themselves.

#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "bindings.h"
#include "connect_check.h"
#include "py_support.h"
#include "zarn/kivo_sdk/rtde_client.h"
#include "zarn/kivo_sdk/script_client.h"

namespace zarn {
namespace python {

using namespace kivo_sdk;

namespace {

// The value of a Python int (a bool included) or of an object with __index__, when `src` is
// one; nothing for any other object. One outside the 32-bit range raises OverflowError naming
// `what`: passed on as another kind of number it would arrive as another value.
std::optional<int> int32Of(py::handle src, const char* what) {
  if (!src || !PyIndex_Check(src.ptr())) return std::nullopt;
  const auto index = py::reinterpret_steal<py::object>(PyNumber_Index(src.ptr()));
  if (!index) {
    PyErr_Clear();
    return std::nullopt;
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (value == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (overflow != 0 || value < INT_MIN || value > INT_MAX)
    throw std::overflow_error(std::string(what) + ": " + py::str(index).cast<std::string>() +
                              " is outside the 32-bit int range -2147483648 to 2147483647");
  return static_cast<int>(value);
}

// Argument types of OutputBuilder.push (conversions below): an int that is never passed on as
// a float, and a character that None does not convert to.
struct PushedInt {
  int value;
};
struct PushedChar {
  char value;
};

}  // namespace
}  // namespace python
}  // namespace zarn

namespace pybind11 {
namespace detail {

template <>
struct type_caster<zarn::python::PushedInt> {
  PYBIND11_TYPE_CASTER(zarn::python::PushedInt, const_name("int"));
  bool load(handle src, bool) {
    const auto v = zarn::python::int32Of(src, "push");
    if (v) value.value = *v;
    return v.has_value();
  }
};

template <>
struct type_caster<zarn::python::PushedChar> {
  PYBIND11_TYPE_CASTER(zarn::python::PushedChar, const_name("str"));
  bool load(handle src, bool convert) {
    make_caster<char> character;
    if (!src || src.is_none() || !character.load(src, convert)) return false;
    value.value = cast_op<char>(character);
    return true;
  }
};

}  // namespace detail
}  // namespace pybind11

namespace zarn {
namespace python {
namespace {

using Unlocked = py::call_guard<LockReleased>;

// A client whose drop stops its stream without the interpreter lock and without waiting for a
// callback running on its receive thread (ClientDeleter); known to the exit hook.
template <class Client>
std::shared_ptr<Client> makeStreamingClient() {
  std::shared_ptr<Client> client(new Client, ClientDeleter<Client>{true});
  registerStreamingClient(client, [](void* p) {
    auto* c = static_cast<Client*>(p);
    c->logout();
    c->disconnect();
  });
  return client;
}

// The parser of the message being read, valid during one subscription callback.
struct ParserSlot : InputParser, SlotState {};
// The builder of the message being published, valid during one publish callback.
struct BuilderSlot : OutputBuilder, SlotState {
  explicit BuilderSlot(const OutputBuilder& b) : OutputBuilder(b) {}
};

// The script writer being filled, valid during one send callback; forwards to it.
class WriterSlot : public ScriptWriter, public SlotState {
 public:
  explicit WriterSlot(ScriptWriter* target) : target_(target) {}
  void close() {
    valid = false;
    target_ = nullptr;
  }
  ScriptWriter& append(const std::string& text) override { return forward([&](ScriptWriter& w) { w.append(text); }); }
  ScriptWriter& append(const char* text, size_t count) override {
    return forward([&](ScriptWriter& w) { w.append(text, count); });
  }
  ScriptWriter& moveJoint() override { return forward([](ScriptWriter& w) { w.moveJoint(); }); }
  ScriptWriter& moveLine() override { return forward([](ScriptWriter& w) { w.moveLine(); }); }
  ScriptWriter& ifCondition() override { return forward([](ScriptWriter& w) { w.ifCondition(); }); }
  ScriptWriter& elseCondition() override { return forward([](ScriptWriter& w) { w.elseCondition(); }); }
  ScriptWriter& elseIfCondition() override { return forward([](ScriptWriter& w) { w.elseIfCondition(); }); }
  ScriptWriter& whileCondition() override { return forward([](ScriptWriter& w) { w.whileCondition(); }); }
  ScriptWriter& end() override { return forward([](ScriptWriter& w) { w.end(); }); }

 private:
  template <class F>
  ScriptWriter& forward(F&& f) {
    check("ScriptWriter");
    f(*target_);
    return *this;
  }
  ScriptWriter* target_;
};

ParserSlot& parser(InputParser& p) {
  auto& slot = static_cast<ParserSlot&>(p);  // every Python InputParser is a slot
  slot.check("InputParser");
  return slot;
}

BuilderSlot& builder(OutputBuilder& b) {
  auto& slot = static_cast<BuilderSlot&>(b);  // every Python OutputBuilder is a slot
  slot.check("OutputBuilder");
  return slot;
}

// Runs `fn` with the interpreter lock (the callback wrapper took it) and ends the slot's
// validity whatever happens.
template <class Slot, class F>
auto withSlot(Slot& slot, F&& fn) {
  slot.valid = true;
  struct Close {
    Slot& s;
    ~Close() { s.valid = false; }
  } close{slot};
  return fn();
}

using SubscribeCallable = Callable<void(InputParser&)>;
using PublishCallable = Callable<void(OutputBuilder&)>;
using BodyCallable = Callable<int(ScriptWriter&)>;

// A subscription callback on the receive thread. One parser slot serves message after message
// while no Python object of an earlier message lives on; a parser kept past its callback keeps
// its own slot, which stays invalid, and the next message gets a new one.
RtdeClient::SubscribeCallback subscription(SubscribeCallable cb) {
  if (!cb) return {};
  // Shared by the copies of the callback; touched with the interpreter lock held only.
  auto current = std::make_shared<std::shared_ptr<ParserSlot>>(std::make_shared<ParserSlot>());
  return [ref = std::move(cb.ref), current](InputParser& message) {
    std::string error;
    {
      CallbackLock lock;
      if (!lock) return;
      if ((*current)->handedOut) *current = std::make_shared<ParserSlot>();
      const std::shared_ptr<ParserSlot> slot = *current;
      static_cast<InputParser&>(*slot) = message;
      try {
        withSlot(*slot, [&] { callWith(ref->fn(), handToPython<InputParser>(slot.get(), slot)); });
      } catch (py::error_already_set& e) {
        error = e.what();
      }
      static_cast<InputParser&>(*slot) = InputParser();  // drop the message
    }
    if (!error.empty()) throw std::runtime_error(error);
  };
}

// A publish callback on the calling thread; its Python error is raised again by publish.
RtdeClient::PublishCallback publishing(PublishCallable cb) {
  if (!cb) return {};
  return [ref = std::move(cb.ref)](OutputBuilder& b) {
    CallbackLock lock;
    if (!lock) interpreterGone();
    auto slot = std::make_shared<BuilderSlot>(b);
    withSlot(*slot, [&] { callWith(ref->fn(), handToPython<OutputBuilder>(slot.get(), slot)); });
  };
}

ScriptClient::ScriptBodyCallback scriptBody(BodyCallable cb) {
  if (!cb) return {};
  return [ref = std::move(cb.ref)](ScriptWriter& w) -> int {
    CallbackLock lock;
    if (!lock) interpreterGone();
    auto slot = std::make_shared<WriterSlot>(&w);
    struct Close {
      WriterSlot& s;
      ~Close() { s.close(); }
    } close{*slot};
    slot->valid = true;
    const py::object result = callWith(ref->fn(), handToPython<ScriptWriter>(slot.get(), slot));
    if (const auto code = int32Of(result, "send: the script body's result")) return *code;
    throw py::cast_error(std::string("send: the script body must return an int, not ") + Py_TYPE(result.ptr())->tp_name);
  };
}

}  // namespace

void bindRtdeClient(py::module_& m) {
  SharedClass<RtdeClient>(m, "RtdeClient")
      .def(py::init(&makeStreamingClient<RtdeClient>))
      .def("setLogHandler",
           [](RtdeClient& c, PyLogHandler h) {
             auto handler = makeLogHandler(std::move(h));
             LockReleased release;
             c.setLogHandler(std::move(handler));
           })
      .def("connect", checkedConnect<RtdeClient>(), Unlocked())
      .def("disconnect", &RtdeClient::disconnect, Unlocked())
      .def("logout", &RtdeClient::logout, Unlocked())
      .def("getProtocolVersion", &RtdeClient::getProtocolVersion, Unlocked())
      .def("hasConnected", &RtdeClient::hasConnected, Unlocked())
      .def("hasLogined", &RtdeClient::hasLogined, Unlocked())
      .def("hasConnected1",
           [](RtdeClient& c, Callable<void(bool)> cb) {
             auto fn = onLibraryThread(std::move(cb));
             LockReleased release;
             return c.hasConnected1(std::move(fn));
           })
      .def("login", &RtdeClient::login, Unlocked())
      .def("getInputMaps", &RtdeClient::getInputMaps, Unlocked())
      .def("getOutputMaps", &RtdeClient::getOutputMaps, Unlocked())
      .def("setTopic", &RtdeClient::setTopic, Unlocked())
      .def("removeTopic", &RtdeClient::removeTopic, Unlocked())
      .def("getRegisteredInputRecipe", &RtdeClient::getRegisteredInputRecipe, Unlocked())
      .def("getRegisteredOutputRecipe", &RtdeClient::getRegisteredOutputRecipe, Unlocked())
      .def("subscribe",
           [](RtdeClient& c, int channel, SubscribeCallable cb) {
             auto fn = subscription(std::move(cb));
             LockReleased release;
             return c.subscribe(channel, std::move(fn));
           })
      .def("publish", [](RtdeClient& c, int channel, PublishCallable cb) {
        auto fn = publishing(std::move(cb));
        LockReleased release;
        return c.publish(channel, std::move(fn));
      });
}

void bindScriptClient(py::module_& m) {
  using StrStr = Callable<void(const std::string&, const std::string&)>;
  SharedClass<ScriptClient>(m, "ScriptClient")
      .def(py::init(&makeStreamingClient<ScriptClient>))
      .def("setLogHandler",
           [](ScriptClient& c, PyLogHandler h) {
             auto handler = makeLogHandler(std::move(h));
             LockReleased release;
             c.setLogHandler(std::move(handler));
           })
      .def("connect", checkedConnect<ScriptClient>(), Unlocked())
      .def("disconnect", &ScriptClient::disconnect, Unlocked())
      .def("logout", &ScriptClient::logout, Unlocked())
      .def("hasConnected", &ScriptClient::hasConnected, Unlocked())
      .def("hasLogined", &ScriptClient::hasLogined, Unlocked())
      .def("login", &ScriptClient::login, Unlocked())
      .def("sendFile",
           [](ScriptClient& c, const std::string& path) {
             // Refused as Python's own file functions refuse it: the system would read another file.
             if (path.find('\0') != std::string::npos) throw py::value_error("sendFile: embedded null character in path");
             LockReleased release;
             return c.sendFile(path);
           })
      .def("sendString", &ScriptClient::sendString, Unlocked())
      .def("send",
           [](ScriptClient& c, const std::string& name, BodyCallable cb) {
             auto fn = scriptBody(std::move(cb));
             LockReleased release;
             return c.send(name, std::move(fn));
           })
      .def("subscribeVariableUpdate",
           [](ScriptClient& c, StrStr cb) {
             auto fn = onLibraryThread(std::move(cb));
             LockReleased release;
             return c.subscribeVariableUpdate(std::move(fn));
           })
      .def("subscribeScriptError2", [](ScriptClient& c, StrStr cb) {
        auto fn = onLibraryThread(std::move(cb));
        LockReleased release;
        return c.subscribeScriptError2(std::move(fn));
      })
      .def("subscribeScriptError",
           [](ScriptClient& c, Callable<void(const std::string&)> cb) {
             auto fn = onLibraryThread(std::move(cb));
             LockReleased release;
             return c.subscribeScriptError(std::move(fn));
           });
}

void bindScriptWriter(py::module_& m) {
  using Ref = ScriptWriter&;
  const auto self = py::return_value_policy::reference;
  py::class_<ScriptWriter, std::unique_ptr<ScriptWriter, py::nodelete>>(m, "ScriptWriter")
      .def("append", [](ScriptWriter& w, const std::string& text) -> Ref { return w.append(text); }, self)
      .def("append",
           [](ScriptWriter& w, const char* text, size_t count) -> Ref {
             // Refused rather than read outside the text.
             if (!text) throw py::value_error("append: the text is None");
             if (count > std::strlen(text)) throw py::value_error("append: the count exceeds the text's length");
             return w.append(text, count);
           },
           self)
      .def("moveJoint", [](ScriptWriter& w) -> Ref { return w.moveJoint(); }, self)
      .def("moveLine", [](ScriptWriter& w) -> Ref { return w.moveLine(); }, self)
      .def("ifCondition", [](ScriptWriter& w) -> Ref { return w.ifCondition(); }, self)
      .def("elseCondition", [](ScriptWriter& w) -> Ref { return w.elseCondition(); }, self)
      .def("elseIfCondition", [](ScriptWriter& w) -> Ref { return w.elseIfCondition(); }, self)
      .def("whileCondition", [](ScriptWriter& w) -> Ref { return w.whileCondition(); }, self)
      .def("end", [](ScriptWriter& w) -> Ref { return w.end(); }, self);
}

void bindInputParser(py::module_& m) {
  py::class_<InputParser, std::unique_ptr<InputParser, py::nodelete>>(m, "InputParser")
      .def("popInt32", [](InputParser& p) { return parser(p).popInt32(); })
      .def("popInt64", [](InputParser& p) { return parser(p).popInt64(); })
      .def("popDouble", [](InputParser& p) { return parser(p).popDouble(); })
      .def("popChar", [](InputParser& p) { return parser(p).popChar(); })
      .def("popVectorDouble", [](InputParser& p) { return parser(p).popVectorDouble(); })
      .def("popVectorJointStateType", [](InputParser& p) { return parser(p).popVectorJointStateType(); })
      .def("popRobotModeType", [](InputParser& p) { return parser(p).popRobotModeType(); })
      .def("popSafetyModeType", [](InputParser& p) { return parser(p).popSafetyModeType(); })
      .def("popRuntimeState", [](InputParser& p) { return parser(p).popRuntimeState(); })
      .def("popRobotMsgVector", [](InputParser& p) { return parser(p).popRobotMsgVector(); });
}

void bindOutputBuilder(py::module_& m) {
  using Ref = OutputBuilder&;
  const auto self = py::return_value_policy::reference;
  py::class_<OutputBuilder, std::unique_ptr<OutputBuilder, py::nodelete>>(m, "OutputBuilder")
      .def("push", [](OutputBuilder& b, PushedInt v) -> Ref { return builder(b).push(v.value); }, self)
      .def("push", [](OutputBuilder& b, double v) -> Ref { return builder(b).push(v); }, self)
      .def("push", [](OutputBuilder& b, const std::vector<double>& v) -> Ref { return builder(b).push(v); }, self)
      .def("push", [](OutputBuilder& b, const std::string& v) -> Ref { return builder(b).push(v); }, self)
      .def("push", [](OutputBuilder& b, PushedChar v) -> Ref { return builder(b).push(v.value); }, self)
      .def("push", [](OutputBuilder& b, const RtdeRecipe& v) -> Ref { return builder(b).push(v); }, self);
}

}  // namespace python
}  // namespace zarn
