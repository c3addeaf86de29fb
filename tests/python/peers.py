"""Peers for the Python tests: the simulated controller executable, and small scripted peers
written here for what the executable cannot be told to do (scripted RPC replies with every
request recorded, raw bytes on the script channel)."""

import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time



def build_dir():
    """The build tree: ZARN_BUILD_DIR, else the one holding the imported module."""
    if os.environ.get("ZARN_BUILD_DIR"):
        return os.environ["ZARN_BUILD_DIR"]
    import pykivo_sdk
    return os.path.dirname(os.path.dirname(os.path.abspath(pykivo_sdk.__file__)))


def sim_executable():
    return os.path.join(build_dir(), "simulated_controller", "zarn_simulated_controller")

LOGIN_HEAD = "zarn-rpc-login-head:"
LOGIN_TAIL = ":zarn-rpc-login-tail-0123456789-abcdefghijklmnopqr"


def wait_until(condition, timeout=30.0, step=0.005):
    """Polls `condition` until it is true or `timeout` seconds passed; returns its last value.
    The default bound only ends a wait for evidence that never comes: a loaded machine may take
    seconds for what takes milliseconds otherwise."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


class SimulatedController:
    """The simulated controller executable on ephemeral loopback ports."""

    def __init__(self):
        fd, self._ready = tempfile.mkstemp(prefix="zarn-sim-")
        os.close(fd)
        os.unlink(self._ready)
        self.process = subprocess.Popen([sim_executable(), "--ready-file", self._ready],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not wait_until(lambda: os.path.exists(self._ready) or self.process.poll() is not None, 60):
            self.stop()
            raise RuntimeError("simulated controller did not start")
        if self.process.poll() is not None:
            raise RuntimeError("simulated controller failed: " + self.process.communicate()[1].decode())
        ports = dict(line.split("=", 1) for line in open(self._ready).read().split())
        self.rpc_port = int(ports["RPC_PORT"])
        self.rtde_port = int(ports["RTDE_PORT"])
        self.script_port = int(ports["SCRIPT_PORT"])
        self.host = "127.0.0.1"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if os.path.exists(self._ready):
            os.unlink(self._ready)


def _frame(payload: bytes) -> bytes:
    if len(payload) <= 0xFFFF:
        return b"SOF\x00" + struct.pack(">H", len(payload)) + payload
    return b"SOF\x01" + struct.pack(">I", len(payload)) + payload


def _digest(password: str) -> str:
    return "".join(str(bin(b).count("1")) for b in (LOGIN_HEAD + password + LOGIN_TAIL).encode())


_RESET = object()  # an answer that resets the connection


class _RpcPeerServer:
    """An RPC peer on an ephemeral loopback port. It answers the login, the version query and
    the directory; a method given a reply (`reply`, `reply_error`) gets it, every other method
    gets "Method not found". Every JSON-RPC request is recorded in `requests` as
    (method, params, raw text)."""

    def __init__(self, user="zarn", password="zarn", robots=("robot1",), version=26000):
        self._user, self._password = user, password
        self._defaults = {"SystemInfo.getInterfaceVersionCode": ("result", version),
                          "getRobotNames": ("result", list(robots)), "getAxisNames": ("result", [])}
        self._answers = dict(self._defaults)
        self._lock = threading.Lock()
        self.requests = []
        self._server = socket.create_server(("127.0.0.1", 0))
        self.port = self._server.getsockname()[1]
        self.host = "127.0.0.1"
        self._conns = []
        self._closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def reply(self, method, result):
        with self._lock:
            self._answers[method] = ("result", result)

    def reply_error(self, method, code, message="failed"):
        with self._lock:
            self._answers[method] = ("error", {"code": code, "message": message})

    def silence(self, method):
        """The method is never answered (the client's request times out)."""
        with self._lock:
            self._answers[method] = ("none", None)

    def reset_on(self, method):
        """The connection that asks for the method is reset instead of answered."""
        with self._lock:
            self._answers[method] = ("reset", None)

    def methods(self):
        with self._lock:
            return [r[0] for r in self.requests]

    def clear(self):
        with self._lock:
            self.requests.clear()

    def reset(self):
        """Forgets the requests and the scripted answers, and ends every connection."""
        with self._lock:
            self.requests.clear()
            self._answers = dict(self._defaults)
        self.drop()

    def wait_for_requests(self, n, timeout=30.0):
        return wait_until(lambda: len(self.requests) >= n, timeout)

    def drop(self):
        """Ends every open connection; the peer goes on accepting new ones."""
        for c in list(self._conns):
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            c.close()
        self._conns.clear()

    def close(self):
        self._closed = True
        self._server.close()
        for c in list(self._conns):
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            c.close()

    def _accept(self):
        while not self._closed:
            try:
                conn, _ = self._server.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self._conns.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        buf = b""
        try:
            while True:
                data = conn.recv(65536)
                if not data:
                    return
                buf += data
                while True:
                    start = buf.find(b"SOF")
                    if start < 0 or len(buf) < start + 6:
                        break
                    kind = buf[start + 3]
                    head = 6 if kind == 0 else 8
                    if len(buf) < start + head:
                        break
                    size = struct.unpack(">H" if kind == 0 else ">I", buf[start + 4:start + head])[0]
                    if len(buf) < start + head + size:
                        break
                    payload = buf[start + head:start + head + size]
                    buf = buf[start + head + size:]
                    answer = self._answer(payload.decode("utf-8", "replace"))
                    if answer is _RESET:
                        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                        conn.close()
                        return
                    if answer is not None:
                        conn.sendall(_frame(answer.encode()))
        except OSError:
            return

    def _answer(self, text):
        if text.startswith("__login__"):
            fields = text.split("\n")
            ok = len(fields) >= 3 and fields[1] == self._user and (self._password is None or fields[2] == _digest(self._password))
            return "__login__\n" + ("SUCCEED" if ok else "FAILED")
        if text == "__tp_shutdown__":
            return None
        doc = json.loads(text)
        method = doc.get("method", "")
        with self._lock:
            if method not in ("SystemInfo.getInterfaceVersionCode", "getRobotNames", "getAxisNames"):
                self.requests.append((method, doc.get("params"), text))
            kind, value = self._answers.get(method, ("error", {"code": -32601, "message": "Method not found"}))
        if kind == "none":
            return None
        if kind == "reset":
            return _RESET
        return json.dumps({"id": doc.get("id"), "jsonrpc": "2.0", kind: value}, separators=(",", ":"))


class ScriptedRpcPeer:
    """The scripted RPC peer in a child process, so that it answers while a binding holds the
    interpreter lock. Same interface as the server: reply, reply_error, silence, reset_on,
    requests, methods, clear, wait_for_requests, close."""

    def __init__(self, **options):
        self._proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), json.dumps(options)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        assert self._proc.stdin and self._proc.stdout
        self._stdin, self._stdout = self._proc.stdin, self._proc.stdout
        self.port = self._call("port")
        self.host = "127.0.0.1"

    def _call(self, command, *args):
        self._stdin.write(json.dumps([command, *args]) + "\n")
        self._stdin.flush()
        line = self._stdout.readline()
        if not line:
            raise RuntimeError("scripted peer ended")
        return json.loads(line)

    def reply(self, method, result):
        self._call("reply", method, result)

    def reply_error(self, method, code, message="failed"):
        self._call("reply_error", method, code, message)

    def silence(self, method):
        self._call("silence", method)

    def reset_on(self, method):
        self._call("reset_on", method)

    def drop(self):
        self._call("drop")

    def reset(self):
        self._call("reset")

    @property
    def requests(self):
        return [tuple(r) for r in self._call("requests")]

    def methods(self):
        return [r[0] for r in self.requests]

    def clear(self):
        self._call("clear")

    def wait_for_requests(self, n, timeout=30.0):
        return wait_until(lambda: len(self.requests) >= n, timeout)

    def close(self):
        try:
            self._stdin.close()
            self._proc.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self._proc.kill()
            self._proc.wait()


def _serve_peer(options):
    server = _RpcPeerServer(**options)
    for line in sys.stdin:
        command, *args = json.loads(line)
        if command == "port":
            out = server.port
        elif command == "requests":
            with server._lock:
                out = list(server.requests)
        elif command == "clear":
            out = server.clear()
        else:
            out = getattr(server, command)(*args)
        sys.stdout.write(json.dumps(out) + "\n")
        sys.stdout.flush()
    server.close()


class RawScriptPeer:
    """A script-channel peer: records the bytes each client sends and sends it `data`."""

    def __init__(self, data: bytes = b""):
        self._data = data
        self._server = socket.create_server(("127.0.0.1", 0))
        self.port = self._server.getsockname()[1]
        self.host = "127.0.0.1"
        self._conns: list[socket.socket] = []
        self.received = b""
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self._server.accept()
            except OSError:
                return
            self._conns.append(conn)
            threading.Thread(target=self._read, args=(conn,), daemon=True).start()

    def _read(self, conn):
        while True:
            try:
                data = conn.recv(65536)
            except OSError:
                return
            if not data:
                return
            self.received += data

    def send_all(self, data=None):
        for c in self._conns:
            c.sendall(self._data if data is None else data)

    def close(self):
        self._server.close()
        for c in self._conns:
            c.close()


def cbor_decode(data, i=0):
    """Decodes one CBOR item at `i` (the kinds the real-time client writes); returns (item, end)."""
    head = data[i]
    major, info = head >> 5, head & 31
    i += 1
    if major == 7:
        if info == 20 or info == 21:
            return info == 21, i
        if info == 22:
            return None, i
        size, fmt = {25: (2, ">e"), 26: (4, ">f"), 27: (8, ">d")}[info]
        return struct.unpack(fmt, data[i:i + size])[0], i + size
    if info < 24:
        n = info
    else:
        size = 1 << (info - 24)
        n = int.from_bytes(data[i:i + size], "big")
        i += size
    if major == 0:
        return n, i
    if major == 1:
        return -1 - n, i
    if major in (2, 3):
        raw = data[i:i + n]
        return (raw if major == 2 else raw.decode()), i + n
    if major == 4:
        out = []
        for _ in range(n):
            item, i = cbor_decode(data, i)
            out.append(item)
        return out, i
    if major == 5:
        pairs = {}
        for _ in range(n):
            key, i = cbor_decode(data, i)
            pairs[key], i = cbor_decode(data, i)
        return pairs, i
    raise ValueError("unsupported CBOR item")


class RtdePeer:
    """A real-time peer: sends its connect information, records every framed message the client
    sends (decoded from CBOR) and pushes JSON-text data messages with `push`."""

    INPUT = {"input_int_registers_0": 1, "input_double_registers_0": 2, "input_bit_registers0_to_31": 3}
    OUTPUT = {"R1_actual_q": 1, "R1_robot_mode": 2, "R1_message": 3}

    def __init__(self):
        self._server = socket.create_server(("127.0.0.1", 0))
        self.port = self._server.getsockname()[1]
        self.host = "127.0.0.1"
        self._conns = []
        self.messages = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self._server.accept()
            except OSError:
                return
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            # Listed before the client can finish its connect, so that a drop() after it reaches it.
            self._conns.append(conn)
            info = {"protocol": "rtde", "version": 1, "input": self.INPUT, "output": self.OUTPUT}
            conn.sendall(json.dumps(info).encode() + b"\n\n")
            threading.Thread(target=self._read, args=(conn,), daemon=True).start()

    def _read(self, conn):
        buf = b""
        while True:
            try:
                data = conn.recv(65536)
            except OSError:
                return
            if not data:
                return
            buf += data
            while True:
                start = buf.find(b"SOF")
                if start < 0 or len(buf) < start + 6:
                    break
                size = struct.unpack(">H", buf[start + 4:start + 6])[0]
                if len(buf) < start + 6 + size:
                    break
                payload = buf[start + 6:start + 6 + size]
                buf = buf[start + 6 + size:]
                self.messages.append(cbor_decode(payload)[0])

    def push(self, message):
        for c in self._conns:
            c.sendall(_frame(json.dumps(message).encode()))

    def drop(self):
        for c in self._conns:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            c.close()
        self._conns.clear()

    def close(self):
        self._server.close()
        self.drop()


if __name__ == "__main__":
    _serve_peer(json.loads(sys.argv[1]))
