/*
 * Gives tests a PostgreSQL server, either the one the CTest fixture left running or one this
 * process starts in a temporary folder. Start must succeed first, because it loads the server file
 * from which Login, Psql and CreateDatabase take their address and passwords. A server started
 * here lives until Stop, which a global GoogleTest environment calls after the tests, or until the
 * write end of the watchdog pipe closes with the process.
 */
#include "support/pg_test_server.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#ifndef KESTROVA_PEERS_DIR
#error "KESTROVA_PEERS_DIR names tests/peers"
#endif
#ifndef KESTROVA_PG_CLUSTER_DIR
#error "KESTROVA_PG_CLUSTER_DIR names the folder of the CTest fixture's server"
#endif

namespace kestrova::test {

namespace {

std::string PgClusterScript() {
    return std::string(KESTROVA_PEERS_DIR) + "/pg_cluster.sh";
}

class TPgServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override;
};

// Runs during static initialisation, so the environment is registered before the tests run.
// GoogleTest takes ownership of the object, so nothing here may delete it.
const bool g_pgEnvironment = [] {
    ::testing::AddGlobalTestEnvironment(new TPgServerEnvironment);
    return true;
}();

} // namespace

TPgTestServer& TPgTestServer::Instance() {
    static TPgTestServer server;
    return server;
}

void TPgServerEnvironment::TearDown() {
    TPgTestServer::Instance().Stop();
}

// Stops the server before removing the folder it was started with. Clearing m_own makes a second
// call return at once.
void TPgTestServer::Stop() {
    // The CTest fixture's server is the fixture's to stop.
    if (!m_own)
        return;
    RunTool("bash " + ShellQuote(PgClusterScript()) + " stop " + ShellQuote(m_dir) + " 2>&1");
    close(m_watch);
    std::error_code error;
    std::filesystem::remove_all(m_dir, error);
    m_own = false;
    m_started = false;
}

// Reads "name=value" lines, split at the first equals sign, so "a=b=c" gives "a" the value "b=c".
// Lines without one are skipped. The members change only once port and bin are known to be
// present, so a failed read leaves the previous values alone.
bool TPgTestServer::ReadServerFile(const std::string& dir) {
    std::ifstream in(dir + "/server");
    if (!in)
        return false;
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    if (values["port"].empty() || values["bin"].empty())
        return false;
    m_dir = dir;
    m_values = std::move(values);
    m_passFile = dir + "/pgpass";
    return true;
}

bool TPgTestServer::Start() {
    if (m_started)
        return true;
    // A recorded failure is final for this process: later calls return false at once instead of
    // trying another start for every test.
    if (!m_error.empty())
        return false;
    const std::string fixture = KESTROVA_PG_CLUSTER_DIR;
    if (std::filesystem::exists(fixture + "/unavailable")) {
        std::ifstream in(fixture + "/unavailable");
        std::getline(in, m_error);
        return false;
    }
    // The server file alone does not prove that a server is running, so a query must succeed too.
    // Psql already uses the values that ReadServerFile has just loaded.
    if (ReadServerFile(fixture) && Psql("postgres", "SELECT 1").exitCode == 0) {
        m_started = true;
        return true;
    }
    m_values.clear();
    if (!StartOwn())
        return false;
    m_started = true;
    return true;
}

bool TPgTestServer::StartOwn() {
    char pattern[] = "/tmp/kpgstate-XXXXXX";
    if (!mkdtemp(pattern)) {
        m_error = "no temporary folder";
        return false;
    }
    const std::string dir = pattern;
    // The script's watchdog stops the server when this pipe closes, also when we crash.
    int watch[2];
    // Close-on-exec keeps the write end out of the script. If a child held a copy, the pipe would
    // stay open after this process ended and the watchdog would not notice.
    if (pipe2(watch, O_CLOEXEC) != 0) {
        m_error = "no pipe for the server's watchdog";
        return false;
    }
    const std::string script = PgClusterScript();
    const std::string log = dir + "/start.log";
    const pid_t starter = fork();
    if (starter == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        // The copy made by dup2 does not inherit close-on-exec, so the script keeps the read end
        // as its standard input.
        dup2(watch[0], STDIN_FILENO);
        execlp("bash", "bash", script.c_str(), "start", dir.c_str(), "--watch",
               static_cast<char*>(nullptr));
        // Reached only when bash cannot be run. _exit skips the exit handlers and stream buffers
        // inherited from the parent.
        _exit(127);
    }
    close(watch[0]);
    int status = 0;
    const bool ran = starter > 0 && waitpid(starter, &status, 0) == starter && WIFEXITED(status);
    // Exit status 2 from the script is reported as PostgreSQL not being installed, and any other
    // failure points to the log, whose folder is left in place.
    if (!ran || WEXITSTATUS(status) != 0) {
        close(watch[1]);
        m_error =
            ran && WEXITSTATUS(status) == 2
                ? "PostgreSQL server not installed; scripts/install-deps.sh installs postgresql"
                : "the server did not start (see " + log + ")";
        return false;
    }
    if (!ReadServerFile(dir)) {
        close(watch[1]);
        m_error = "the server wrote no address (see " + log + ")";
        return false;
    }
    // The write end stays open from here on, as closing it tells the watchdog to stop the server.
    m_watch = watch[1];
    m_own = true;
    return true;
}

std::string TPgTestServer::Value(const std::string& key) const {
    auto found = m_values.find(key);
    return found == m_values.end() ? std::string() : found->second;
}

TPostgreSQLConnectOptions TPgTestServer::Login(const std::string& database,
                                               const std::string& user) const {
    TPostgreSQLConnectOptions options;
    options.Host = Value("host");
    options.Port = Port();
    options.Database = database;
    options.User = user.empty() ? Value("superuser") : user;
    // User "ro" takes its password from "password_ro", and an empty user takes the superuser's
    // from "password". An unknown user gets an empty password, as Value returns an empty text for
    // missing keys.
    options.Password = Value(user.empty() ? "password" : "password_" + user);
    return options;
}

// Every variable part is quoted for the shell. ON_ERROR_STOP makes a failed statement show in the
// exit code, and error text joins the output, where CreateDatabase picks it up.
TToolResult TPgTestServer::Psql(const std::string& database, const std::string& sql,
                                const std::string& user) const {
    return RunTool(
        "PGPASSFILE=" + ShellQuote(m_passFile) + " " + ShellQuote(Value("bin") + "/psql") +
        " -X -q -A -t -F '|' -v ON_ERROR_STOP=1 -h " + ShellQuote(Value("host")) + " -p " +
        ShellQuote(Port()) + " -U " + ShellQuote(user.empty() ? Value("superuser") : user) +
        " -d " + ShellQuote(database) + " -c " + ShellQuote(sql) + " 2>&1");
}

std::string TPgTestServer::CreateDatabase() {
    // Process 4711 makes "kt_4711_1", then "kt_4711_2". The process number keeps apart test
    // programs that share the fixture's server, and such names need no quoting in SQL.
    const std::string name = "kt_" + std::to_string(getpid()) + "_" + std::to_string(++m_databases);
    TToolResult result =
        Psql("postgres", "CREATE DATABASE " + name + " TEMPLATE " + Value("template"));
    if (result.exitCode != 0)
        throw std::runtime_error("cannot create the test database " + name + ": " + result.output);
    return name;
}

// Connects to "postgres" because a session cannot drop its own database. FORCE ends sessions a
// test left open, and the result is ignored, so a failed drop raises nothing in the destructor of
// TPgTestDatabase.
void TPgTestServer::DropDatabase(const std::string& name) {
    Psql("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

} // namespace kestrova::test
