# An HTTP server on 127.0.0.1 and a free port that answers every GET with a body of 15 bytes,
# sent one byte every 200 ms (3 s in all). Prints the port, then serves until killed.
import http.server
import time


class SlowHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"slow but steady"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        for byte in body:
            time.sleep(0.2)
            self.wfile.write(bytes([byte]))
            self.wfile.flush()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SlowHandler)
print(server.server_address[1], flush=True)
server.serve_forever()
