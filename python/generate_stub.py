"""Writes the type stub of the built module (pykivo_sdk.pyi) from the module itself and the
public headers; run by the build after each link of the module.

    python3 generate_stub.py <module dir> <binding source dir> <include dir> <output>

What is registered, and each signature's types, come from the built module: every attribute
of the module and of its classes, the signatures pybind11 writes into the docstrings, enum
members, properties. The headers add what the module does not know: parameter names, the
comments that document each class, method, field and enum member (the docstrings of the
stub), and two facts of the C++ types: a callback argument that is a C pointer may be None,
and a returned pointer whose comment says "empty pointer" may be None. The binding sources
give the C++ type behind each Python class (and so which headers document it) and which
headers the bindings include.

How header comments document declarations, within a class:
- A comment line "--- Title ---" opens a section; the title and the comment lines under it
  document every declaration up to the next section.
- A comment at the start of a paragraph (declarations between blank lines) that is followed
  by two or more declarations without a comment between them documents the whole paragraph.
- Any other comment documents the declaration right after it; a comment at the end of a
  declaration's line documents that declaration.
- A class is documented by the comment right before it, else by the comment that opens its
  header.

Anything registered that this script cannot describe stops it with an error: the stub is
never written with a member left out.
"""

import importlib
import keyword
import os
import re
import sys
from dataclasses import dataclass, field

MODULE = "pykivo_sdk"


# ------------------------------------------------------------------------------------------
# Headers

@dataclass
class Decl:
    kind: str  # "function", "field", "alias", "enumerator"
    name: str
    type: str = ""  # result type, field type or alias target
    params: list = field(default_factory=list)  # [(C++ type, name)]
    trailing: list = field(default_factory=list)
    doc: list = field(default_factory=list)  # paragraphs


@dataclass
class Scope:
    kind: str  # "file", "namespace", "class", "enum"
    name: str = ""
    doc: list = field(default_factory=list)
    entries: list = field(default_factory=list)  # ("blank",) ("comment", lines) ("decl", Decl) ("scope", Scope)
    decls: dict = field(default_factory=dict)  # name -> [Decl]


def split_top(text, sep=","):
    """Splits at `sep` outside brackets, parentheses and quotes."""
    parts, depth, quote, current = [], 0, None, ""
    for ch in text:
        if quote:
            quote = None if ch == quote else quote
        elif ch in "\"'":
            quote = ch
        elif ch in "<([{":
            depth += 1
        elif ch in ">)]}":
            depth -= 1
        elif ch == sep and depth == 0:
            parts.append(current)
            current = ""
            continue
        current += ch
    if current.strip():
        parts.append(current)
    return [p.strip() for p in parts]


def code_and_comment(line):
    """The code of a line and its trailing // comment (outside quotes)."""
    quote = None
    for i, ch in enumerate(line):
        if quote:
            quote = None if ch == quote and line[i - 1] != "\\" else quote
        elif ch in "\"'":
            quote = ch
        elif line.startswith("//", i):
            return line[:i], line[i + 2:].strip()
    return line, ""


SPECIFIERS = re.compile(r"\b(?:virtual|static|inline|explicit|constexpr|friend|ZARN_API|\[\[\w+\]\])\s*")


def type_and_name(param):
    """(C++ type, name or None) of one parameter declaration."""
    name = re.search(r"[\s&*](\w+)\s*(?:\[[^\]]*\]\s*)*$", param)
    if name and name.group(1) not in ("const", "int", "double", "float", "char", "long", "short", "unsigned"):
        return " ".join(param[:name.start() + 1].split()), name.group(1)
    return " ".join(param.split()), None


def parse_declaration(text):
    """A Decl for one statement of a class or namespace body, or None."""
    text = re.sub(r"^template\s*<.*?>\s*", "", text.strip())
    if not text or re.match(r"(?:class|struct|enum|union)\s+\w+$", text) or text.startswith("using namespace"):
        return None
    alias = re.match(r"using\s+(\w+)\s*=\s*(.+)$", text, re.S)
    if alias:
        return Decl("alias", alias.group(1), " ".join(alias.group(2).split()))
    if text.startswith(("using ", "typedef ", "friend ", "static_assert")):
        return None
    paren = re.search(r"(~?\b\w+)\s*\(", text)
    if paren and "=" not in text[:paren.start()] and "operator" not in text[:paren.end()]:
        depth, end = 0, None
        for i in range(paren.end() - 1, len(text)):
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            if depth == 0:
                end = i
                break
        if end is None or re.search(r"=\s*delete\b", text[end:]):
            return None
        params = []
        for index, param in enumerate(split_top(text[paren.end():end])):
            param = split_top(param, "=")[0]
            if param not in ("void", ""):
                ctype, pname = type_and_name(param)
                params.append((ctype, pname or f"arg{index}"))
        result = " ".join(SPECIFIERS.sub("", text[:paren.start()]).split())
        return Decl("function", paren.group(1), result, params)
    name = re.search(r"(\w+)\s*(?:\[[^\]]*\]\s*)*(?:=.*|\{.*\})?$", text, re.S)
    if not name:
        return None
    return Decl("field", name.group(1), " ".join(SPECIFIERS.sub("", text[:name.start()]).split()))


def parse_header(text):
    """The scopes of one header: a tree of namespaces, classes and enums with their entries
    in order, and the header's opening comment."""
    root = Scope("file")
    stack = [root]
    file_doc: list[str] = []
    seen_code = False
    statement = ""
    body_depth = 0  # inside a function body or a braced initialiser
    block: list[str] = []  # comment lines in a row

    def flush_block():
        nonlocal block
        if block:
            stack[-1].entries.append(("comment", block))
        block = []

    def finish(stmt, trailing):
        scope = stack[-1]
        if scope.kind == "enum":
            for item in split_top(stmt):
                name = re.match(r"(\w+)", item)
                if name:
                    scope.entries.append(("decl", Decl("enumerator", name.group(1), trailing=trailing)))
            return
        decl = parse_declaration(stmt)
        if decl:
            decl.trailing = trailing
            scope.entries.append(("decl", decl))

    for raw in text.splitlines():
        stripped = raw.strip()
        if body_depth == 0 and not statement:
            if not stripped or re.fullmatch(r"(?:public|protected|private)\s*:", stripped):
                if not seen_code and block and not file_doc:
                    file_doc = block
                flush_block()
                stack[-1].entries.append(("blank",))
                continue
            if stripped.startswith("//"):
                block.append(stripped[2:].strip())
                continue
            if stripped.startswith("#"):
                if not seen_code and block and not file_doc:
                    file_doc = block
                block = []
                continue
        if body_depth == 0 and stripped.startswith("//"):
            continue  # a comment inside a statement
        seen_code = True
        code, comment = code_and_comment(raw)
        trailing = [comment] if comment else []
        if not statement:
            flush_block()
        for ch in code:
            if body_depth:
                body_depth += {"{": 1, "}": -1}.get(ch, 0)
                if body_depth == 0 and re.search(r"\)[^=]*$", statement) and "=" not in statement.split("(")[0]:
                    finish(statement, trailing)  # a function defined in place
                    statement, trailing = "", []
                continue
            if ch == "{":
                head = " ".join(statement.split())
                kind = re.match(r"(?:template\s*<.*>\s*)?(class|struct|union|enum(?:\s+class)?|namespace|extern)\b"
                                r"(?:\s+ZARN_API)?\s*(\w*)", head)
                if kind and "(" not in head:
                    word = kind.group(1).split()[0]
                    scope = Scope({"struct": "class", "union": "class", "extern": "namespace"}.get(word, word),
                                  kind.group(2))
                    entries = stack[-1].entries
                    if entries and entries[-1][0] == "comment":
                        scope.doc = entries.pop()[1]
                    entries.append(("scope", scope))
                    stack.append(scope)
                    statement, trailing = "", []
                else:
                    body_depth = 1
            elif ch == "}":
                if stack[-1].kind == "enum" and statement.strip():
                    finish(statement, trailing)
                    trailing = []
                stack.pop()
                statement = ""
            elif ch == ";" or (ch == "," and stack[-1].kind == "enum"):
                finish(statement, trailing)
                statement, trailing = "", []
            else:
                statement += ch
        if trailing and not statement.strip():
            # A comment after the statement ended: it belongs to the last declaration.
            entries = stack[-1].entries
            if entries and entries[-1][0] == "decl" and not entries[-1][1].trailing:
                entries[-1][1].trailing = trailing
        statement = statement + " " if statement.strip() else ""
    return root, file_doc


def section_title(lines):
    match = re.fullmatch(r"-+\s*(.*?)\s*-+", lines[0])
    return [match.group(1), "\n".join(lines[1:])] if match else None


def assign_docs(scope):
    """Gives each declaration of `scope` its doc (module docstring rules) and indexes it."""
    section: list[str] = []
    group: list[str] = []
    pending: list[str] = []
    entries = scope.entries + [("blank",)]
    paragraph_start = True
    for i, entry in enumerate(entries):
        kind = entry[0]
        if kind == "blank":
            group, pending, paragraph_start = [], [], True
            continue
        if kind == "comment":
            lines = entry[1]
            title = section_title(lines)
            if title:
                section, group, pending = title, [], []
            elif paragraph_start and starts_run(entries, i + 1):
                group = lines
            else:
                pending = lines
            paragraph_start = False
            continue
        paragraph_start = False
        if kind == "scope":
            pending = []
            continue
        decl = entry[1]
        decl.doc = [p for p in section + ["\n".join(group), "\n".join(pending), "\n".join(decl.trailing)] if p]
        scope.decls.setdefault(decl.name, []).append(decl)
        pending = []


def starts_run(entries, i):
    """Two or more declarations follow at `i` without a comment or blank between them."""
    count = 0
    while i < len(entries) and entries[i][0] == "decl":
        count += 1
        i += 1
    return count >= 2


class Headers:
    """Classes, enums, free functions and aliases of the headers the bindings include."""

    def __init__(self, include_dir, sources):
        self.classes = {}  # simple name -> Scope (classes and enums)
        self.functions = {}  # name -> [Decl]
        self.aliases = {}  # name -> Decl of a `using` alias
        for path in self.included(include_dir, sources):
            with open(path, encoding="utf-8") as f:
                root, file_doc = parse_header(f.read())
            self.index(root, file_doc)

    @staticmethod
    def included(include_dir, sources):
        """The headers under `include_dir` that the binding sources include, directly or not."""
        pattern = re.compile(r'^#include\s+"([^"]+)"', re.M)
        todo = [path for text in sources for path in pattern.findall(text)]
        seen = []
        while todo:
            path = os.path.join(include_dir, todo.pop())
            if os.path.isfile(path) and path not in seen:
                seen.append(path)
                with open(path, encoding="utf-8") as f:
                    todo += pattern.findall(f.read())
        return sorted(seen)

    def index(self, scope, file_doc):
        assign_docs(scope)
        for entry in scope.entries:
            if entry[0] == "decl":
                decl = entry[1]
                if decl.kind == "alias":
                    self.aliases.setdefault(decl.name, decl)
                elif decl.kind == "function" and scope.kind in ("file", "namespace"):
                    self.functions.setdefault(decl.name, []).append(decl)
            elif entry[0] == "scope":
                inner = entry[1]
                if inner.kind in ("class", "enum") and inner.name:
                    if not inner.doc and scope.kind in ("file", "namespace"):
                        inner.doc = file_doc
                    self.classes.setdefault(inner.name, inner)
                self.index(inner, file_doc)

    def alias(self, ctype):
        """The `using` alias that a C++ type text names (const, & and * aside), or None."""
        return self.aliases.get(re.sub(r"^const\s+|\s*[&*]+$|\s*const$", "", ctype.strip()).split("::")[-1])

    def resolve(self, ctype):
        """A C++ type text with aliases replaced, repeatedly."""
        for _ in range(10):
            alias = self.alias(ctype)
            if alias is None:
                break
            ctype = alias.type
        return ctype


# ------------------------------------------------------------------------------------------
# Binding sources: the C++ type behind each Python class

def binding_sources(binding_dir):
    """The texts of the binding sources (.cpp and .h), in file name order."""
    texts = []
    for name in sorted(os.listdir(binding_dir)):
        if name.endswith((".cpp", ".h")):
            with open(os.path.join(binding_dir, name), encoding="utf-8") as f:
                texts.append(f.read())
    return texts


def bound_types(sources):
    """{Python class name: simple C++ type name} from registrations such as
    `interfaceClass<MotionControl>(m, "MotionControl")`, with `using` aliases resolved."""
    aliases, names = {}, {}
    for text in sources:
        for alias, target in re.findall(r"\busing\s+(\w+)\s*=\s*([\w:]+)\s*;", text):
            aliases[alias] = target.split("::")[-1]
        for cpp, py in re.findall(r"<\s*([A-Za-z_][\w:]*)[^;(]*?\(\s*m\s*,\s*\"(\w+)\"", text):
            names[py] = cpp.split("::")[-1]
    return {py: aliases.get(cpp, cpp) for py, cpp in names.items()}


# ------------------------------------------------------------------------------------------
# Signatures written by pybind11

@dataclass
class Param:
    name: str
    type: str
    default: str | None = None


@dataclass
class Signature:
    params: list  # without self
    result: str
    has_self: bool
    doc: str = ""


def parse_signatures(doc, is_method):
    """The overloads in a pybind11 docstring."""
    lines = (doc or "").strip("\n").splitlines()
    if len(lines) > 1 and lines[1].strip() == "Overloaded function.":
        chunks, current = [], None
        for line in lines[2:]:
            match = re.match(r"^\d+\. (.*)$", line)
            if match:
                current = [match.group(1)]
                chunks.append(current)
            elif current is not None:
                current.append(line)
    else:
        chunks = [lines]
    return [parse_signature(chunk[0], "\n".join(chunk[1:]).strip(), is_method) for chunk in chunks]


def parse_signature(text, doc, is_method):
    match = re.match(r"^[\w.]*\(", text)
    if not match:
        raise SystemExit(f"not a pybind11 signature: {text!r}")
    depth, end = 0, -1
    for i in range(match.end() - 1, len(text)):
        depth += {"(": 1, "[": 1, ")": -1, "]": -1}.get(text[i], 0)
        if depth == 0:
            end = i
            break
    result = text[end + 1:].strip()
    if end < 0 or not result.startswith("->"):
        raise SystemExit(f"no result type in {text!r}")
    params = []
    for part in split_top(text[match.end():end]):
        name, _, rest = part.partition(": ")
        type_text, _, default = rest.partition(" = ")
        params.append(Param(name.strip(), type_text.strip(), default.strip() or None))
    has_self = is_method and bool(params)
    return Signature(params[1:] if has_self else params, result[2:].strip(), has_self, doc)


# ------------------------------------------------------------------------------------------
# Types

@dataclass
class TypeNode:
    name: str
    args: list | None = None  # TypeNode or list of TypeNode (a Callable's parameters)
    sizes: list = field(default_factory=list)  # fixed lengths, outermost last


def parse_type(text):
    node, rest = _parse_type(text.replace(" ", ""))
    if rest:
        raise SystemExit(f"cannot read the type {text!r}")
    return node


def _parse_type(text):
    if text.startswith("["):  # a Callable's parameter list
        items, text = _parse_list(text[1:])
        return items, text
    match = re.match(r"[\w.:]+", text)
    if not match:
        raise SystemExit(f"cannot read the type at {text!r}")
    node, text = TypeNode(match.group(0)), text[match.end():]
    if text.startswith("[") and not re.match(r"\[\d+\]", text):
        node.args, text = _parse_list(text[1:])
    while (size := re.match(r"\[(\d+)\]", text)):
        node.sizes.append(int(size.group(1)))
        text = text[size.end():]
    return node, text


def _parse_list(text):
    items = []
    while not text.startswith("]"):
        item, text = _parse_type(text)
        items.append(item)
        text = text[1:] if text.startswith(",") else text
    return items, text[1:]


CONTAINERS = {"List": "list", "Tuple": "tuple", "Dict": "dict", "Set": "set", "Callable": "Callable",
              "Iterator": "Iterator", "Iterable": "Iterable", "Sequence": "Sequence"}
PLAIN = {"int", "float", "bool", "str", "bytes", "None", "list", "dict", "tuple", "set", "object"}


class Types:
    """Renders pybind11 type texts as stub annotations and collects what they need."""

    def __init__(self, module, bound):
        self.module = module
        self.bound = bound  # Python class name -> C++ type name
        self.imports = set()
        self.unregistered = []  # C++ names met while rendering the last type

    def registered(self, qualified):
        """The Python class of a C++ type pybind11 named by its qualified name (registered
        after the binding that names it), or None for a type the module never registers."""
        cpp = qualified.split("::")[-1]
        name = next((py for py, bound in self.bound.items() if bound == cpp), cpp)
        if not isinstance(getattr(self.module, name, None), type) or self.bound.get(name, cpp) != cpp:
            return None  # no such class, or one that binds another C++ type under this name
        return name

    def render(self, text, role, nullable_args=()):
        """`role`: "param", "result" or "value" (a property). `nullable_args`: indexes of a
        callback's arguments that may be None."""
        self.unregistered = []
        node = parse_type(text)
        rendered = self._render(node, role, True, nullable_args)
        if role == "param" and node.name == "Callable":
            rendered += " | None"  # None passes an empty callback
        return rendered

    def length_note(self, text):
        """The fixed lengths in a type text, outermost first ("exactly 4 by 3 items" for
        List[List[float[3]][4]]), or None."""
        sizes: list[int] = []

        def walk(node):
            if isinstance(node, list):
                return
            sizes.extend(reversed(node.sizes))
            for arg in node.args or []:
                walk(arg)
        walk(parse_type(text))
        return "exactly " + " by ".join(map(str, sizes)) + " items" if sizes else None

    def _render(self, node, role, top, nullable_args=()):
        name = node.name
        if name.startswith(MODULE + "."):
            name = name[len(MODULE) + 1:]
        elif "::" in name:
            found = self.registered(name)
            if found is None:
                self.unregistered.append(name)
                if top and role == "result":
                    self.imports.add("from typing import NoReturn")
                    return "NoReturn"
                self.imports.add("from typing_extensions import Never")
                return "Never"
            name = found
        elif name in ("handle", "object"):
            name = "object"
        elif name in CONTAINERS:
            name = CONTAINERS[name]
            if name in ("Callable", "Iterator", "Iterable", "Sequence"):
                self.imports.add(f"from collections.abc import {name}")
        elif name not in PLAIN and not isinstance(getattr(self.module, name, None), type):
            raise SystemExit(f"unknown type {name!r}")
        if node.args is None:
            return name
        if name == "Callable":
            params = [self._render(a, "value", False) + (" | None" if i in nullable_args else "")
                      for i, a in enumerate(node.args[0])]
            result = self._render(node.args[1], "value", False)
            # A callback's result that the library drops may be anything (as in typeshed).
            return f"Callable[[{', '.join(params)}], {'object' if result == 'None' else result}]"
        args = [self._render(a, role, False) for a in node.args]
        if name == "set" and role == "param":
            return f"set[{', '.join(args)}] | frozenset[{', '.join(args)}]"
        return f"{name}[{', '.join(args)}]"


# ------------------------------------------------------------------------------------------
# Matching signatures with header declarations

def cpp_kind(ctype):
    """A coarse Python kind of a C++ type, to tell overloads apart."""
    t = re.sub(r"\bconst\b|&|\bstd::|\s", "", ctype)
    if t.endswith("*"):
        return "str" if t.startswith("char") else "object"
    for pattern, kind in ((r"(?:vector|array)<", "list"), (r"(?:unordered_)?set<", "set"),
                          (r"(?:unordered_)?map<", "dict"), (r"tuple<", "tuple"), (r"function<", "Callable"),
                          (r"(?:u?int\d*_t|int|long|short|size_t|unsigned)$", "int"), (r"(?:double|float)$", "float"),
                          (r"bool$", "bool"), (r"(?:string|char)$", "str")):
        if re.match(pattern, t):
            return kind
    return t.split("::")[-1].split("<")[0]


def py_kind(type_text):
    node = parse_type(type_text)
    name = node.name.split(".")[-1].split("::")[-1]
    return CONTAINERS.get(name, name)


def match_decl(candidates, signature, headers, used):
    """The header declaration a signature binds: same name (given), same number of
    arguments, argument kinds alike; the first not yet matched by another overload."""
    fitting = []
    for decl in candidates:
        if len(decl.params) != len(signature.params):
            continue
        kinds = [cpp_kind(headers.resolve(t)) for t, _ in decl.params]
        if all(k == py_kind(p.type) or k == "object" for k, p in zip(kinds, signature.params)):
            fitting.append(decl)
    if not fitting:
        same_arity = [d for d in candidates if len(d.params) == len(signature.params)]
        fitting = same_arity if len(same_arity) == 1 else []
    for decl in fitting:
        if id(decl) not in used:
            used.add(id(decl))
            return decl
    return fitting[0] if fitting else None


def callback_signature(ctype, headers):
    """(argument C++ types, argument names, alias doc) of a std::function parameter type."""
    alias = headers.alias(ctype)
    target = headers.resolve(ctype)
    match = re.search(r"function<[^(]*\((.*)\)>", target)
    if not match:
        return None
    args = [type_and_name(arg) for arg in split_top(match.group(1))]
    return [t for t, _ in args], [n for _, n in args], alias.doc if alias else []


def types_of(definition):
    """A written def line without its parameter names."""
    return re.sub(r"(\w+): ", "", definition)


def callback_arguments(annotation):
    """The argument types of the Callable in a rendered annotation."""
    match = re.match(r"Callable\[\[(.*)\], ", annotation)
    return split_top(match.group(1)) if match else []


POINTER_RESULT = re.compile(r"(?:shared_ptr<|\*$|Ptr$)")


# ------------------------------------------------------------------------------------------
# Writing the stub

def docstring(paragraphs, indent):
    text = "\n\n".join(p.strip() for p in paragraphs if p and p.strip())
    if not text:
        return None
    text = text.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    if text.endswith('"'):
        text += " "
    lines = text.splitlines()
    if len(lines) == 1:
        return f'{indent}"""{text}"""'
    body = "\n".join((indent + line) if line else "" for line in lines[1:])
    return f'{indent}"""{lines[0]}\n{body}\n{indent}"""'


def py_name(name, taken):
    name = name + "_" if keyword.iskeyword(name) or name == "self" else name
    while name in taken:
        name += "_"
    taken.add(name)
    return name


class StubWriter:
    def __init__(self, module, headers, bound):
        self.module = module
        self.headers = headers
        self.bound = bound
        self.types = Types(module, bound)
        self.out = []

    def header_scope(self, name):
        """The header class that documents the Python class `name`: its C++ type's, else its name's."""
        return self.headers.classes.get(self.bound.get(name, name)) or self.headers.classes.get(name)

    # -- functions ---------------------------------------------------------------------

    def function(self, name, signatures, indent, decls):
        """Writes one function (with @overload for several distinct signatures)."""
        used: set[int] = set()
        rendered: list[tuple[str, list[str]]] = []
        for sig in signatures:
            decl = match_decl(decls, sig, self.headers, used) if decls else None
            text, doc = self.render_function(name, sig, decl)
            if any(types_of(r[0]) == types_of(text) for r in rendered):
                continue  # an overload that an earlier one always takes first: never called from Python
            rendered.append((text, doc))
        decorators = ["@overload"] if len(rendered) > 1 else []
        if decorators:
            self.types.imports.add("from typing import overload")
        for text, doc in rendered:
            self.write_def(indent, decorators, text, doc)

    def write_def(self, indent, decorators, head, doc):
        """Writes a def line under its decorators, with its docstring or else " ..."."""
        self.out += [indent + decorator for decorator in decorators]
        body = docstring(doc, indent + "    ")
        self.out.append(f"{indent}{head}:" + ("" if body else " ..."))
        if body:
            self.out.append(body)

    def write_doc(self, paragraphs, indent):
        body = docstring(paragraphs, indent)
        if body:
            self.out.append(body)

    def write_attribute(self, indent, owner, key, annotation):
        """Writes `key: annotation`, or a comment for a name that is a Python keyword (reached
        only with getattr); returns whether the attribute was written."""
        if keyword.iskeyword(key):
            self.out.append(f'{indent}# {key}: {annotation}  (a keyword: getattr({owner}, "{key}"))')
            return False
        self.out.append(f"{indent}{key}: {annotation}")
        return True

    def render_function(self, name, sig, decl):
        doc = list(decl.doc) if decl else []
        if sig.doc:
            doc.insert(0, sig.doc)
        cpp_params = decl.params if decl else []
        taken = {"self"}
        params, notes = [], []
        positional = all(re.fullmatch(r"arg\d+", p.name) for p in sig.params)
        for i, p in enumerate(sig.params):
            cpp_type, cpp_name = cpp_params[i] if i < len(cpp_params) else ("", p.name)
            pname = py_name(cpp_name if positional else p.name, taken)
            nullable: list[int] = []
            callback = callback_signature(cpp_type, self.headers) if cpp_type else None
            if callback:
                arg_types, arg_names, alias_doc = callback
                nullable = [j for j, t in enumerate(arg_types) if t.replace(" ", "").endswith("*")]
            annotation = self.types.render(p.type, "param", nullable)
            if callback:
                shown = callback_arguments(annotation)
                call = ", ".join(n or t for n, t in zip(arg_names, shown)) if len(shown) == len(arg_names) else ""
                notes.append(f"{pname} is called as {pname}({call})" + (": " + "\n".join(alias_doc) if alias_doc
                                                                        else "."))
            for unregistered in self.types.unregistered:
                notes.append(f"{pname}: the C++ type {unregistered} has no Python class in this module, so every "
                             "call raises TypeError before the library is called.")
            length = self.types.length_note(p.type)
            if length:
                notes.append(f"{pname}: {length}.")
            default = " = ..." if p.default is not None else ""
            params.append(f"{pname}: {annotation}{default}")
        result = self.types.render(sig.result, "result")
        for unregistered in self.types.unregistered:
            notes.append(f"The result, of the C++ type {unregistered}, has no Python class in this module: the call "
                         "raises TypeError after the library call.")
        if decl and POINTER_RESULT.search(decl.type) and any("empty pointer" in p for p in decl.doc):
            result = "None" if result == "NoReturn" else result + " | None"
        if positional and sig.params:
            params.append("/")
        if sig.has_self:
            params.insert(0, "self")
        return f"def {name}({', '.join(params)}) -> {result}", doc + notes

    # -- classes -----------------------------------------------------------------------

    def write_class(self, name, cls):
        scope = self.header_scope(name)
        bases = [b.__name__ for b in cls.__bases__ if b.__module__ in (MODULE, "builtins") and b is not object]
        self.out.append("")
        self.out.append(f"class {name}{'(' + ', '.join(bases) + ')' if bases else ''}:")
        body_start = len(self.out)
        self.write_doc(["\n".join(scope.doc)] if scope else [], "    ")
        if issubclass(cls, BaseException) and self.members(cls):
            raise SystemExit(f"{name}: an exception with members of its own is not described")
        is_enum = "__members__" in vars(cls)
        for key, value in self.members(cls).items():
            decls = scope.decls.get(key, []) if scope else []
            if key == "__init__" and scope:
                decls = scope.decls.get(self.bound.get(name, name), [])
            if isinstance(value, cls):
                self.enum_member(key, name, decls)
            elif type(value).__name__ == "pybind11_static_property":  # a class attribute
                result = parse_signatures(value.fget.__doc__, False)[0].result
                shown = f"dict[str, {name}]" if key == "__members__" and is_enum else self.types.render(result, "value")
                self.write_attribute("    ", name, key, f"ClassVar[{shown}]")
                self.types.imports.add("from typing import ClassVar")
            elif type(value).__name__ == "instancemethod":
                self.function(key, parse_signatures(value.__doc__, True), "    ", decls)
            elif isinstance(value, property):
                self.write_property(key, value, decls)
            elif key == "__init__" and type(value).__name__ == "wrapper_descriptor":
                self.types.imports.add("from typing_extensions import Never")
                self.write_def("    ", (), "def __init__(self, never: Never, /) -> None",
                               ["No constructor: objects of this class come from the library."])
            else:
                raise SystemExit(f"{name}.{key}: cannot describe a {type(value).__name__}")
        if len(self.out) == body_start:
            self.out.append("    ...")

    @staticmethod
    def members(cls):
        """What the class itself registers, in registration order: what the stub describes."""
        return {k: v for k, v in vars(cls).items() if not skipped(k)}

    def enum_member(self, key, cls_name, decls):
        self.types.imports.add("from typing import ClassVar")
        if self.write_attribute("    ", cls_name, key, f"ClassVar[{cls_name}]"):
            self.write_doc(decls[0].doc if decls else [], "    ")

    def write_property(self, key, prop, decls):
        getter = parse_signatures(prop.fget.__doc__, False)[0]
        setter = parse_signatures(prop.fset.__doc__, False)[0] if prop.fset else None
        value_type = setter.params[-1].type if setter else None
        read_type = value_type if setter and getter.result in ("list", "dict") else getter.result
        doc = decls[0].doc if decls else []
        length = self.types.length_note(value_type or read_type)
        notes = [length.capitalize() + "."] if length else []
        self.write_def("    ", ("@property",), f"def {key}(self) -> {self.types.render(read_type, 'value')}",
                       doc + notes)
        if setter:
            self.write_def("    ", (f"@{key}.setter",),
                           f"def {key}(self, value: {self.types.render(value_type, 'param')}, /) -> None", [])

    # -- the module --------------------------------------------------------------------

    def write(self):
        module = self.module
        enums = {id(v) for v in vars(module).values() if isinstance(v, type) and "__members__" in vars(v)}
        for key, value in vars(module).items():
            if skipped(key):
                continue
            if isinstance(value, type):
                self.write_class(key, value)
            elif id(type(value)) in enums:
                self.write_attribute("", MODULE, key, type(value).__name__)
            elif type(value).__name__ == "builtin_function_or_method":
                self.out.append("")
                signatures = parse_signatures(value.__doc__, False)
                self.function(key, signatures, "", self.headers.functions.get(key, []))
            else:
                raise SystemExit(f"{MODULE}.{key}: cannot describe a {type(value).__name__}")
        head = ["# Type stub of pykivo_sdk, written by the build (python/generate_stub.py) from the module and its",
                "# headers; do not edit.", ""] + sorted(self.types.imports)
        return "\n".join(head + self.out) + "\n"


# Attributes the interpreter gives every module and class.
MACHINERY = {"__module__", "__doc__", "__dict__", "__weakref__", "__qualname__", "__name__", "__package__",
             "__loader__", "__spec__", "__file__", "__builtins__", "__cached__"}


def skipped(name):
    """The interpreter's attributes and private ones (such as pybind11's __entries of an enum)."""
    return name in MACHINERY or (name.startswith("_") and not name.endswith("__"))


def main(argv):
    if len(argv) != 5:
        raise SystemExit(__doc__.split("\n\n")[1])
    module_dir, binding_dir, include_dir, output = argv[1:]
    sys.path.insert(0, module_dir)
    module = importlib.import_module(MODULE)
    if os.path.dirname(os.path.abspath(module.__file__)) != os.path.abspath(module_dir):
        raise SystemExit(f"imported {module.__file__}, not the module in {module_dir}")
    sources = binding_sources(binding_dir)
    text = StubWriter(module, Headers(include_dir, sources), bound_types(sources)).write()
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, output)


if __name__ == "__main__":
    main(sys.argv)
