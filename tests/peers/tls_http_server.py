# An HTTPS file server for tests on 127.0.0.1 and a free port: serves the folder given as the
# first argument with the certificate and key files given next. Prints the port, then serves.
import functools
import http.server
import ssl
import sys

folder, certificate, key = sys.argv[1:4]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
