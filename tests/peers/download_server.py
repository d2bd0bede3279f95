# An HTTP server on 127.0.0.1 and a free port for download tests. Prints the port first, then
# "request <path>" for every GET as it arrives, and serves until killed. Paths:
#   /slow      60 bytes, one byte per second
#   /stall     announces 1000 bytes, sends one, then nothing more
#   /endless   a body without a length that never ends
#   /big       announces 4 MiB and sends them
#   /held/...  100000 staircase bytes (byte n holds n mod 251), sent once /release was asked for
#   /release   lets every held request go
#   /count/P   the number of GETs of path P so far, as text
import collections
import http.server
import sys
import threading
import time

counts = collections.Counter()
counts_lock = threading.Lock()
released = threading.Event()
STAIRCASE = bytes(n % 251 for n in range(100000))


class DownloadHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if not self.path.startswith("/count/"):
            with counts_lock:
                counts[self.path] += 1
            print("request", self.path, flush=True)
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def answer(self):
        if self.path.startswith("/count/"):
            with counts_lock:
                self.send_body(str(counts[self.path[len("/count"):]]).encode())
        elif self.path == "/slow":
            self.start(60)
            for _ in range(60):
                self.wfile.write(b"s")
                self.wfile.flush()
                time.sleep(1)
        elif self.path == "/stall":
            self.start(1000)
            self.wfile.write(b"s")
            self.wfile.flush()
            threading.Event().wait()
        elif self.path == "/endless":
            self.start(None)
            block = b"e" * 65536
            while True:
                self.wfile.write(block)
        elif self.path == "/big":
            self.start(4 * 1024 * 1024)
            for _ in range(64):
                self.wfile.write(b"b" * 65536)
        elif self.path.startswith("/held/"):
            released.wait()
            self.send_body(STAIRCASE)
        elif self.path == "/release":
            released.set()
            self.send_body(b"released")
        else:
            self.send_error(404, "File not found")

    def start(self, length):
        self.send_response(200)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.wfile.flush()

    def send_body(self, body):
        self.start(len(body))
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), DownloadHandler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
sys.stdout.flush()
server.serve_forever()
