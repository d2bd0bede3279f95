# An FTP server for tests on 127.0.0.1 and a free port: user "user", password "secret",
# serving the folder given as the first argument. Prints the port, then serves until killed.
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

authorizer = DummyAuthorizer()
authorizer.add_user("user", "secret", sys.argv[1], perm="elr")
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0  # answer a wrong password at once
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever(handle_exit=True)
