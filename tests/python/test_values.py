"""Value classes: constructors, field types and widths, fixed lengths, records inside records,
and the Python safety record sent through the second confirmSafetyParameters overload."""

import json
import struct

import pytest

import pykivo_sdk as k


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


@pytest.mark.parametrize("cls,n", [(k.Vector3f, 3), (k.Vector4f, 4), (k.Vector6f, 6)])
def test_float_vectors(cls, n):
    v = cls()
    assert list(v) == [0.0] * n
    v[1] = 2.5
    v[0] = 0.1
    assert v[1] == 2.5 and v[0] == f32(0.1)
    with pytest.raises(IndexError) as e:
        v[n]
    assert str(e.value) == ""
    with pytest.raises(TypeError):
        v[-1]
    with pytest.raises(TypeError):
        len(v)


def test_spiral_parameters_constructors():
    assert k.SpiralParameters().frame == []
    assert k.SpiralParameters(plane=0).frame == [0.0] * 6
    frame = [1.5, 2.5, 3.5, 4.5, 5.5, 6.5]
    fields = ("frame", "plane", "angle", "spiral", "helix")
    # Every field a distinct value: positionally, by keyword in another order, and partly given.
    for s, expected in [
        (k.SpiralParameters(frame, 2, 0.25, 0.125, 0.0625), (frame, 2, 0.25, 0.125, 0.0625)),
        (k.SpiralParameters(helix=0.0625, spiral=0.125, angle=0.25, plane=2, frame=frame),
         (frame, 2, 0.25, 0.125, 0.0625)),
        (k.SpiralParameters(frame, 3, 0.5), (frame, 3, 0.5, 0.0, 0.0)),
        (k.SpiralParameters(spiral=0.75), ([0.0] * 6, 0, 0.0, 0.75, 0.0)),
    ]:
        assert tuple(getattr(s, f) for f in fields) == expected
    with pytest.raises(AttributeError):
        s.other = 1  # type: ignore[attr-defined]


def test_spiral_parameters_reach_the_controller_field_by_field(rpc, peer):
    peer.reply("robot1.MotionControl.moveSpiral", 0)
    motion = rpc.getRobotInterface("robot1").getMotionControl()
    s = k.SpiralParameters([1.5, 2.5, 3.5, 4.5, 5.5, 6.5], 2, 0.25, 0.125, 0.0625)
    assert motion.moveSpiral(s, 0.7, 0.8, 0.9, 1.1) == 0
    method, params, _ = peer.requests[-1]
    assert method == "robot1.MotionControl.moveSpiral"
    assert params == {"param": {"frame": [1.5, 2.5, 3.5, 4.5, 5.5, 6.5], "plane": 2, "angle": 0.25,
                                "spiral": 0.125, "helix": 0.0625},
                      "blend_radius": 0.7, "v": 0.8, "a": 0.9, "t": 1.1}


def test_records_without_constructor():
    for cls in (k.SafetyParams, k.TriggerPlane, k.SafetyCubic, k.InputParser, k.OutputBuilder, k.ScriptWriter):
        with pytest.raises(TypeError, match="No constructor defined!"):
            cls()


def test_safety_record_fields():
    r = k.RobotSafetyParameterRange()
    assert r.crc32 == 0 and r.tp_3pe_for_handguide == 0 and r.safety_home == []
    assert not hasattr(r, "safety_input_auto_safeguard_stop")
    p = r.params[0]
    p.power = 0.1
    assert r.params[0].power == 0.10000000149011612
    del r  # the element keeps its record alive
    assert p.power == f32(0.1)

    r = k.RobotSafetyParameterRange()
    with pytest.raises(TypeError):
        r.params = [r.params[0]]
    other = k.RobotSafetyParameterRange()
    other.params[1].momentum = 3.0
    r.params = other.params
    other.params[1].momentum = 4.0
    assert r.params[1].momentum == 3.0  # copied
    with pytest.raises(TypeError):
        r.safety_input_emergency_stop = -1
    with pytest.raises(TypeError):
        r.tp_3pe_for_handguide = 2 ** 31
    r.tools = [[1, 2, 3, 4]] * 3
    with pytest.raises(TypeError):
        r.tools = [[1, 2, 3]] * 3
    assert r.tools == [[1, 2, 3, 4]] * 3
    plane = r.trigger_planes[7]
    with pytest.raises(TypeError):
        plane.plane = [1, 2, 3]
    plane.plane = [1, 2, 3, 4.5]
    assert r.trigger_planes[7].plane == [1, 2, 3, 4.5] and len(r.cubic) == 10
    with pytest.raises(TypeError):
        r.params[0].planes = [[0, 0, 0, 0]] * 7
    with pytest.raises(TypeError):
        r.params[0].restrict_elbow = [0] * 8 + [1]


def test_robot_msg_and_recipe():
    m, rec = k.RobotMsg(), k.RtdeRecipe()
    assert (m.timestamp, m.level, m.code, m.source, m.args) == (0, k.TraceLevel.FATAL, 0, "", [])
    assert (rec.to_server, rec.chanel, rec.frequency, rec.trigger, rec.segments) == (False, 0, 0.0, 0, [])
    with pytest.raises(TypeError):
        m.timestamp = -1


def test_confirm_safety_parameters_sends_python_record_with_crc_zero(rpc, peer):
    peer.reply("robot1.RobotConfig.confirmSafetyParameters", 0)
    config = rpc.getRobotInterface("robot1").getRobotConfig()
    r = k.RobotSafetyParameterRange()
    r.crc32 = 12345
    r.params[1].tcp_speed = 1.5
    r.params[0].qmin = [-1.0, -2.0]
    r.cubic[2].size = [1, 2, 3]
    r.safety_home = [0.5]
    r.safety_output_safetyguard_stop = 7
    r.allow_manual_high_speed = 1
    assert config.confirmSafetyParameters(r) == 0
    method, params, _ = peer.requests[-1]
    assert method == "robot1.RobotConfig.confirmSafetyParameters"
    sent = json.dumps(params)
    assert "12345" not in sent and "1.5" in sent and "-2.0" in sent and "0.5" in sent
    with pytest.raises(TypeError):
        config.calcSafetyParametersCheckSum(r)
    assert len(peer.requests) == 1
