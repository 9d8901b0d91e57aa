#include <Testing/XvfbDisplay.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Testing {
namespace {

pid_t gServer = -1;

void stopServer()
{
    if (gServer <= 0)
        return;
    kill(gServer, SIGTERM);
    waitpid(gServer, nullptr, 0);
    gServer = -1;
}

bool start(std::string& failure)
{
    const char* const server = "/usr/bin/Xvfb";
    if (access(server, X_OK) != 0) {
        failure = "Xvfb is not installed (Tools/install-deps.sh installs it)";
        return false;
    }
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        failure = "no pipe for Xvfb";
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        failure = "cannot start Xvfb";
        return false;
    }
    if (pid == 0) {
        // The server ends with the test process, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        int fd = fcntl(ready[1], F_DUPFD, 3);
        std::string fdText = std::to_string(fd);
        execl(server, server, "-displayfd", fdText.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    // Xvfb writes the display number it chose once it accepts clients.
    std::string number;
    pollfd descriptor { ready[0], POLLIN, 0 };
    while (poll(&descriptor, 1, 20000) > 0) {
        char c;
        ssize_t got = read(ready[0], &c, 1);
        if (got <= 0 || c == '\n')
            break;
        number.push_back(c);
    }
    close(ready[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        failure = "Xvfb did not report a display";
        return false;
    }
    gServer = pid;
    atexit(stopServer);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace

bool startXvfbDisplay(std::string* why)
{
    static std::string failure;
    static const bool started = start(failure);
    if (!started && why)
        *why = failure;
    return started;
}

}
