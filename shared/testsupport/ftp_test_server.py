#!/usr/bin/python3
"""FTP server for the suite's tests, listening on 127.0.0.1 only.

The account's password is read from QUORIN_FTP_TEST_PASSWORD.
Prints "PORT <number>" on one line once it accepts connections, and ends when its
standard input closes (so it never outlives the test process that started it). The silent
and mute servers print "ACCEPTED" on a line of its own each time they took a connection.

Behaviours:
  normal            pyftpdlib server with one user whose home is --root
  no-mlsd           as normal, but the server does not know MLSD (clients must use LIST)
  truncate-uploads  as normal, but every stored file loses its last byte after the upload
  stall-downloads   as normal, but a download stops sending after its first 64 KiB
  silent            accepts connections and never says a word
  mute-after-login  greets, accepts any login, then never answers another command
  login-folder      as normal, but the login puts the user in /home/<user> (PWD says so)
"""

import argparse
import os
import socket
import sys
import threading
import time


def watch_stdin():
    # The parent test closes our stdin (or dies): leave at once.
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        os._exit(0)


def announce(port):
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()


def accepted():
    sys.stdout.write("ACCEPTED\n")
    sys.stdout.flush()


def run_pyftpdlib(args):
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.ERROR)
    logging.getLogger("pyftpdlib").setLevel(logging.ERROR)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

    Handler.authorizer = authorizer
    Handler.banner = "Quorin test server ready."
    Handler.timeout = 60
    Handler.auth_failed_timeout = 0  # answer a refused login at once
    if args.behaviour == "no-mlsd":
        cmds = dict(FTPHandler.proto_cmds)
        cmds.pop("MLSD", None)
        cmds.pop("MLST", None)
        Handler.proto_cmds = cmds
    elif args.behaviour == "login-folder":
        home = "/home/" + args.user
        os.makedirs(os.path.join(args.root, "home", args.user), exist_ok=True)

        def on_login(self, username):
            self.fs.cwd = home
        Handler.on_login = on_login
    elif args.behaviour == "truncate-uploads":
        def on_file_received(self, file):
            size = os.path.getsize(file)
            if size > 0:
                os.truncate(file, size - 1)
        Handler.on_file_received = on_file_received

    elif args.behaviour == "stall-downloads":
        from pyftpdlib.filesystems import AbstractedFS

        class StallingFile:
            def __init__(self, f):
                self._f = f
                self._sent = 0

            def read(self, n=-1):
                if self._sent >= 65536:
                    time.sleep(3600)  # the whole server stands still, as a hung one would
                data = self._f.read(min(n, 65536 - self._sent) if n and n > 0 else 65536)
                self._sent += len(data)
                return data

            def __getattr__(self, name):
                return getattr(self._f, name)

        class StallingFS(AbstractedFS):
            def open(self, filename, mode):
                f = AbstractedFS.open(self, filename, mode)
                return StallingFile(f) if "r" in mode else f

        Handler.abstracted_fs = StallingFS
        Handler.use_sendfile = False

    server = FTPServer(("127.0.0.1", 0), Handler)
    announce(server.socket.getsockname()[1])
    server.serve_forever(handle_exit=False)


def run_silent():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    announce(listener.getsockname()[1])
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)  # keep it open, say nothing
        accepted()


def serve_mute(conn):
    try:
        conn.sendall(b"220 Quorin test server ready.\r\n")
        data = b""
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
            while b"\n" in data:
                line, data = data.split(b"\n", 1)
                command = line.strip().split(b" ", 1)[0].upper()
                if command == b"USER":
                    conn.sendall(b"331 Password required.\r\n")
                elif command == b"PASS":
                    conn.sendall(b"230 Logged in.\r\n")
                else:
                    pass  # never answer: the client must give up by itself
    except OSError:
        pass


def run_mute_after_login():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    announce(listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_mute, args=(conn,), daemon=True).start()
        accepted()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--behaviour", default="normal",
                        choices=["normal", "no-mlsd", "truncate-uploads", "stall-downloads", "silent",
                                 "mute-after-login", "login-folder"])
    args = parser.parse_args()
    # The password comes through the environment so it never shows in a process list.
    args.password = os.environ.get("QUORIN_FTP_TEST_PASSWORD", "")

    threading.Thread(target=watch_stdin, daemon=True).start()
    if args.behaviour == "silent":
        run_silent()
    elif args.behaviour == "mute-after-login":
        run_mute_after_login()
    else:
        run_pyftpdlib(args)


if __name__ == "__main__":
    main()
