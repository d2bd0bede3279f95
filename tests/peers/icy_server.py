#!/usr/bin/python3
"""A small internet-radio server for the sound tests, on 127.0.0.1 only.

It loops an audio file as an endless stream with in-band ICY metadata, and can misbehave on
purpose: pause, drop the connection, or accept and never answer. Prints "PORT <n>" once it
listens. Every request's headers are appended to --log as "Header: value" lines.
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
    p.add_argument("--cert", help="serve TLS with this certificate (PEM) ...")
    p.add_argument("--key", help="... and this key")
    p.add_argument("--log", help="file the request headers are appended to")
    return p.parse_args()


def metadata_block(title):
    text = ("StreamTitle='%s';" % title).encode("utf-8")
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


def serve(conn, args, audio, log_lock):
    request = read_request(conn)
    if request is None:
        return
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
            piece += metadata_block(title)
        send(piece)
        sent += count
        if args.rate:
            time.sleep(count / args.rate)


def main():
    args = parse_args()
    with open(args.file, "rb") as f:
        audio = f.read()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    log_lock = threading.Lock()
    held = []

    def handle(conn):
        try:
            if context:
                conn = context.wrap_socket(conn, server_side=True)
            serve(conn, args, audio, log_lock)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    while True:
        conn, _ = listener.accept()
        if args.no_answer:
            held.append(conn)  # keep it open, say nothing
            continue
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
