# An HTTP server on 127.0.0.1 and a free port that answers every request with a body naming
# the method, the content type and the request body it received, one per line. Prints the
# port, then serves until killed.
import http.server


class EchoHandler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        received = self.rfile.read(length).decode("utf-8", "replace")
        lines = [self.command, self.headers.get("Content-Type") or "", received,
                 self.headers.get("User-Agent") or ""]
        body = "\n".join(lines).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = answer
    do_POST = answer
    do_PUT = answer

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), EchoHandler)
print(server.server_address[1], flush=True)
server.serve_forever()
