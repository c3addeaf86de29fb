"""The type stub pykivo_sdk.pyi that the build writes beside the module, against the module
itself: every member the module registers is in the stub under the same kind and nothing else
is; each function has the module's overloads, parameters (positional-only where the module
takes them only by position) and types. And with mypy: the examples and the tests are clean
against the stub, and each wrong call of typecheck/wrong_calls.py is reported where marked."""

import ast
import keyword
import os
import re
import subprocess

import pytest

import pykivo_sdk
from conftest import mypy_executable
from peers import build_dir

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STUB = os.path.join(os.path.dirname(os.path.abspath(pykivo_sdk.__file__)), "pykivo_sdk.pyi")
WRONG_CALLS = os.path.join("tests", "python", "typecheck", "wrong_calls.py")

# Attributes the interpreter gives every module and class.
MACHINERY = {"__module__", "__doc__", "__dict__", "__weakref__", "__qualname__", "__name__", "__package__",
             "__loader__", "__spec__", "__file__", "__builtins__", "__cached__"}


def registered(name):
    return name not in MACHINERY and not (name.startswith("_") and not name.endswith("__"))


def runtime_kind(value):
    if isinstance(value, type):
        return "class"
    if type(value).__name__ == "pybind11_static_property":
        return "value"  # a class attribute (an enum's __members__)
    if isinstance(value, property):
        return "property"
    if type(value).__name__ in ("builtin_function_or_method", "instancemethod", "wrapper_descriptor"):
        return "function"
    return "value"


def runtime_members(scope):
    return {name: runtime_kind(value) for name, value in vars(scope).items() if registered(name)}


def stub_members(body, lines):
    """{name: kind} of a module or class body of the stub; a name that is a Python keyword is
    written as a comment "# name: type" (it is reached only with getattr)."""
    members = {}
    for node in body:
        if isinstance(node, ast.ClassDef):
            members[node.name] = "class"
        elif isinstance(node, ast.FunctionDef):
            decorators = {ast.unparse(d) for d in node.decorator_list}
            if "property" in decorators:
                members[node.name] = "property"
            elif not any(d.endswith(".setter") for d in decorators):
                members[node.name] = "function"
        elif isinstance(node, ast.AnnAssign):
            members[ast.unparse(node.target)] = "value"
    for line in lines:
        match = re.match(r"#\s*(\w+): ", line)
        if match and keyword.iskeyword(match.group(1)):
            members[match.group(1)] = "value"
    return members


@pytest.fixture(scope="module")
def stub():
    with open(STUB, encoding="utf-8") as f:
        text = f.read()
    return ast.parse(text), text.splitlines()


def classes(tree):
    return {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}


def body_lines(lines, node, indent):
    """The lines of a class body (or of the module: node None) at that indentation, without it."""
    selected = lines if node is None else lines[node.lineno:node.end_lineno]
    return [line[len(indent):] for line in selected if re.match(indent + r"\S", line)]


def test_every_registered_member_and_nothing_else(stub):
    tree, lines = stub
    differences = []

    def compare(where, runtime, described):
        for name in sorted(set(runtime) | set(described)):
            if runtime.get(name) != described.get(name):
                differences.append(f"{where}{name}: module {runtime.get(name, 'lacks it')}, "
                                   f"stub {described.get(name, 'lacks it')}")

    compare("", runtime_members(pykivo_sdk), stub_members(tree.body, body_lines(lines, None, "")))
    for name, node in classes(tree).items():
        if isinstance(getattr(pykivo_sdk, name, None), type):
            compare(f"{name}.", runtime_members(getattr(pykivo_sdk, name)),
                    stub_members(node.body, body_lines(lines, node, "    ")))
    assert differences == []
    assert len(classes(tree)) == len([v for v in vars(pykivo_sdk).values() if isinstance(v, type)])


# ------------------------------------------------------------------------------------------
# Signatures: the stub's types against the module's own signature texts.

def split_top(text):
    """Splits at commas outside brackets."""
    parts, depth, current = [], 0, ""
    for ch in text:
        depth += {"[": 1, "(": 1, "]": -1, ")": -1}.get(ch, 0)
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    return parts + [current.strip()] if current.strip() else parts


def runtime_overloads(doc, is_method):
    """[(params [(name, type text)], result text)] of a pybind11 docstring, without self."""
    lines = doc.strip().splitlines()
    if len(lines) > 1 and lines[1] == "Overloaded function.":
        texts = [re.sub(r"^\d+\. ", "", line) for line in lines[2:] if re.match(r"\d+\. ", line)]
    else:
        texts = lines[:1]
    overloads = []
    for text in texts:
        match = re.fullmatch(r"[\w.]*\((.*)\) -> (.+)", text)
        assert match, text
        params = [(p.split(": ", 1)[0], p.split(": ", 1)[1].partition(" = ")[0]) for p in split_top(match.group(1))]
        overloads.append((params[1:] if is_method else params, match.group(2)))
    return overloads


def expected_pattern(text):
    """A regular expression for the stub annotation of a module type text: Python's own
    container names; fixed lengths dropped; a library type named by its C++ name is the class of
    that name or, when the module does not register it, Never (an argument) or NoReturn (a
    result)."""
    text = re.sub(r"\bpykivo_sdk\.", "", text.replace(" ", ""))
    text = re.sub(r"\[\d+\]", "", text)
    for name in ("List", "Tuple", "Dict", "Set"):
        text = text.replace(name + "[", name.lower() + "[")
    text = text.replace("handle", "object")
    pattern = re.escape(text)
    pattern = re.sub(r"(?:\w+::)+(\w+)", r"(?:\1|Never|NoReturn)", pattern.replace("\\:", ":"))
    if text in ("list", "dict"):
        pattern += r"(?:\[.*\])?"
    return pattern


def stub_annotation(node):
    """The annotation without what the stub adds to the module's types: "| None" (a callback
    argument or a returned pointer that may be None; a callback parameter, which takes None),
    frozensets beside sets, and object as the result of a callback whose result is dropped."""
    text = ast.unparse(node).replace(" ", "")
    text = re.sub(r"\|frozenset\[[^\]]*\]", "", text).replace("|None", "")
    return re.sub(r"(Callable\[\[.*\]),object\]", r"\1,None]", text)


def check_function(where, runtime_doc, is_method, defs, differences):
    expected: list[tuple[list[tuple[str, str]], str]] = []
    for params, result in runtime_overloads(runtime_doc, is_method):
        # An overload whose Python types repeat an earlier one's is never called: not in the stub.
        key = ([t for _, t in params], result)
        if key not in [([t for _, t in p], r) for p, r in expected]:
            expected.append((params, result))
    if len(defs) != len(expected):
        differences.append(f"{where}: {len(expected)} overloads in the module, {len(defs)} in the stub")
        return
    for (params, result), node in zip(expected, defs):
        args = node.args
        positional = [a for a in args.posonlyargs + args.args if a.arg != "self"]
        named = [n for n, _ in params if not re.fullmatch(r"arg\d+", n)]
        if len(positional) != len(params) or [a.arg for a in args.args if a.arg != "self"] != named:
            differences.append(f"{where}: parameters {[a.arg for a in positional]} for {params}")
            continue
        pairs = [(t, a.annotation) for (_, t), a in zip(params, positional)] + [(result, node.returns)]
        for text, annotation in pairs:
            written = stub_annotation(annotation)
            if not re.fullmatch(expected_pattern(text), written) and not (annotation is node.returns
                                                                          and written == "None"):
                differences.append(f"{where}: {written} for {text}")


def test_signatures_and_types(stub):
    tree, _ = stub
    differences: list[str] = []
    functions = [(name, getattr(pykivo_sdk, name).__doc__, False,
                  [n for n in tree.body if isinstance(n, ast.FunctionDef) and n.name == name])
                 for name, kind in runtime_members(pykivo_sdk).items() if kind == "function"]
    for cls_name, node in classes(tree).items():
        cls = getattr(pykivo_sdk, cls_name)
        for name, value in vars(cls).items():
            defs = [n for n in node.body if isinstance(n, ast.FunctionDef) and n.name == name]
            if not registered(name) or runtime_kind(value) == "value":
                continue
            if type(value).__name__ == "instancemethod":
                functions.append((f"{cls_name}.{name}", value.__doc__, True, defs))
            elif isinstance(value, property):
                getter = [d for d in defs if "property" in {ast.unparse(x) for x in d.decorator_list}]
                setter = [d for d in defs if d not in getter]
                functions.append((f"{cls_name}.{name} (get)", value.fget.__doc__, True, getter))
                if value.fset:
                    functions.append((f"{cls_name}.{name} (set)", value.fset.__doc__, True, setter))
    assert len(functions) > 700
    for where, doc, is_method, defs in functions:
        check_function(where, doc, is_method, defs, differences)
    assert differences == []


# ------------------------------------------------------------------------------------------
# mypy

@pytest.fixture(scope="module")
def mypy_errors():
    """{(file, line, code)} of one mypy run over the examples, the tests and the wrong calls."""
    env = dict(os.environ, MYPYPATH=os.path.dirname(STUB))
    result = subprocess.run([mypy_executable(), "--config-file", "pyproject.toml", "--cache-dir",
                             os.path.join(build_dir(), "mypy_cache", "sources"), "--no-error-summary",
                             os.path.join("examples", "python"), os.path.join("tests", "python"), WRONG_CALLS],
                            cwd=SOURCE, env=env, capture_output=True, text=True, timeout=600)
    errors = re.findall(r"^(.+?):(\d+): error: .*\[([\w-]+)\]$", result.stdout, re.M)
    assert result.returncode in (0, 1) and (result.returncode == 1) == bool(errors), result.stdout + result.stderr
    return {(path, int(line), code) for path, line, code in errors}, result.stdout


def test_examples_and_tests_type_check(mypy_errors):
    errors, output = mypy_errors
    assert [e for e in errors if e[0] != WRONG_CALLS] == [], output


def test_each_wrong_call_is_reported(mypy_errors):
    errors, output = mypy_errors
    expected = set()
    with open(os.path.join(SOURCE, WRONG_CALLS), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            match = re.search(r"# E: ([\w, -]+)$", line)
            for code in match.group(1).split(", ") if match else []:
                expected.add((WRONG_CALLS, number, code))
    assert len(expected) >= 15
    assert {e for e in errors if e[0] == WRONG_CALLS} == expected, output
