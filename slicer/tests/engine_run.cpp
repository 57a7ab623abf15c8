/*
 * Starts the engine binary in a child process, gathers its standard output through a pipe and
 * turns the way it ended into one number; a second helper splits such text into lines. The parent
 * drains the pipe before it waits for the child, so output larger than the pipe holds does not
 * block the engine.
 */
#include "engine_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

engine_result_t run_engine(const std::string& dir, const std::vector<std::string>& args) {
  const std::string bin = SV_BIN_DIR "/zrslicer-dlp";
  // These pointers borrow from `bin` and `args`, and execv needs the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(bin.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  ::close(fds[1]);

  engine_result_t result;
  // A hung engine is a failure, not a hung test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buf[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // The 200 ms timeout lets a silent engine reach the deadline check.
    const int r = poll(&p, 1, 200);
    if (r > 0) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      result.out.append(buf, static_cast<size_t>(n));
    } else if (r < 0 && errno != EINTR) {
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Signals map above the exit codes' 0 to 255: SIGKILL gives 1009.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return result;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}
