# An HTTP server on 127.0.0.1 and a free port that demands Basic authentication of user "u"
# with password "p": without it the answer is 401 with a challenge. Prints the port, then
# serves until killed; every request's Authorization header (or "-") goes to standard output.
import base64
import http.server

EXPECTED = "Basic " + base64.b64encode(b"u:p").decode()


class AuthHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        given = self.headers.get("Authorization")
        print("auth", given or "-", flush=True)
        if given != EXPECTED:
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="kestrova-test"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b"welcome"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), AuthHandler)
print(server.server_address[1], flush=True)
server.serve_forever()
