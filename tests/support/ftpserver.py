#!/usr/bin/python3
"""Real FTP servers on 127.0.0.1 for the tests, on a free port.

  ftpserver.py pyftpdlib ROOT [options]   pyftpdlib serving ROOT
  ftpserver.py vsftpd CONFIG              vsftpd started per connection
                                          (inetd style) with CONFIG
  ftpserver.py mute                       accepts and never says a word

Prints "PORT <n>" once the port listens; ends when stdin closes.

pyftpdlib options:
  --tls CERT KEY     explicit TLS (AUTH TLS) with this certificate
  --no-epsv          refuse EPSV (the client must fall back to PASV)
  --no-eprt          refuse EPRT (the client must fall back to PORT)
  --masquerade ADDR  name ADDR in PASV replies, as a server behind NAT does
  --hostile          LIST adds lines whose names leave the folder
  --silent-list      LIST is never answered
  --slow             data connections move about 1 MB/s
Users: "user"/"secret" may do everything, "reader"/"secret" only read.
"""

import os
import socket
import sys
import threading


def watch_stdin():
    """The test ends the server by closing our stdin."""
    def run():
        try:
            sys.stdin.read()
        finally:
            os._exit(0)
    threading.Thread(target=run, daemon=True).start()


def announce(port):
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()


def serve_pyftpdlib(root, args):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.filesystems import AbstractedFS
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    authorizer = DummyAuthorizer()
    authorizer.add_user("user", "secret", root, perm="elradfmwMT")
    authorizer.add_user("reader", "secret", root, perm="elr")

    base = FTPHandler
    tls = None
    if "--tls" in args:
        i = args.index("--tls")
        tls = (args[i + 1], args[i + 2])
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class FixedTlsDtpHandler(TLS_DTPHandler):
            # pyftpdlib 1.5.7 closes a data connection that turns readable
            # before its transfer command (its DTPHandler.readable()), which
            # is what a client's TLS hello does when it comes first.
            def readable(self):
                return self._ssl_accepting or super().readable()

        base = TLS_FTPHandler
        base.dtp_handler = FixedTlsDtpHandler

    hostile = "--hostile" in args
    silent_list = "--silent-list" in args
    no_epsv = "--no-epsv" in args
    no_eprt = "--no-eprt" in args

    class Fs(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            for line in super().format_list(basedir, listing, ignore_err):
                yield line
            if hostile:
                yield b"-rw-r--r--   1 root     root            5 Jan 05  2024 ../x\r\n"
                yield b"-rw-r--r--   1 root     root            5 Jan 05  2024 a/b\r\n"

    class Handler(base):
        abstracted_fs = Fs

        def ftp_LIST(self, path):
            if silent_list:
                return
            return super().ftp_LIST(path)

        def ftp_EPSV(self, line):
            if no_epsv:
                self.respond("502 EPSV not implemented.")
                return
            return super().ftp_EPSV(line)

        def ftp_EPRT(self, line):
            if no_eprt:
                self.respond("502 EPRT not implemented.")
                return
            return super().ftp_EPRT(line)

    Handler.authorizer = authorizer
    Handler.banner = "test server ready."
    # A refused login is answered at once, not after the usual 3 s.
    Handler.auth_failed_timeout = 0
    if tls:
        Handler.certfile = tls[0]
        Handler.keyfile = tls[1]
    if "--masquerade" in args:
        Handler.masquerade_address = args[args.index("--masquerade") + 1]
    if "--slow" in args and not tls:
        from pyftpdlib.handlers import ThrottledDTPHandler

        class Slow(ThrottledDTPHandler):
            read_limit = 1 << 20
            write_limit = 1 << 20

        Handler.dtp_handler = Slow
    else:
        # Big socket buffers: the default 64 KB reads keep a loopback
        # transfer far below the client's speed.
        Handler.dtp_handler.ac_in_buffer_size = 1 << 20
        Handler.dtp_handler.ac_out_buffer_size = 1 << 20

    server = FTPServer(("127.0.0.1", 0), Handler)
    announce(server.socket.getsockname()[1])
    server.serve_forever(handle_exit=False)


def serve_vsftpd(config):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    announce(listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        pid = os.fork()
        if pid == 0:
            listener.close()
            os.dup2(conn.fileno(), 0)
            os.dup2(conn.fileno(), 1)
            conn.close()
            os.execv("/usr/sbin/vsftpd", ["vsftpd", config])
        conn.close()
        # Reap finished sessions without waiting for them.
        try:
            while os.waitpid(-1, os.WNOHANG)[0] > 0:
                pass
        except ChildProcessError:
            pass


def serve_mute():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    announce(listener.getsockname()[1])
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)


def main():
    watch_stdin()
    kind = sys.argv[1]
    if kind == "pyftpdlib":
        serve_pyftpdlib(sys.argv[2], sys.argv[3:])
    elif kind == "vsftpd":
        serve_vsftpd(sys.argv[2])
    elif kind == "mute":
        serve_mute()
    else:
        sys.exit("unknown server kind " + kind)


if __name__ == "__main__":
    main()
