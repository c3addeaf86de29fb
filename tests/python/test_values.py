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
    s = k.SpiralParameters([1, 2, 3, 4, 5, 6], 1, 0.5)
    assert (s.frame, s.plane, s.angle, s.spiral, s.helix) == ([1, 2, 3, 4, 5, 6], 1, 0.5, 0.0, 0.0)
    with pytest.raises(AttributeError):
        s.other = 1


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
