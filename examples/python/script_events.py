#!/usr/bin/env python3
"""Send a script and follow its variables and errors. The callbacks run on the script
client's receive thread; they are set before connecting so no event is missed.

    script_events.py [host=127.0.0.1] [script_port=30002]
"""

import sys
import threading

import pykivo_sdk as kivo
from example_cli import arguments, connect


def main(argv):
    args = arguments(__doc__, argv, host="127.0.0.1", script_port=30002)
    host, port = args.host, args.script_port

    updates, errors = [], []
    got_update = threading.Event()  # the controller reports "scripts_run" after a script's own updates

    def on_update(name, value):
        updates.append((name, value))
        if name == "scripts_run":
            got_update.set()

    script = kivo.ScriptClient()
    script.subscribeVariableUpdate(on_update)
    script.subscribeScriptError2(lambda data, traceback: errors.append((data, traceback)))
    if connect(script, host, port) != 0 or script.login("", "") != 0:
        print("script connection failed", file=sys.stderr)
        return 1

    def body(writer):
        writer.append("local count = 0").append("count = count + 1")
        return 0

    print("send:", script.send("count_up", body))
    print("sendString:", script.sendString("x = 1"))
    ok = got_update.wait(5.0)
    for name, value in updates:
        print(f"update: {name} = {value}")
    for data, traceback in errors:
        print(f"error: {data} {traceback}")
    script.logout()
    script.disconnect()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
