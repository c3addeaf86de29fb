"""The bound surface of the fifteen remote interface classes, checked against the interface
lists in remote_surface_table: every name, its argument and result types, positional
arguments only, no docstring beyond the signature, overload order and registration order;
and the names against the remote methods the interface headers declare."""

import os
import re

import pytest

import pykivo_sdk
from peers import build_dir
from remote_surface_table import OVERLOADS, REGISTERED_LIBRARY_TYPES, REMOTE_CLASSES, members

MEMBERS = members()


def bound_members(cls):
    """The callable members a class binds, in registration order."""
    return [k for k, v in vars(getattr(pykivo_sdk, cls)).items() if not k.startswith("__") and callable(v)]

def declared_methods():
    """{class: set of methods} the interface headers declare: the list the simulated controller
    is generated from at build time ({"Interface", "method", ...} per line)."""
    path = os.path.join(build_dir(), "simulated_controller", "generated", "method_table.inc")
    with open(path, encoding="utf-8") as table:
        rows = re.findall(r'^\{"(\w+)", "(\w+)"', table.read(), re.M)
    assert rows, path
    declared: dict[str, set[str]] = {}
    for cls, name in rows:
        declared.setdefault(cls, set()).add(name)
    return declared


def assert_bound_as_listed(cls, listed, table):
    """The members `cls` binds are `listed`, in that order; the message names each member
    bound without a row in `table` and each row without a binding before any order difference."""
    bound = bound_members(cls)
    unlisted = [f"{cls}.{n}" for n in bound if n not in listed]
    assert not unlisted, f"bound without a row in {table}: {', '.join(unlisted)}"
    unbound = [f"{cls}.{n}" for n in listed if n not in bound]
    assert not unbound, f"listed in {table}, not bound: {', '.join(unbound)}"
    assert bound == listed


_CONTAINERS = {"List[": "list[", "Tuple[": "tuple[", "Dict[": "dict[", "Set[": "set["}


def table_type(text):
    """A type text of a generated signature in the table's notation."""
    for generated, table in _CONTAINERS.items():
        text = text.replace(generated, table)
    text = re.sub(r"list\[(\w+)\[(\d+)\]\]", r"list[\1]*\2", text)  # fixed-size arrays
    text = re.sub(r"\bpykivo_sdk\.(\w+)", r"\1", text)

    def library_type(match):
        name = match.group(1)
        return name if name in REGISTERED_LIBRARY_TYPES else name + "!"

    return re.sub(r"\b(?:\w+::)+(\w+)", library_type, text)


def split_params(text):
    """Parameter texts of "self: X, arg0: T, arg1: U"; names other than argN fail the match."""
    parts = re.split(r"(?:^|, )(self|arg\d+): ", text)
    names, types = parts[1::2], parts[2::2]
    return names, types


def signatures(cls_name, name):
    """The generated signatures of a bound method, in overload order, in table notation."""
    doc = getattr(getattr(pykivo_sdk, cls_name), name).__doc__
    lines = [line for line in doc.splitlines() if line.strip()]
    if len(lines) > 1:  # "name(*args, **kwargs)", "Overloaded function.", "1. name(...)", ...
        assert lines[1] == "Overloaded function.", doc
        lines = [re.sub(r"^\d+\. ", "", line) for line in lines[2:]]
    result = []
    for line in lines:
        match = re.fullmatch(re.escape(name) + r"\((.*)\) -> (.*)", line)
        assert match, f"not a bare signature (docstring or keyword names?): {line!r}"
        names, types = split_params(match.group(1))
        assert names[0] == "self" and types[0] == f"pykivo_sdk.{cls_name}", line
        assert names[1:] == [f"arg{i}" for i in range(len(names) - 1)], line
        args = ", ".join(table_type(t) for t in types[1:])
        result.append(f"({args}) -> {table_type(match.group(2))}")
    return result


@pytest.mark.parametrize("cls,name,signature", MEMBERS, ids=[f"{c}.{n}" for c, n, _ in MEMBERS])
def test_member_signature(cls, name, signature):
    expected = [signature]
    if (cls, name) in OVERLOADS:  # the table's entry must be one of the listed overloads
        expected = OVERLOADS[(cls, name)]
        assert signature in expected
    assert signatures(cls, name) == expected


@pytest.mark.parametrize("cls", list(REMOTE_CLASSES))
def test_class_members_and_order(cls):
    py_cls = getattr(pykivo_sdk, cls)
    expected = [name for c, name, _ in MEMBERS if c == cls]
    # Attributes are set in registration order: the members follow the constructor in the
    # order of the interface list, and there are no others.
    assert_bound_as_listed(cls, expected, "remote_surface_table")
    assert "__init__" in vars(py_cls)


@pytest.mark.parametrize("cls", list(REMOTE_CLASSES))
def test_bare_constructor(cls):
    py_cls = getattr(pykivo_sdk, cls)
    assert py_cls.__init__.__doc__.strip() == f"__init__(self: pykivo_sdk.{cls}) -> None"
    obj = py_cls()
    with pytest.raises(TypeError):
        py_cls(1)
    with pytest.raises(AttributeError):
        obj.not_a_member = 1
    assert isinstance(obj, py_cls)


def test_every_declared_method_is_bound():
    """A method a header declares and its client implements needs its binding (and its row in
    remote_surface_table); the message names each one missing or left over. Every declared
    method is bound: none is left out on purpose."""
    declared = declared_methods()
    assert set(declared) == set(REMOTE_CLASSES)
    unbound, stray = [], []
    for cls, names in declared.items():
        bound = set(bound_members(cls))
        listed = {name for c, name, _ in MEMBERS if c == cls}
        unbound += sorted(f"{cls}.{n}" for n in names - bound)
        stray += sorted(f"{cls}.{n}" for n in (bound | listed) - names)
    assert unbound == [], "declared in a header, not bound in pykivo_sdk"
    assert stray == [], "bound or listed, declared in no header"
