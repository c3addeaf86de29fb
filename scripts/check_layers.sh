#!/usr/bin/env bash
# Checks the quoted includes of the library's folders against the order of layers below.
# A file may include files of its own folder, the public headers under include/, and the
# folders listed before its own; an include of a folder listed after it runs upward (and
# would close a cycle if that folder includes back). Public headers include only public
# headers. Prints each include against the order as file:line and exits 1; exits 0 if none.
# Usage: check_layers.sh [TREE]   TREE: the tree to check (default: this repository)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
python3 - <<'PY'
import os, re, sys

# Bottom-up. Each line is a layer; a folder may also include the folders before it in its line.
LAYERS = [
    ["src/process", "src/log", "src/transport"],             # the owning process and fork handlers; logging; sockets, waits, threads
    ["src/rpc", "src/rtde", "src/script", "robot_math"],     # codecs: frames, JSON-RPC, CBOR, script text; local math
    ["src/jsonrpc_client", "src/connector_asio",             # remote interfaces and connections
     "src/connector_rtde_tcp", "src/connector_script_tcp"],
    ["src/clients"],                                         # RpcClient, RtdeClient, ScriptClient
    ["legacy", "python", "simulated_controller"],            # older interface and C functions, Python module, test peer
    ["tools"],                                               # command-line programs over the public API
]
ORDER = [folder for layer in LAYERS for folder in layer]
RANK = {folder: i for i, folder in enumerate(ORDER)}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

def owner(path):
    """The checked folder a repository path belongs to, 'include' for public headers."""
    if path.startswith("include/"):
        return "include"
    for folder in sorted(ORDER, key=len, reverse=True):
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None

def resolve(source, text):
    here = os.path.dirname(source)
    for base in (here, "src", "include", "."):
        candidate = os.path.normpath(os.path.join(base, text))
        if os.path.isfile(candidate):
            return candidate
    return None

faults = []
for top in ["include"] + ORDER:
    for root, _, files in os.walk(top):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")):
                continue
            source = os.path.join(root, name)
            mine = owner(source)
            with open(source, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = resolve(source, m.group(1))
                    if target is None:
                        continue  # made by the build (a generated table)
                    theirs = owner(target)
                    if theirs in (mine, "include"):
                        continue
                    if mine == "include":
                        faults.append(f"{source}:{number}: a public header includes {target}")
                    elif theirs is None:
                        faults.append(f"{source}:{number}: includes {target}, outside the layered folders")
                    elif RANK[theirs] > RANK[mine]:
                        faults.append(f"{source}:{number}: {mine} includes {target} of {theirs}, which sits above it")
for fault in faults:
    print(fault)
if faults:
    print(f"check_layers: {len(faults)} include(s) against the order of layers in scripts/check_layers.sh")
    sys.exit(1)
print(f"check_layers: the includes of {len(ORDER)} folders follow the order of layers")
PY
