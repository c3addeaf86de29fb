"""Command-line handling shared by the examples: the arguments (each optional, in order, with
its default), --help from the example's own description, and a connect whose refusal of the
address is told in words.

connect takes an IPv4 literal ("192.168.0.10", "127.0.0.1") and a port from 0 to 65535. Before
anything is opened, a host name such as "localhost" raises RuntimeError, an address with a NUL
inside ValueError and a port out of range OverflowError; a program that takes the address from
its user catches them, as connect() below does.
"""

import argparse
import os
import sys


def arguments(doc, argv, **defaults):
    """The positional arguments named by `defaults`, in order, each optional and converted to the
    type of its default. -h and --help print `doc` and exit 0; a value that does not convert ends
    the program with a message and status 2."""
    parser = argparse.ArgumentParser(prog=os.path.basename(argv[0]), description=doc,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    for name, default in defaults.items():
        parser.add_argument(name, nargs="?", default=default, type=type(default),
                            help=f"default: {default}")
    return parser.parse_args(argv[1:])


def connect(client, host, port):
    """client.connect(host, port) for an RpcClient, RtdeClient or ScriptClient; when the library
    refuses the address or port, prints why and returns -1."""
    try:
        return client.connect(host, port)
    except (RuntimeError, ValueError, OverflowError) as e:
        print(f"cannot connect to {host}:{port}: {e}\nGive the controller's IPv4 address, such as 192.168.0.10 or "
              "127.0.0.1 (host names are not looked up).", file=sys.stderr)
        return -1
