// A host program run as a DOS child in tests: it does what its arguments say, in order.
//   args          each argument on a line of its own, in brackets
//   cwd           the working directory
//   env NAME      the variable's value (or "-" when it is not set)
//   signals       whether SIGPIPE is ignored and what SIGXFSZ does ("default" or not)
//   cat           copies standard input to standard output until its end
//   warn TEXT     the text on a line of standard error
//   write FD TEXT the text to descriptor FD
//   exit N        ends with exit code N
//   kill          ends by SIGTERM
//   pid FILE      its process id written to FILE
//   deaf          ignores the hangup signal from here on
//   hold          waits until a signal ends it
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* what = argv[i];
    if (!std::strcmp(what, "args")) {
      for (int j = 1; j < argc; ++j) std::printf("[%s]\n", argv[j]);
    } else if (!std::strcmp(what, "cwd")) {
      char dir[4096];
      std::printf("%s\n", getcwd(dir, sizeof dir) ? dir : "?");
    } else if (!std::strcmp(what, "env") && i + 1 < argc) {
      const char* value = std::getenv(argv[++i]);
      std::printf("%s\n", value ? value : "-");
    } else if (!std::strcmp(what, "signals")) {
      struct sigaction pipe {
      }, xfsz{};
      sigaction(SIGPIPE, nullptr, &pipe);
      sigaction(SIGXFSZ, nullptr, &xfsz);
      std::printf("SIGPIPE %s SIGXFSZ %s\n", pipe.sa_handler == SIG_DFL ? "default" : "changed",
                  xfsz.sa_handler == SIG_DFL ? "default" : "changed");
    } else if (!std::strcmp(what, "cat")) {
      std::fflush(stdout);
      char buffer[4096];
      ssize_t n;
      while ((n = read(0, buffer, sizeof buffer)) > 0) {
        if (write(1, buffer, size_t(n)) != n) return 3;
      }
    } else if (!std::strcmp(what, "warn") && i + 1 < argc) {
      std::fprintf(stderr, "%s\n", argv[++i]);
    } else if (!std::strcmp(what, "write") && i + 2 < argc) {
      const int fd = std::atoi(argv[++i]);
      const char* text = argv[++i];
      if (write(fd, text, std::strlen(text)) != ssize_t(std::strlen(text))) return 3;
    } else if (!std::strcmp(what, "exit") && i + 1 < argc) {
      std::fflush(stdout);
      return std::atoi(argv[++i]);
    } else if (!std::strcmp(what, "kill")) {
      std::fflush(stdout);
      raise(SIGTERM);
    } else if (!std::strcmp(what, "pid") && i + 1 < argc) {
      std::ofstream(argv[++i]) << getpid() << '\n';
    } else if (!std::strcmp(what, "deaf")) {
      signal(SIGHUP, SIG_IGN);
    } else if (!std::strcmp(what, "hold")) {
      std::fflush(stdout);
      for (;;) pause();
    }
  }
  return 0;
}
