/* The anchors the door's figures are measured against, as small as a C program gets:
 *   anchor echo PORT   accepts one caller on 127.0.0.1:PORT and echoes every byte back,
 *                      waiting in poll() in between;
 *   anchor greet PORT  connects to 127.0.0.1:PORT, writes one byte and exits. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static struct sockaddr_in Loopback(int port) {
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons((unsigned short)port);
  return addr;
}

static int Echo(int port) {
  struct sockaddr_in addr = Loopback(port);
  int one = 1, listener = socket(AF_INET, SOCK_STREAM, 0);
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, (struct sockaddr*)&addr, sizeof addr) || listen(listener, 1)) return 1;
  int fd = accept(listener, NULL, NULL);
  if (fd < 0) return 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  char buf[4096];
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) return 1;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return 0;
    if (write(fd, buf, (size_t)n) != n) return 1;
  }
}

static int Greet(int port) {
  struct sockaddr_in addr = Loopback(port);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fd, (struct sockaddr*)&addr, sizeof addr)) return 1;
  return write(fd, "x", 1) == 1 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int port = atoi(argv[2]);
  if (!strcmp(argv[1], "echo")) return Echo(port);
  if (!strcmp(argv[1], "greet")) return Greet(port);
  return 2;
}
