// Bindings of the robot directory and the RPC client: RobotInterface, KivoApi and RpcClient.
// Every call releases the interpreter lock for its library call (RemoteClass): a call may wait
// for the RPC connection, whose holder (another Python thread connecting, say) may be calling a
// Python log handler and so waiting for the interpreter lock.

#include "bindings.h"
#include "connect_check.h"
#include "py_support.h"
#include "zarn/common_interface/kivo_api.h"
#include "zarn/kivo_sdk/rpc_client.h"

namespace zarn {
namespace python {

using namespace common_interface;
using kivo_sdk::RpcClient;

void bindRobotInterface(py::module_& m) {
  interfaceClass<RobotInterface>(m, "RobotInterface")
      .def("getRobotConfig", &RobotInterface::getRobotConfig)
      .def("getMotionControl", &RobotInterface::getMotionControl)
      .def("getForceControl", &RobotInterface::getForceControl)
      .def("getIoControl", &RobotInterface::getIoControl)
      .def("getSyncMove", &RobotInterface::getSyncMove)
      .def("getRobotAlgorithm", &RobotInterface::getRobotAlgorithm)
      .def("getRobotManage", &RobotInterface::getRobotManage)
      .def("getRobotState", &RobotInterface::getRobotState)
      .def("getTrace", &RobotInterface::getTrace);
}

void bindKivoApi(py::module_& m) {
  interfaceClass<KivoApi>(m, "KivoApi")
      .def("getMath", &KivoApi::getMath)
      .def("getSystemInfo", &KivoApi::getSystemInfo)
      .def("getRuntimeMachine", &KivoApi::getRuntimeMachine)
      .def("getRegisterControl", &KivoApi::getRegisterControl)
      .def("getRobotNames", &KivoApi::getRobotNames)
      .def("getAxisNames", &KivoApi::getAxisNames)
      .def("getRobotInterface", &KivoApi::getRobotInterface)
      .def("getAxisInterface", &KivoApi::getAxisInterface)
      .def("getSocket", &KivoApi::getSocket)
      .def("getSerial", &KivoApi::getSerial)
      .def("getSyncMove", &KivoApi::getSyncMove)
      .def("getTrace", &KivoApi::getTrace)
      .def("getGripperInterface", &KivoApi::getGripperInterface);
}

void bindRpcClient(py::module_& m) {
  RemoteClass<RpcClient, KivoApi>(m, "RpcClient")
      .def(py::init([] { return std::shared_ptr<RpcClient>(new RpcClient, ClientDeleter<RpcClient>{false}); }))
      .def("setLogHandler",
           [](RpcClient& c, PyLogHandler handler) { c.setLogHandler(makeLogHandler(std::move(handler))); })
      .def("connect", checkedConnect<RpcClient>())
      .def("disconnect", &RpcClient::disconnect)
      .def("logout", &RpcClient::logout)
      .def("errorCode", &RpcClient::errorCode)
      .def("shutdown", &RpcClient::shutdown)
      .def("hasConnected", &RpcClient::hasConnected)
      .def("hasLogined", &RpcClient::hasLogined)
      .def("login", &RpcClient::login)
      .def("setRequestTimeout", &RpcClient::setRequestTimeout)
      .def("setExceptionFree", &RpcClient::setExceptionFree);
}

}  // namespace python
}  // namespace zarn
