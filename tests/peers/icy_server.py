#!/usr/bin/python3
"""A small internet-radio server for the sound tests, on 127.0.0.1 only.

It loops an audio file as an endless stream with in-band ICY metadata, and can misbehave on
purpose: pause, drop the connection, or accept and never answer. Prints "PORT <n>" once it
listens (and "CONTROL <n>" on the same line with --control). Every request's headers are
appended to --log as "Header: value" lines.

The control port takes one command line per connection and answers one line:
  COUNT <path>       connections made to path so far
  AGENT              the User-Agent of the last request
  CLOSE <seconds>    drops every connection and stops listening for that long
  PAUSE <seconds>    the open connections send nothing for that long
  FILE <path>        connections from now on send this audio file
  META <hex>         every metadata block from now on is this text (hex of its UTF-8 bytes)
  SENT               metadata blocks sent since the last META
"""
import argparse
import socket
import ssl
import sys
import threading
import time


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--file", required=True, help="audio data sent in a loop")
    p.add_argument("--content-type", default="audio/mpeg")
    p.add_argument("--metaint", type=int, default=8192)
    p.add_argument("--titles", default="First,Second", help="titles, changed every --title-interval s")
    p.add_argument("--title-interval", type=float, default=1.0)
    p.add_argument("--chunked", action="store_true", help="chunked transfer encoding")
    p.add_argument("--pause-after", type=float, default=0, help="seconds of sending before a pause")
    p.add_argument("--pause-for", type=float, default=0)
    p.add_argument("--drop-after", type=int, default=0, help="close after this many audio bytes")
    p.add_argument("--no-answer", action="store_true", help="accept and never answer")
    p.add_argument("--rate", type=int, default=0, help="audio bytes per second (0: as fast as read)")
    p.add_argument("--burst", type=float, default=0, help="seconds of audio sent at once before pacing")
    p.add_argument("--control", action="store_true", help="open the control port")
    p.add_argument("--cert", help="serve TLS with this certificate (PEM) ...")
    p.add_argument("--key", help="... and this key")
    p.add_argument("--log", help="file the request headers are appended to")
    return p.parse_args()


class State:
    """What the control port changes, shared by every connection."""

    def __init__(self, audio):
        self.lock = threading.Lock()
        self.audio = audio
        self.counts = {}
        self.agent = ""
        self.generation = 0  # a drop ends the connections of older generations
        self.pause_until = 0.0
        self.meta = None
        self.meta_sent = 0
        self.reopen = threading.Event()
        self.reopen.set()
        self.listener = None
        self.conns = set()


def metadata_block(title, raw=None):
    text = raw if raw is not None else ("StreamTitle='%s';" % title).encode("utf-8")
    blocks = (len(text) + 15) // 16
    return bytes([blocks]) + text.ljust(blocks * 16, b"\0")


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")


def serve(conn, args, state, log_lock):
    request = read_request(conn)
    if request is None:
        return
    words = request[0].split(" ")
    path = words[1] if len(words) > 1 else "/"
    with state.lock:
        state.counts[path] = state.counts.get(path, 0) + 1
        for line in request[1:]:
            if line.lower().startswith("user-agent:"):
                state.agent = line.split(":", 1)[1].strip()
        audio = state.audio
        generation = state.generation
    if args.log:
        with log_lock, open(args.log, "a") as log:
            log.write("\n".join(request[1:]) + "\n")
    wants_icy = any(line.lower().startswith("icy-metadata: 1") for line in request[1:])
    headers = ["HTTP/1.1 200 OK", "Content-Type: " + args.content_type, "Connection: close"]
    if wants_icy:
        headers.append("icy-metaint: %d" % args.metaint)
    if args.chunked:
        headers.append("Transfer-Encoding: chunked")
    conn.sendall(("\r\n".join(headers) + "\r\n\r\n").encode("latin-1"))

    def send(data):
        if args.chunked:
            conn.sendall(b"%x\r\n" % len(data) + data + b"\r\n")
        else:
            conn.sendall(data)

    titles = args.titles.split(",")
    started = time.monotonic()
    paused = False
    sent = 0
    position = 0
    while True:
        now = time.monotonic() - started
        if args.pause_after and not paused and now >= args.pause_after:
            paused = True
            time.sleep(args.pause_for)
        while True:
            with state.lock:
                dropped = state.generation != generation
                wait = state.pause_until - time.monotonic()
            if dropped:
                return
            if wait <= 0:
                break
            time.sleep(min(wait, 0.05))
        if args.drop_after and sent >= args.drop_after:
            return
        count = args.metaint if wants_icy else 4096
        piece = b""
        while len(piece) < count:
            take = audio[position:position + count - len(piece)]
            piece += take
            position = (position + len(take)) % len(audio)
        if wants_icy:
            title = titles[min(int(now / args.title_interval), len(titles) - 1)]
            with state.lock:
                raw = state.meta
                if raw is not None:
                    state.meta_sent += 1
            piece += metadata_block(title, raw)
        send(piece)
        sent += count
        if args.rate:
            # Real time after the burst: byte b is due at (b - burst) / rate seconds.
            due = started + (sent - args.burst * args.rate) / args.rate
            if args.burst == 0:
                time.sleep(count / args.rate)
            elif due > time.monotonic():
                time.sleep(due - time.monotonic())


def listen(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    return listener


def control(conn, state):
    words = conn.makefile("r", encoding="latin-1").readline().split()
    answer = "OK"
    command = words[0] if words else ""
    with state.lock:
        if command == "COUNT":
            answer = str(state.counts.get(words[1], 0))
        elif command == "AGENT":
            answer = state.agent
        elif command == "PAUSE":
            state.pause_until = time.monotonic() + float(words[1])
        elif command == "FILE":
            with open(words[1], "rb") as f:
                state.audio = f.read()
        elif command == "META":
            state.meta = bytes.fromhex(words[1]) if len(words) > 1 else b""
            state.meta_sent = 0
        elif command == "SENT":
            answer = str(state.meta_sent)
        elif command == "CLOSE":
            state.generation += 1
            state.reopen.clear()
            for open_conn in state.conns:
                try:
                    open_conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            # Nothing listens from now on, so connections are refused; shutting the socket
            # down also ends the accept that waits on it.
            state.listener.shutdown(socket.SHUT_RDWR)
            state.listener.close()
            seconds = float(words[1])
            threading.Timer(seconds, state.reopen.set).start()
        else:
            answer = "ERROR unknown command"
    conn.sendall((answer + "\n").encode("latin-1"))
    conn.close()


def main():
    args = parse_args()
    with open(args.file, "rb") as f:
        state = State(f.read())
    state.listener = listen(0)
    port = state.listener.getsockname()[1]
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    line = "PORT %d" % port
    if args.control:
        controller = listen(0)
        line += " CONTROL %d" % controller.getsockname()[1]

        def control_loop():
            while True:
                conn, _ = controller.accept()
                try:
                    control(conn, state)
                except (OSError, ValueError, IndexError):
                    conn.close()

        threading.Thread(target=control_loop, daemon=True).start()
    print(line, flush=True)
    log_lock = threading.Lock()
    held = []

    def handle(conn):
        with state.lock:
            state.conns.add(conn)
        try:
            if context:
                conn = context.wrap_socket(conn, server_side=True)
            serve(conn, args, state, log_lock)
        except (OSError, ssl.SSLError):
            pass
        finally:
            with state.lock:
                state.conns.discard(conn)
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            try:
                conn.close()
            except OSError:
                pass

    while True:
        try:
            conn, _ = state.listener.accept()
        except OSError:
            # Closed on command: listen again on the same port once the time is up.
            state.reopen.wait()
            with state.lock:
                state.listener = listen(port)
            continue
        if args.no_answer:
            held.append(conn)  # keep it open, say nothing
            continue
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
