// The exported C functions: each finds its context, calls the legacy method and maps every
// failure to a result code at this boundary (no exception leaves a C function).


#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "c_registry.h"
#include "finite_values.h"
#include "process/cancellation.h"
#include "service_impl.h"
#include "zarn/legacy/rs_api.h"

#ifndef ZARN_LEGACY_LOGIN_CREDENTIAL
#error "ZARN_LEGACY_LOGIN_CREDENTIAL (user name and password of rs_login) is set by the build"
#endif

namespace kivo_robot_namespace {

namespace {

using c_api::CallbackSlot;
using c_api::CallbackTable;
using c_api::ContextPtr;
using c_api::ContextState;
using c_api::registry;
using S = ServiceInterface;

// User name and password of rs_login: a build setting, never printed.
const char* const kLoginCredential = ZARN_LEGACY_LOGIN_CREDENTIAL;

// Most waypoints one call takes (offline track, waypoints to the CAN bus).
constexpr int kMaxOfflineWaypoints = 3000;
// Collision class: a level 0 to 31, with a stop type 0 to 2 above it (bits 5 and 6).
constexpr int kMaxCollisionLevel = 31;
constexpr int kMaxCollisionStopType = 2;
// Stop type sits above the five level bits: stop type 2 with level 31 packs to 31 | 2 << 5 = 95.
constexpr int kCollisionStopTypeShift = 5;

// Raised inside a call for a null pointer the call needs (1002) or a value outside the
// limits of the C function (1003).
struct NullArgument {};
// Both tag types carry no data and are caught only in boundary, so they may be thrown only from
// code that runs inside a boundary call.
struct OutOfLimits {};

// Returns the pointee, or throws NullArgument. Boundary answers that with RS_UNKNOWN_CONTEXT, so a
// null argument reports the same code as an unknown context id.
template <typename T>
T& ref(T* pointer) {
  if (!pointer) throw NullArgument{};
  return *pointer;
}

// The null check comes before the copy because building a std::string from a null pointer is
// undefined. The result is a copy, so the caller's buffer is not read after this returns.
std::string text(const char* pointer) {
  if (!pointer) throw NullArgument{};
  return pointer;
}

// A false condition throws OutOfLimits, which boundary turns into RS_OUT_OF_LIMITS. Nothing after
// the check runs, so no request leaves for the controller.
void requireLimits(bool inside) {
  if (!inside) throw OutOfLimits{};
}

// An enum or level argument with a value its legacy enum does not have: 1003, nothing sent.
void requireOneOf(int value, int first, int last) { requireLimits(value >= first && value <= last); }

// A NaN or infinity where a C function takes values itself: 10008, nothing sent or kept.
void requireFinite(bool finite) {
  // The code travels inside LegacyFailure, and boundary returns failure.code unchanged.
  if (!finite) throw LegacyFailure{LegacySendRequestError};
}

// Runs `body` and maps what it throws. `networkCode` is the result of a socket error.
template <typename Body>
int boundary(Body&& body, int networkCode = LegacyFailed) noexcept {
  // A thread cancelled (deferred) inside a call finishes it: the library's waits and writes
  // are cancellation points, and the unwinding from one would end the process in a destructor
  // or in a catch-all below. The cancellation stays pending and acts at the thread's next
  // cancellation point after the call.
  const zarn::CancellationHeldOff cancelAfter;
  // The two tag types and LegacyFailure are caught before any library type, so their codes are
  // never replaced by a generic one.
  try {
    // A normal result, including a nonzero one from the service, is returned exactly as the body
    // gives it.
    return body();
  } catch (const NullArgument&) {
    return RS_UNKNOWN_CONTEXT;
  } catch (const OutOfLimits&) {
    return RS_OUT_OF_LIMITS;
  } catch (const LegacyFailure& failure) {
    return failure.code;
  } catch (const zarn::common_interface::KivoException& e) {
    // The code for a KivoException is whatever reportException returns for it.
    return reportException(e);
  } catch (const std::system_error&) {
    // Socket errors arrive as std::system_error. The result is LegacyFailed by default, and
    // rs_login passes LegacySocketConnectFailed instead.
    return networkCode;
  } catch (const std::invalid_argument&) {
    // This handler and the next three map the standard logic errors to the parameter error.
    return LegacyParameterError;
  } catch (const std::out_of_range&) {
    return LegacyParameterError;
  } catch (const std::length_error&) {
    return LegacyParameterError;
  } catch (const std::domain_error&) {
    return LegacyParameterError;
  } catch (...) {
    // Anything else lands here, for example a std::bad_alloc while building a waypoint vector, and
    // becomes LegacyFailed.
    return LegacyFailed;
  }
}

// The context of `id` for a call, or null with the call's answer in `code`: `unknownCode` for
// an unknown id; not connected (10004) for a context made in another process (a forked
// child's copy), before any lock of the context or its service is taken.
ContextPtr usableContext(int id, int unknownCode, int& code) {
  // The code is chosen before the test. With an unknown id, context is null and code is
  // unknownCode. With a known but inherited context, code is LegacySocketDisconnect. The function
  // returns null in both cases, so the caller only has to test the pointer.
  ContextPtr context = registry().find(id);
  code = context ? LegacySocketDisconnect : unknownCode;
  if (!context || context->owner.inherited()) return nullptr;
  return context;
}

// `call` on the context of `id`, or the answer of usableContext.
template <typename Call>
int withContext(int id, int unknownCode, Call&& call) noexcept {
  // code starts at 0 but is always overwritten by usableContext before it is read.
  return boundary([&]() -> int {
    int code = 0;
    const ContextPtr context = usableContext(id, unknownCode, code);
    // The context stays in a local for the whole call, so it outlives a destroy that races with
    // the call.
    return context ? call(*context) : code;
  });
}

// The forwarding rule of the table: `call` on the context's service, 1002 for an unknown id.
template <typename Call>
int forward(int id, Call&& call) noexcept {
  // This is the common path for most exported functions. Reduce-mode calls use withContext
  // directly to answer an unknown id with 1 instead.
  return withContext(id, RS_UNKNOWN_CONTEXT, [&](ContextState& c) -> int { return call(c.service); });
}

// An enum output of a method, through the caller's int (left as it was when the method
// leaves it).
template <typename E, typename Call>
int enumOut(int* out, Call&& call) {
  // The null check comes first, so a null output makes the call fail with 1002 and the method is
  // never called.
  int& target = ref(out);
  E value = static_cast<E>(target);
  const int rc = call(value);
  target = static_cast<int>(value);
  return rc;
}

// Copies at most `max` entries of `list` into `out` and writes their number.
template <typename T>
void copyOut(const std::vector<T>& list, T* out, int max, int* count) {
  // count must be non-null even when nothing is copied, because it is always written.
  int& written = ref(count);
  // Example: 5 entries with max 3 copy 3, 2 entries with max 8 copy 2, and max 0 or negative
  // copies none. The caller's buffer must hold max entries.
  const size_t n = max < 1 ? 0 : std::min(list.size(), static_cast<size_t>(max));
  // out is dereferenced only when something is copied, so a null out with max 0 still succeeds and
  // writes 0.
  if (n > 0) std::copy(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n), &ref(out));
  written = static_cast<int>(n);
}

// Waypoints of `count` arrays of six joint angles: the pose by forward kinematics (its
// result ignored, as the controller takes the joint angles), the caller's joint angles
// always.
std::vector<wayPoint_S> jointWaypoints(S& s, const double* jointAngles, int count) {
  // A negative count is refused here. The callers check the upper bound of 3000 themselves.
  requireLimits(count >= 0);
  std::vector<wayPoint_S> waypoints(static_cast<size_t>(count), wayPoint_S{});
  // ref is used only for its null check. With count 0 the pointer is never read and may be null.
  if (count > 0) ref(jointAngles);
  // All 6 × count values are checked before any forward kinematics runs. One NaN anywhere returns
  // 10008 with nothing sent.
  requireFinite(finite_values::finite(jointAngles, 6 * static_cast<size_t>(count)));
  for (int i = 0; i < count; ++i) {
    // ptrdiff_t arithmetic avoids int overflow in the offset. With count capped at 3000 the
    // largest offset is 6 × 2999 = 17994.
    const double* joints = jointAngles + 6 * static_cast<ptrdiff_t>(i);
    s.robotServiceRobotFk(joints, 6, waypoints[i]);
    // The caller's joint angles are copied after the forward kinematics, so they replace whatever
    // that call wrote into jointAngles.
    std::copy(joints, joints + 6, waypoints[i].jointAngles);
  }
  return waypoints;
}

// ---- Callbacks: the service calls these with the context; they call the user's ----

// The slot, empty once the context is being destroyed: a context destroyed from one of its
// callbacks delivers nothing more, not even the rest of the message in hand.
template <typename Fn>
CallbackSlot<Fn> slotOf(ContextState* c, CallbackSlot<Fn> CallbackTable::*slot) {
  // Once the gate is no longer alive the function returns an empty slot and the callback does
  // nothing. The slot is copied under the lock and the lock is released on return, so the user's
  // function runs unlocked and can itself call rs_setcallback_* without blocking on this mutex.
  if (!ServiceAccess::of(c->service).gate->alive) return {};
  std::lock_guard<std::mutex> lock(c->callbacks.lock);
  return c->callbacks.*slot;
}

// arg is the ContextState pointer passed at registration in setCallback. The scope object lives
// until the user's function returns. The same shape is repeated by each trampoline below.
void onJointStatus(const JointStatus* status, int size, void* arg) {
  auto* c = static_cast<ContextState*>(arg);
  c_api::CallbackScope scope(c);
  const auto slot = slotOf(c, &CallbackTable::jointStatus);
  if (slot.fn) slot.fn(status, size, slot.arg);
}

// The waypoint pointer is handed through as it is, so it is valid only as long as the service
// keeps it.
void onRoadPoint(const wayPoint_S* waypoint, void* arg) {
  auto* c = static_cast<ContextState*>(arg);
  c_api::CallbackScope scope(c);
  const auto slot = slotOf(c, &CallbackTable::roadPoint);
  if (slot.fn) slot.fn(waypoint, slot.arg);
}

// The speed is passed by value.
void onEndSpeed(double speed, void* arg) {
  auto* c = static_cast<ContextState*>(arg);
  c_api::CallbackScope scope(c);
  const auto slot = slotOf(c, &CallbackTable::endSpeed);
  if (slot.fn) slot.fn(speed, slot.arg);
}

// Delivers the movep step number pushed by the service to the user's callback.
void onMovepStep(int step, void* arg) {
  auto* c = static_cast<ContextState*>(arg);
  c_api::CallbackScope scope(c);
  const auto slot = slotOf(c, &CallbackTable::movepStep);
  if (slot.fn) slot.fn(step, slot.arg);
}

// The event's text goes to C as a pointer valid for the call.
void onRobotEvent(const RobotEventInfo* event, void* arg) {
  auto* c = static_cast<ContextState*>(arg);
  c_api::CallbackScope scope(c);
  const auto slot = slotOf(c, &CallbackTable::robotEvent);
  // A null event delivers nothing, even when a user callback is set.
  if (!slot.fn || !event) return;
  // The text pointer points into eventContent, so the user's callback must copy the text if it
  // needs it after returning.
  const RsRobotEventInfo info{event->eventType, event->eventCode, event->eventContent.c_str()};
  slot.fn(&info, slot.arg);
}

// The legacy LOG_LEVEL is passed to C as a plain int.
void onLogPrint(LOG_LEVEL level, const char* line, void* arg) {
  auto* c = static_cast<ContextState*>(arg);
  c_api::CallbackScope scope(c);
  const auto slot = slotOf(c, &CallbackTable::logPrint);
  // line is the service's pointer, forwarded without a copy.
  if (slot.fn) slot.fn(static_cast<int>(level), line, slot.arg);
}

// Stores the user's callback and registers the trampoline; a null callback goes to the
// service as null (which keeps, clears or refuses as the method says).
template <typename Fn, typename Trampoline, typename Register>
int setCallback(int id, Fn fn, void* arg, CallbackSlot<Fn> CallbackTable::*slot, Trampoline trampoline,
                Register registerWith) {
  // Unknown ids answer 1002, and contexts inherited by a forked child answer the not-connected
  // code. In both cases neither the table nor the service is touched.
  return withContext(id, RS_UNKNOWN_CONTEXT, [&](ContextState& c) -> int {
    // A null callback leaves the stored slot as it was and hands the service a null trampoline and
    // a null arg.
    if (!fn) return registerWith(c.service, Trampoline(nullptr), nullptr);
    {
      // The slot is written before registration, so the first message through the new trampoline
      // already reads the new function and arg.
      std::lock_guard<std::mutex> lock(c.callbacks.lock);
      c.callbacks.*slot = CallbackSlot<Fn>{fn, arg};
    }
    // The context itself is the arg the service passes back, which each trampoline casts back to
    // ContextState.
    return registerWith(c.service, trampoline, &c);
  });
}

// The context's frame is copied under registryLock; the move runs after it is released.
template <typename Move>
int moveInUserFrame(int id, Move&& move) noexcept {
  // The usability check comes first, so an inherited context answers the not-connected code before
  // the registry's frame lock is taken.
  return boundary([&] {
    int code = 0;
    const ContextPtr context = usableContext(id, RS_UNKNOWN_CONTEXT, code);
    if (!context) return code;
    CoordCalibrateByJointAngleAndTool frame{};
    // If the context was destroyed between the lookup and this copy, the call reports an unknown
    // context and no move starts.
    if (!registry().withUserFrame(id, [&](ContextState& c) { frame = c.userFrame.frame; }))
      return static_cast<int>(RS_UNKNOWN_CONTEXT);
    // The move gets its own copy of the frame. A move that waits does so without holding the
    // registry lock, and an rs_set_user_coord during it does not change this move.
    return move(context->service, frame);
  });
}

}  // namespace

// ---- Contexts ----

int rs_initialize(void) { return 0; }

// Clears every context in the registry. Only an exception from the clear makes this return
// something other than 0.
int rs_uninitialize(void) {
  return boundary([] {
    registry().clear();
    return 0;
  });
}

// The new context's id is written through the caller's int16_t. The result is the registry's own
// code.
int rs_create_context(int16_t* id) {
  return boundary([&] {
    int16_t& out = ref(id);
    return registry().create(out);
  });
}

// The result is the registry's code for the destroy.
int rs_destory_context(int id) {
  return boundary([&] { return registry().destroy(id); });
}

// Checks run in this order: a null frame gives 1002, then a non-finite value gives 10008, then an
// unknown id gives 1002. The stored frame changes only when all three pass.
int rs_set_user_coord(int id, const CoordCalibrateByJointAngleAndTool* frame) {
  return boundary([&] {
    // Goes through withUserFrame directly, not usableContext, so this call does not give the
    // not-connected answer for an inherited context.
    const CoordCalibrateByJointAngleAndTool& source = ref(frame);
    requireFinite(finite_values::allFinite(source));
    const bool known = registry().withUserFrame(id, [&](ContextState& c) {
      c.userFrame.frame = source;
      c.userFrame.frameSet = true;
    });
    return known ? 0 : RS_UNKNOWN_CONTEXT;
  });
}

// Resets the frame kind to 0 and the 18 doubles starting at calibrationJoints[0][0], and clears
// frameSet. Other members of the frame keep their values.
int rs_set_base_coord(int id) {
  return boundary([&] {
    const bool known = registry().withUserFrame(id, [](ContextState& c) {
      c.userFrame.frame.frameKind = 0;
      std::fill(&c.userFrame.frame.calibrationJoints[0][0], &c.userFrame.frame.calibrationJoints[0][0] + 18, 0.0);
      c.userFrame.frameSet = false;
    });
    return known ? 0 : RS_UNKNOWN_CONTEXT;
  });
}

// The credential goes in as both the user name and the password. A socket error during the login
// is reported as LegacySocketConnectFailed rather than LegacyFailed.
int rs_login(int id, const char* host, int port) {
  return boundary(
      [&] {
        int code = 0;
        const ContextPtr c = usableContext(id, RS_UNKNOWN_CONTEXT, code);
        if (!c) return code;
        // text(host) throws on a null host before any connection is tried.
        return c->service.robotServiceLogin(text(host), port, kLoginCredential, kLoginCredential);
      },
      LegacySocketConnectFailed);
}

int rs_logout(int id) { return forward(id, [](S& s) { return s.robotServiceLogout(); }); }
int rs_get_login_status(int id, bool* connected) {
  // The comma operator drops the method's own result, so a known context with a non-null output
  // always gets 0.
  return forward(id, [&](S& s) { return s.robotServiceGetConnectStatus(ref(connected)), 0; });
}

// ---- Events and real-time push ----

int rs_enable_push_realtime_end_speed(int id, bool enable) {
  // The enable flag is passed straight through, and the result is the service's own.
  return forward(id, [&](S& s) { return s.robotServiceSetRealTimeEndSpeedPush(enable); });
}
int rs_enable_push_realtime_joint_status(int id, bool enable) {
  return forward(id, [&](S& s) { return s.robotServiceSetRealTimeJointStatusPush(enable); });
}
int rs_enable_push_realtime_roadpoint(int id, bool enable) {
  return forward(id, [&](S& s) { return s.robotServiceSetRealTimeRoadPointPush(enable); });
}
// Each rs_setcallback_* pairs its table slot with the matching trampoline. The lambda only adapts
// the service's register method to one signature.
int rs_setcallback_movep_step_num(int id, MovepStepNumNotifyCallback callback, void* arg) {
  return setCallback(id, callback, arg, &CallbackTable::movepStep, onMovepStep,
                     [](S& s, auto f, void* a) { return s.robotServiceRegisterMovepStepNumNotifyCallback(f, a); });
}
int rs_setcallback_robot_loginfo(int id, RsRobotLogPrintCallback callback, void* arg) {
  return setCallback(id, callback, arg, &CallbackTable::logPrint, onLogPrint,
                     [](S& s, auto f, void* a) { return s.robotServiceRegisterLogPrintCallback(f, a); });
}
int rs_setcallback_robot_event(int id, RsRobotEventCallback callback, void* arg) {
  return setCallback(id, callback, arg, &CallbackTable::robotEvent, onRobotEvent,
                     [](S& s, auto f, void* a) { return s.robotServiceRegisterRobotEventInfoCallback(f, a); });
}
int rs_setcallback_realtime_end_speed(int id, RealTimeEndSpeedCallback callback, void* arg) {
  return setCallback(id, callback, arg, &CallbackTable::endSpeed, onEndSpeed,
                     [](S& s, auto f, void* a) { return s.robotServiceRegisterRealTimeEndSpeedCallback(f, a); });
}
int rs_setcallback_realtime_joint_status(int id, RealTimeJointStatusCallback callback, void* arg) {
  return setCallback(id, callback, arg, &CallbackTable::jointStatus, onJointStatus,
                     [](S& s, auto f, void* a) { return s.robotServiceRegisterRealTimeJointStatusCallback(f, a); });
}
int rs_setcallback_realtime_roadpoint(int id, RealTimeRoadPointCallback callback, void* arg) {
  return setCallback(id, callback, arg, &CallbackTable::roadPoint, onRoadPoint,
                     [](S& s, auto f, void* a) { return s.robotServiceRegisterRealTimeRoadPointCallback(f, a); });
}

// ---- Moves ----

int rs_move_joint(int id, double* q, bool wait) { return forward(id, [&](S& s) { return s.robotServiceJointMove(q, wait); }); }
int rs_move_line(int id, double* q, bool wait) { return forward(id, [&](S& s) { return s.robotServiceLineMove(q, wait); }); }
// Only the profile is null-checked here. The joint array goes to the service as given.
int rs_move_joint_ex(int id, MoveProfile_t* profile, double* q, bool wait) {
  return forward(id, [&](S& s) { return s.robotServiceJointMove(ref(profile), q, wait); });
}
int rs_move_line_ex(int id, MoveProfile_t* profile, double* q, bool wait) {
  return forward(id, [&](S& s) { return s.robotServiceLineMove(ref(profile), q, wait); });
}
// Passes the joint array straight to the service's follow-mode move.
int rs_follow_mode_move_joint(int id, double* q) { return forward(id, [&](S& s) { return s.robotServiceFollowModeJointMove(q); }); }

// The target is taken in the context's stored user frame. Null position or tool pointers are found
// inside the move lambda, after the frame copy, and answer 1002 with nothing moved.
int rs_move_joint_to(int id, const Pos* position, const ToolInEndDesc* tool, bool wait) {
  return moveInUserFrame(id, [&](S& s, const CoordCalibrateByJointAngleAndTool& frame) {
    return s.robotMoveJointToTargetPosition(frame, ref(position), ref(tool), wait);
  });
}
int rs_move_line_to(int id, const Pos* position, const ToolInEndDesc* tool, bool wait) {
  return moveInUserFrame(id, [&](S& s, const CoordCalibrateByJointAngleAndTool& frame) {
    return s.robotMoveLineToTargetPosition(frame, ref(position), ref(tool), wait);
  });
}

// This move takes its frame from the caller, not from the context's stored user frame.
int rs_move_rotate(int id, const CoordCalibrateByJointAngleAndTool* frame, const double* axis, double angle, bool wait) {
  return forward(id, [&](S& s) { return s.robotServiceRotateMove(ref(frame), axis, angle, wait); });
}
int rs_move_rotate_to_waypoint(int id, const wayPoint_S* target, bool wait) {
  return forward(id, [&](S& s) { return s.robotServiceRotateMoveToWaypoint(ref(target), wait); });
}
int rs_move_track(int id, int kind, bool wait) {
  return forward(id, [&](S& s) { return s.robotServiceTrackMove(static_cast<move_track>(kind), wait); });
}
int rs_move_cached_track(int id) { return forward(id, [](S& s) { return s.moveCacheTrack(); }); }
// Continue and pause go through the same move-control method with different commands.
int rs_move_continue(int id) { return forward(id, [](S& s) { return s.rootServiceRobotMoveControl(MoveControlContinue); }); }
int rs_move_pause(int id) { return forward(id, [](S& s) { return s.rootServiceRobotMoveControl(MoveControlPause); }); }
int rs_move_stop(int id) { return forward(id, [](S& s) { return s.robotMoveStop(); }); }
int rs_move_fast_stop(int id) { return forward(id, [](S& s) { return s.robotMoveFastStop(); }); }

// ---- Move profile ----

int rs_init_global_move_profile(int id) { return forward(id, [](S& s) { return s.robotServiceInitGlobalMoveProfile(), 0; }); }
// The setters return the service's result, while the matching getters below discard it and return
// 0.
int rs_set_global_joint_maxacc(int id, const JointVelcAccParam* v) { return forward(id, [&](S& s) { return s.robotServiceSetGlobalMoveJointMaxAcc(ref(v)); }); }
int rs_set_global_joint_maxvelc(int id, const JointVelcAccParam* v) { return forward(id, [&](S& s) { return s.robotServiceSetGlobalMoveJointMaxVelc(ref(v)); }); }
int rs_get_global_joint_maxacc(int id, JointVelcAccParam* v) { return forward(id, [&](S& s) { return s.robotServiceGetGlobalMoveJointMaxAcc(ref(v)), 0; }); }
int rs_get_global_joint_maxvelc(int id, JointVelcAccParam* v) { return forward(id, [&](S& s) { return s.robotServiceGetGlobalMoveJointMaxVelc(ref(v)), 0; }); }
int rs_set_global_end_max_line_acc(int id, double v) { return forward(id, [&](S& s) { return s.robotServiceSetGlobalMoveEndMaxLineAcc(v); }); }
int rs_set_global_end_max_line_velc(int id, double v) { return forward(id, [&](S& s) { return s.robotServiceSetGlobalMoveEndMaxLineVelc(v); }); }
int rs_set_global_end_max_angle_acc(int id, double v) { return forward(id, [&](S& s) { return s.robotServiceSetGlobalMoveEndMaxAngleAcc(v); }); }
int rs_set_global_end_max_angle_velc(int id, double v) { return forward(id, [&](S& s) { return s.robotServiceSetGlobalMoveEndMaxAngleVelc(v); }); }
int rs_get_global_end_max_line_acc(int id, double* v) { return forward(id, [&](S& s) { return s.robotServiceGetGlobalMoveEndMaxLineAcc(ref(v)), 0; }); }
int rs_get_global_end_max_line_velc(int id, double* v) { return forward(id, [&](S& s) { return s.robotServiceGetGlobalMoveEndMaxLineVelc(ref(v)), 0; }); }
int rs_get_global_end_max_angle_acc(int id, double* v) { return forward(id, [&](S& s) { return s.robotServiceGetGlobalMoveEndMaxAngleAcc(ref(v)), 0; }); }
int rs_get_global_end_max_angle_velc(int id, double* v) { return forward(id, [&](S& s) { return s.robotServiceGetGlobalMoveEndMaxAngleVelc(ref(v)), 0; }); }
// The method's result: radii in (0, 0.001) pass this check and are refused by the service.
int rs_set_blend_radius(int id, double radius) {
  // The check is inside the lambda, so an unknown id answers 1002 before the radius is looked at.
  // Example: 0.05 passes, while 0, any negative value and 0.0501 answer 1003. The radius is
  // narrowed to float.
  return forward(id, [&](S& s) {
    requireLimits(radius > 0.0 && radius <= 0.05);
    return s.robotServiceSetGlobalBlendRadius(static_cast<float>(radius));
  });
}
int rs_set_circular_loop_times(int id, int times) {
  // Example: 1 and 1000 pass, 0 and 1001 answer 1003. The method's own result is dropped and a
  // passing call returns 0.
  return forward(id, [&](S& s) {
    requireLimits(times >= 1 && times <= 1000);
    return s.robotServiceSetGlobalCircularLoopTimes(times), 0;
  });
}
// The method's result: a failed forward kinematics adds nothing and says so.
int rs_add_waypoint(int id, const double* q) { return forward(id, [&](S& s) { return s.robotServiceAddGlobalWayPoint(q); }); }
// Always returns 0 for a usable context.
int rs_remove_all_waypoint(int id) { return forward(id, [](S& s) { return s.robotServiceClearGlobalWayPointVector(), 0; }); }
int rs_set_arrival_ahead_blend(int id, double v) { return forward(id, [&](S& s) { return s.robotServiceSetArrivalAheadBlendDistanceMode(v); }); }
int rs_set_arrival_ahead_time(int id, double v) { return forward(id, [&](S& s) { return s.robotServiceSetArrivalAheadTimeMode(v); }); }
int rs_set_arrival_ahead_distance(int id, double v) { return forward(id, [&](S& s) { return s.robotServiceSetArrivalAheadDistanceMode(v); }); }
int rs_set_no_arrival_ahead(int id) { return forward(id, [](S& s) { return s.robotServiceSetNoArrivalAhead(); }); }
int rs_set_relative_offset_on_user(int id, const MoveRelative* r, const CoordCalibrateByJointAngleAndTool* frame) {
  return forward(id, [&](S& s) { return s.robotServiceSetMoveRelativeParam(ref(r), ref(frame)); });
}
int rs_set_relative_offset_on_base(int id, const MoveRelative* r) { return forward(id, [&](S& s) { return s.robotServiceSetMoveRelativeParam(ref(r)); }); }
int rs_set_track_playback_cycle(int id, double v) { return forward(id, [&](S& s) { return s.robotServiceSetTrackPlaybackCycle(v); }); }
int rs_set_robot_joint_motion_range(int id, double min1, double max1, double min2, double max2, double min3, double max3,
                                    double min4, double max4, double min5, double max5, double min6, double max6,
                                    bool enable) {
  // The range is built before the id is checked. The enable flag comes first, then the six min/max
  // pairs in joint order.
  JointRangeOfMotion range{enable, {{min1, max1}, {min2, max2}, {min3, max3}, {min4, max4}, {min5, max5}, {min6, max6}}};
  return forward(id, [&](S& s) { return s.robotServiceSetJointRangeOfMotion(range); });
}

// ---- Parameters kept in the context, and calls the controller does not offer ----

int rs_get_robot_joints_parameter(int id, RobotJointsParameter* p) { return forward(id, [&](S& s) { return s.robotServiceGetRobotJointsParameter(ref(p)); }); }
int rs_set_robot_joints_parameter(int id, const RobotJointsParameter* p) { return forward(id, [&](S& s) { return s.robotServiceSetRobotJointsParameter(ref(p)); }); }
int rs_get_regulate_speed_param(int id, RegulateSpeedModeParamConfig_t* p) { return forward(id, [&](S& s) { return s.robotServiceGetRegulateSpeedModeParam(ref(p)); }); }
int rs_set_regulate_speed_param(int id, const RegulateSpeedModeParamConfig_t* p) { return forward(id, [&](S& s) { return s.robotServiceSetRegulateSpeedModeParam(ref(p)); }); }
int rs_get_robot_base_parameters(int id, RobotBaseParameters* p) { return forward(id, [&](S& s) { return s.robotServiceGetRobotBaseParameters(ref(p)); }); }
int rs_set_robot_base_parameters(int id, const RobotBaseParameters* p) { return forward(id, [&](S& s) { return s.robotServiceSetRobotBaseParameters(ref(p)); }); }
// type goes to the service without a range check of its own.
int rs_get_robot_recognition_param(int id, int type, RobotRecongnitionParam* p) { return forward(id, [&](S& s) { return s.robotServiceGetRobotRecognitionParam(type, ref(p)); }); }
int rs_set_robot_recognition_param(int id, const RobotRecongnitionParam* p) { return forward(id, [&](S& s) { return s.robotServiceSetRobotRecognitionParam(ref(p)); }); }
int rs_get_tool_kinematics_param(int id, ToolInEndDesc* t) { return forward(id, [&](S& s) { return s.robotServiceGetToolKinematicsParam(ref(t)); }); }
// The status is written through the caller's bool. The result is the service's.
int rs_get_socket_status(int id, bool* c) { return forward(id, [&](S& s) { return s.robotServiceGetMacCommunicationStatus(ref(c)); }); }
int rs_get_robot_refresh_robot_arm_paramter(int id) { return forward(id, [](S& s) { return s.robotServiceRefreshRobotArmParamter(); }); }
int rs_get_robot_safety_status(int id, OrpeSafetyStatus* p) { return forward(id, [&](S& s) { return s.robotServiceGetOrpeSafetyStatus(ref(p)); }); }
int rs_get_robot_safety_config(int id, RobotSafetyConfig* p) { return forward(id, [&](S& s) { return s.robotServiceGetRobotSafetyConfig(ref(p)); }); }
int rs_get_gravity_component(int id, RobotGravityComponent* p) { return forward(id, [&](S& s) { return s.robotServiceGetRobotGravityComponent(ref(p)); }); }
// Passes the enable flag straight to the service.
int rs_enable_force_control_mode(int id, bool e) { return forward(id, [&](S& s) { return s.robotServicEnableForceControlModeService(e); }); }
int rs_set_force_control_mode_explore_force_param(int id, double force, double distance) {
  return forward(id, [&](S& s) { return s.robotServiceSetForceControlModeExploreForceParam(force, distance); });
}
int rs_get_force_control_mode_explore_force_param(int id, double* force, double* distance) {
  return forward(id, [&](S& s) { return s.robotServiceGetForceControlModeExploreForceParam(ref(force), ref(distance)); });
}
// The tool and the output waypoint must be non-null. The file name and joint array are passed as
// raw pointers.
int rs_parse_roadpoint_file_and_cache_result(int id, const char* file, const double* q, ToolInEndDesc* tool, wayPoint_S* w) {
  return forward(id, [&](S& s) { return s.parseRoadPointFileAndCacheResult(file, q, ref(tool), ref(w)); });
}
int rs_parse_file_as_roadpoint_collection(int id, const char* file, int type, const double* q, const ToolInEndDesc* tool,
                                          wayPoint_S* waypoints, int max, int* count) {
  // The caller's buffer and count are written only when parsing succeeds, and are left as they
  // were on failure.
  return forward(id, [&](S& s) {
    std::vector<wayPoint_S> list;
    // type is cast straight to POSITION_ORIENTATION_TYPE without a range check.
    const int rc = s.parseFileAsRoadpointCollection(file, static_cast<POSITION_ORIENTATION_TYPE>(type), q, ref(tool), list);
    if (rc == 0) copyOut(list, waypoints, max, count);
    return rc;
  });
}
// Every nonzero result is reported as 1, including 1002 for an unknown id or a null count, and
// 10004 for an inherited context.
int rs_get_dynidentify_results(int id, int* results, int max, int* count) {
  return forward(id, [&](S& s) {
    std::vector<int> list;
    const int rc = s.getDynIdentifyResultsService(list);
    if (rc == 0) copyOut(list, results, max, count);
    return rc;
  }) == 0 ? 0 : 1;
}
// Both numbers are narrowed to 8 bits. For example, kind 258 arrives as 2 and count 300 arrives as
// 44.
int rs_startup_excit_traj_track(int id, const char* file, int kind, int count) {
  return forward(id, [&](S& s) {
    return s.startupOfflineExcitTrajService(file, static_cast<Robot_Dyn_identify_traj>(static_cast<uint8_t>(kind)),
                                            static_cast<uint8_t>(count), true);
  });
}
// Only the service's result is masked, for example 10004 becomes 20 since 10004 = 39 × 256 + 20.
// The not-connected answer for an inherited context comes from usableContext and is not masked.
int rs_exit_reduce_mode(int id) { return withContext(id, 1, [](ContextState& c) { return c.service.robotServiceExitRobotReduceMode() & 0xFF; }); }
int rs_enter_reduce_mode(int id) { return withContext(id, 1, [](ContextState& c) { return c.service.robotServiceEnterRobotReduceMode() & 0xFF; }); }
// count and values go to the service as given.
int rs_set_reduce_para(int id, double v, const double* values, int count) { return forward(id, [&](S& s) { return s.robotSetReducePara(v, values, count); }); }

// ---- Offline track, teach and servo stream ----

int rs_append_offline_track_file(int id, const char* file) {
  // The file path goes to appendOfflineTrackFile together with RS_OUT_OF_LIMITS.
  return forward(id, [&](S& s) { return appendOfflineTrackFile(s, file, RS_OUT_OF_LIMITS); });
}
int rs_append_offline_track_waypoint(int id, const double* q, int count) {
  return forward(id, [&](S& s) {
    // The upper bound is checked here and the lower bound in jointWaypoints. For example, 3001
    // waypoints or -1 answer 1003 with nothing appended.
    requireLimits(count <= kMaxOfflineWaypoints);
    return s.robotServiceOfflineTrackWaypointAppend(jointWaypoints(s, q, count));
  });
}
int rs_clear_offline_track(int id) { return forward(id, [](S& s) { return s.robotServiceOfflineTrackWaypointClear(); }); }
// The offline track move is started through the service.
int rs_startup_offline_track(int id) { return forward(id, [](S& s) { return s.robotServiceOfflineTrackMoveStartup(true); }); }
int rs_stop_offline_track(int id) { return forward(id, [](S& s) { return s.robotServiceOfflineTrackMoveStop(); }); }
int rs_teach_move_start(int id, int mode, bool positive) {
  return forward(id, [&](S& s) {
    // Modes outside TeachJoint1 to TeachRotateZ answer 1003 and teaching does not start.
    requireOneOf(mode, TeachJoint1, TeachRotateZ);
    return s.robotServiceTeachStart(static_cast<teach_mode>(mode), positive);
  });
}
int rs_teach_move_stop(int id) { return forward(id, [](S& s) { return s.robotServiceTeachStop(); }); }
int rs_set_teach_coord(int id, const CoordCalibrateByJointAngleAndTool* f) { return forward(id, [&](S& s) { return s.robotServiceSetTeachCoordinateSystem(ref(f)); }); }
int rs_enter_tcp2canbus_mode(int id) { return forward(id, [](S& s) { return s.robotServiceEnterTcp2CanbusMode(); }); }
int rs_leave_tcp2canbus_mode(int id) { return forward(id, [](S& s) { return s.robotServiceLeaveTcp2CanbusMode(); }); }
int rs_set_waypoint_to_canbus(int id, double* q) { return forward(id, [&](S& s) { return s.robotServiceSetRobotPosData2Canbus(q); }); }
int rs_set_waypoints_to_canbus(int id, const double* q, int count) {
  return forward(id, [&](S& s) {
    // This uses the same 3000 cap and joint checks as the offline track. Only the method that
    // receives the waypoints differs.
    requireLimits(count <= kMaxOfflineWaypoints);
    return s.robotServiceSetRobotPosData2Canbus(jointWaypoints(s, q, count));
  });
}

// ---- Kinematics, frames and tool calibration ----

int rs_forward_kin(int id, const double* q, wayPoint_S* w) { return forward(id, [&](S& s) { return s.robotServiceRobotFk(q, 6, ref(w)); }); }
int rs_inverse_kin(int id, const double* seed, const Pos* p, const Ori* o, wayPoint_S* w) {
  return forward(id, [&](S& s) { return s.robotServiceRobotIk(seed, ref(p), ref(o), ref(w)); });
}
// The output struct is null-checked before the inverse kinematics runs.
int rs_inverse_kin_closed_form(int id, const Pos* p, const Ori* o, RsIkSolutions* out) {
  return forward(id, [&](S& s) {
    RsIkSolutions& solutions = ref(out);
    std::vector<wayPoint_S> list;
    const int rc = s.robotServiceRobotIk(ref(p), ref(o), list);
    // At most 8 solutions are copied, and their number goes into solutions.count.
    if (rc == 0) copyOut(list, solutions.solutions, 8, &solutions.count);
    return rc;
  });
}
int rs_get_target_waypoint_by_position(int id, const wayPoint_S* current, const CoordCalibrateByJointAngleAndTool* frame,
                                       const Pos* target, const ToolInEndDesc* tool, wayPoint_S* w) {
  return forward(id, [&](S& s) { return s.getTargetWaypointByPosition(ref(current), ref(frame), ref(target), ref(tool), ref(w)); });
}
int rs_base_to_base_additional_tool(int id, const Pos* fp, const Ori* fo, const ToolInEndDesc* tool, Pos* tp, Ori* to) {
  return forward(id, [&](S& s) { return s.baseToBaseAdditionalTool(ref(fp), ref(fo), ref(tool), ref(tp), ref(to)); });
}
int rs_user_to_base(int id, const Pos* tp, const Ori* to, const CoordCalibrateByJointAngleAndTool* frame,
                    const ToolInEndDesc* tool, Pos* fp, Ori* fo) {
  return forward(id, [&](S& s) {
    // After this ref, the frame is known to be non-null, so the plain *frame on the next line is
    // reached only with a valid pointer. Frame kinds above 2 or below 0 answer 1003.
    requireOneOf(ref(frame).frameKind, 0, 2);  // the base, tool or user frame
    return s.userToBaseCoordinate(ref(tp), ref(to), *frame, ref(tool), ref(fp), ref(fo));
  });
}
int rs_base_to_user(int id, const Pos* fp, const Ori* fo, const CoordCalibrateByJointAngleAndTool* frame,
                    const ToolInEndDesc* tool, Pos* tp, Ori* to) {
  return forward(id, [&](S& s) { return s.baseToUserCoordinate(ref(fp), ref(fo), ref(frame), ref(tool), ref(tp), ref(to)); });
}
int rs_user_coord_calibrate(int id, const CoordCalibrateByJointAngleAndTool* f, double* bo, double* bori, double* uo) {
  return forward(id, [&](S& s) { return s.robotServiceUserCoordinateCalibration(ref(f), bo, bori, uo); });
}
int rs_check_user_coord(int id, const CoordCalibrateByJointAngleAndTool* f) { return forward(id, [&](S& s) { return s.robotServiceCheckUserCoordinate(ref(f)); }); }
// Both point counts are checked before either array is read. With a count of 0 the matching
// pointer is not read, and may be null.
int rs_tool_calibration(int id, const RsToolCalibrationPoints* points, ToolInEndDesc* tool) {
  return forward(id, [&](S& s) {
    const RsToolCalibrationPoints& p = ref(points);
    ToolInEndDesc& out = ref(tool);
    // Example: 4 position points pass and 5 answer 1003. For orientation points the limit is 3.
    requireLimits(p.positionPointCount >= 0 && p.positionPointCount <= 4);
    requireLimits(p.orientationPointCount >= 0 && p.orientationPointCount <= 3);
    const std::vector<wayPoint_S> positions(p.positionPoints, p.positionPoints + p.positionPointCount);
    const std::vector<wayPoint_S> orientations(p.orientationPoints, p.orientationPoints + p.orientationPointCount);
    // The caller's tool is written only when the calibration succeeds.
    ToolInEndDesc calibrated = out;
    const int rc = s.robotServiceToolCalibration(positions, orientations,
                                                 static_cast<ToolKinematicsOriCalibrateMathod>(p.method), calibrated);
    if (rc == 0) out = calibrated;
    return rc;
  });
}

// ---- Pose and orientation conversions ----

int rs_quaternion_to_rpy(int id, const Ori* o, Rpy* r) { return forward(id, [&](S& s) { return s.quaternionToRPY(ref(o), ref(r)); }); }
int rs_rpy_to_quaternion(int id, const Rpy* r, Ori* o) { return forward(id, [&](S& s) { return s.RPYToQuaternion(ref(r), ref(o)); }); }
int rs_get_rotate_target_waypiont(int id, const wayPoint_S* w, const double* axis, double angle, wayPoint_S* target) {
  return forward(id, [&](S& s) { return s.robotServiceGetRotateTargetWaypiont(ref(w), axis, angle, ref(target)); });
}
int rs_get_rotateaxis_user_to_Base(int id, const Ori* user, const double* axis, double* baseAxis) {
  return forward(id, [&](S& s) { return s.robotServiceGetRotateAxisUserToBase(ref(user), axis, baseAxis); });
}

// ---- Robot state ----

int rs_get_current_waypoint(int id, wayPoint_S* w) { return forward(id, [&](S& s) { return s.robotServiceGetCurrentWaypointInfo(ref(w)); }); }
// The caller's array is passed with a length of 6.
int rs_get_joint_status(int id, JointStatus* status) { return forward(id, [&](S& s) { return s.robotServiceGetRobotJointStatus(status, 6); }); }
int rs_get_diagnosis_info(int id, RobotDiagnosis* d) { return forward(id, [&](S& s) { return s.robotServiceGetRobotDiagnosisInfo(ref(d)); }); }
int rs_get_robot_end_speed(int id, float* speed) {
  return forward(id, [&](S& s) {
    float& out = ref(speed);
    // The diagnosis is fetched only for its result code. The speed written to the caller is the
    // last end speed the service holds, taken after a successful fetch.
    RobotDiagnosis diagnosis{};
    const int rc = s.robotServiceGetRobotDiagnosisInfo(diagnosis);
    // The caller's float is left untouched when the diagnosis call fails.
    if (rc == 0) out = ServiceAccess::of(s).lastEndSpeed.load();
    return rc;
  });
}
int rs_get_realtime_force_data(int id, double* v) { return forward(id, [&](S& s) { return s.robotServiceGetRealtimeForceData(v); }); }
int rs_is_have_real_robot(int id, bool* e) { return forward(id, [&](S& s) { return s.robotServiceGetIsRealRobotExist(ref(e)); }); }
int rs_get_device_info(int id, RobotDevInfo* info) { return forward(id, [&](S& s) { return s.robotServiceGetRobotDevInfoService(ref(info)); }); }
int rs_get_robot_state(int id, int* state) {
  return forward(id, [&](S& s) { return enumOut<RobotState>(state, [&](RobotState& v) { return s.robotServiceGetRobotCurrentState(v); }); });
}
int rs_get_work_mode(int id, int* mode) {
  return forward(id, [&](S& s) { return enumOut<RobotWorkMode>(mode, [&](RobotWorkMode& v) { return s.robotServiceGetRobotWorkMode(v); }); });
}
int rs_get_collision_class(int id, int* level) { return forward(id, [&](S& s) { return s.robotServiceGetRobotCollisionCurrentService(ref(level)); }); }
// Nothing can leave this function as an exception. Any exception answers the empty string. The
// text depends only on code, not on whether the id exists.
const char* rs_get_error_information_by_errcode(int id, int code) {
  try {
    registry().find(id);  // looked up as every call does; the text does not depend on it
    return legacyCodeText(code);
  } catch (...) {
    return "";
  }
}

// ---- Robot control ----

int rs_robot_control(int id, int command) { return forward(id, [&](S& s) { return s.rootServiceRobotControl(static_cast<RobotControlCommand>(command)); }); }
// The tool dynamics pointer is null-checked first. collisionClass must be a bare level from 0 to
// 31, so packed stop-type bits answer 1003 here.
int rs_robot_startup(int id, const ToolDynamicsParam* tool, uint8_t collisionClass, bool flagA, bool flagB, int32_t value,
                     int* state) {
  return forward(id, [&](S& s) {
    const ToolDynamicsParam& dynamics = ref(tool);
    requireOneOf(collisionClass, 0, kMaxCollisionLevel);
    // The startup state goes out through the caller's int. If the service does not write it, the
    // caller's value comes back unchanged.
    return enumOut<ROBOT_SERVICE_STATE>(state, [&](ROBOT_SERVICE_STATE& v) {
      return s.rootServiceRobotStartup(dynamics, collisionClass, flagA, flagB, value, v, true);
    });
  });
}
int rs_robot_shutdown(int id) { return forward(id, [](S& s) { return s.robotServiceRobotShutdown(true); }); }
int rs_set_robot_orpe_stop(int id, uint8_t command) { return forward(id, [&](S& s) { return s.robotServiceSetRobotOrpeStop(command); }); }
// The stop command is 2 for run and 1 for stop. For the pause calls that follow, 1 pauses and 2
// continues.
int rs_set_client_status_run(int id) { return forward(id, [](S& s) { return s.robotServiceSetRobotOrpeStop(2); }); }
int rs_set_client_status_stop(int id) { return forward(id, [](S& s) { return s.robotServiceSetRobotOrpeStop(1); }); }
int rs_set_client_status_pause(int id) { return forward(id, [](S& s) { return s.robotServiceSetRobotOrpePause(1); }); }
int rs_set_client_status_continue(int id) { return forward(id, [](S& s) { return s.robotServiceSetRobotOrpePause(2); }); }
// Every nonzero result, including an unknown id, is collapsed to 1.
int rs_project_stop(int id) { return forward(id, [](S& s) { return s.robotServiceSetRobotOrpeStop(1); }) == 0 ? 0 : 1; }
// Program code 0 starts nothing (the service refuses it), so this reports 1.
int rs_project_startup(int id) { return forward(id, [](S& s) { return s.robotServiceSetRobotOrpeStop(0); }) == 0 ? 0 : 1; }
int rs_collision_recover(int id) { return forward(id, [](S& s) { return s.robotServiceCollisionRecover(); }); }
int rs_set_collision_class(int id, int level) {
  return forward(id, [&](S& s) {
    // << binds tighter than |, so the bound is 31 | 64 = 95. Any packed value from 0 to 95 passes,
    // which covers stop types 0 to 2 with any level.
    requireOneOf(level, 0, kMaxCollisionLevel | kMaxCollisionStopType << kCollisionStopTypeShift);
    return s.robotServiceSetRobotCollisionClass(level);
  });
}
int rs_set_collision_class2(int id, int collisionClass, int stopType) {
  return forward(id, [&](S& s) {
    requireOneOf(collisionClass, 0, kMaxCollisionLevel);
    requireOneOf(stopType, 0, kMaxCollisionStopType);
    // For example, class 10 with stop type 1 is sent as 10 | 32 = 42.
    return s.robotServiceSetRobotCollisionClass(collisionClass | stopType << kCollisionStopTypeShift);
  });
}
int rs_set_work_mode(int id, int mode) {
  return forward(id, [&](S& s) {
    // Work modes outside WorkModeSimulation to WorkModeReal answer 1003.
    requireOneOf(mode, WorkModeSimulation, WorkModeReal);
    return s.robotServiceSetRobotWorkMode(static_cast<RobotWorkMode>(mode));
  });
}
int rs_enable_regulate_speed_mode(int id, bool e) { return forward(id, [&](S& s) { return s.robotServiceEnableRegulateSpeedMode(e); }); }
int rs_set_robot_safety_config(int id, const RobotSafetyConfig* c) { return forward(id, [&](S& s) { return s.robotServiceSetRobotSafetyConfig(ref(c)); }); }

// ---- Tool parameters ----

int rs_set_tool_kinematics_param(int id, const ToolInEndDesc* t) { return forward(id, [&](S& s) { return s.robotServiceSetToolKinematicsParam(ref(t)); }); }
// Shares every check and result with rs_set_tool_kinematics_param.
int rs_set_tool_end_param(int id, const ToolInEndDesc* t) { return rs_set_tool_kinematics_param(id, t); }
int rs_set_none_tool_kinematics_param(int id) { return forward(id, [](S& s) { return s.robotServiceSetNoneToolKinematicsParam(); }); }
int rs_get_tool_dynamics_param(int id, ToolDynamicsParam* d) { return forward(id, [&](S& s) { return s.robotServiceGetToolDynamicsParam(ref(d)); }); }
int rs_set_tool_dynamics_param(int id, const ToolDynamicsParam* d) { return forward(id, [&](S& s) { return s.robotServiceSetToolDynamicsParam(ref(d)); }); }
int rs_set_none_tool_dynamics_param(int id) { return forward(id, [](S& s) { return s.robotServiceSetNoneToolDynamicsParam(); }); }

// ---- Board and tool IO ----

int rs_get_board_io_status_by_addr(int id, int kind, int address, double* v) {
  // kind is cast to RobotIoType without a range check.
  return forward(id, [&](S& s) { return s.robotServiceGetBoardIOStatus(static_cast<RobotIoType>(kind), address, ref(v)); });
}
int rs_get_board_io_status_by_name(int id, int kind, const char* name, double* v) {
  // A null name answers 1002 before the service is asked.
  return forward(id, [&](S& s) { return s.robotServiceGetBoardIOStatus(static_cast<RobotIoType>(kind), text(name), ref(v)); });
}
int rs_set_board_io_status_by_addr(int id, int kind, int address, double v) {
  return forward(id, [&](S& s) { return s.robotServiceSetBoardIOStatus(static_cast<RobotIoType>(kind), address, v); });
}
int rs_set_board_io_status_by_name(int id, int kind, const char* name, double v) {
  return forward(id, [&](S& s) { return s.robotServiceSetBoardIOStatus(static_cast<RobotIoType>(kind), text(name), v); });
}
int rs_get_board_io_config(int id, int kind, RobotIoDesc* ios, int max, int* count) {
  return forward(id, [&](S& s) {
    std::vector<RobotIoDesc> list;
    // The list holds the one requested IO type.
    const int rc = s.robotServiceGetBoardIOConfig({static_cast<RobotIoType>(kind)}, list);
    // ios and count are written only when the service returns 0.
    if (rc == 0) copyOut(list, ios, max, count);
    return rc;
  });
}
int rs_is_online_mode(int id, bool* o) { return forward(id, [&](S& s) { return s.robotServiceIsOnlineMode(ref(o)); }); }
int rs_is_online_master_mode(int id, bool* o) { return forward(id, [&](S& s) { return s.robotServiceIsOnlineMasterMode(ref(o)); }); }
int rs_set_tool_do_status(int id, const char* name, int status) {
  // The name is copied and checked for null, and status is cast without a range check.
  return forward(id, [&](S& s) { return s.robotServiceSetToolDOStatus(text(name), static_cast<IO_STATUS>(status)); });
}
int rs_get_tool_io_status(int id, const char* name, double* v) { return forward(id, [&](S& s) { return s.robotServiceGetToolIoStatus(text(name), ref(v)); }); }
int rs_set_tool_io_type(int id, int address, int type) {
  return forward(id, [&](S& s) {
    // Only the address is range-checked. Addresses outside ToolDigitalIo0 to ToolDigitalIo3 answer
    // 1003.
    requireOneOf(address, ToolDigitalIo0, ToolDigitalIo3);  // every type has a meaning: 0 input, else output
    return s.robotServiceSetToolDigitalIOType(static_cast<ToolDigitalIOAddr>(address), static_cast<ToolIOType>(type));
  });
}
int rs_get_tool_power_voltage(int id, double* v) { return forward(id, [&](S& s) { return s.robotServiceGetToolPowerVoltageStatus(ref(v)); }); }
int rs_get_tool_power_type(int id, int* type) {
  // The power type goes out through the caller's int. If the service does not write it, the
  // caller's value comes back unchanged.
  return forward(id, [&](S& s) { return enumOut<ToolPowerType>(type, [&](ToolPowerType& v) { return s.robotServiceGetToolPowerVoltageType(v); }); });
}
int rs_set_tool_power_type(int id, int type) {
  return forward(id, [&](S& s) {
    // Power types outside ToolPowerNone to ToolPower24V answer 1003 and nothing is sent.
    requireOneOf(type, ToolPowerNone, ToolPower24V);
    return s.robotServiceSetToolPowerVoltageType(static_cast<ToolPowerType>(type));
  });
}

// ---- Printing helpers: nothing ----

void print_tool_dynamics(const ToolDynamicsParam*) {}
void print_waypoint(const wayPoint_S*) {}
void print_move_relative_offset(const MoveRelative*) {}
void print_plan(const MoveProfile_t*) {}

}  // namespace kivo_robot_namespace
