/* A misbehaving local client of the single-instance socket, for the tests:
 *   si_client SOCKET silent SECONDS   connects and sends nothing
 *   si_client SOCKET drip SECONDS     sends a second-launch header, then one byte every 200 ms
 * Prints "connected" once connected, then holds the connection for SECONDS. */
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: si_client SOCKET silent|drip SECONDS\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  strncpy(addr.sun_path, argv[1], sizeof addr.sun_path - 1);
  if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
    perror("connect");
    return 1;
  }
  printf("connected\n");
  fflush(stdout);
  const int drip = strcmp(argv[2], "drip") == 0;
  const time_t end = time(NULL) + atoi(argv[3]);
  if (drip) {
    uint32_t header[2] = {1542, 4000};
    if (write(fd, header, sizeof header) != sizeof header) return 1;
  }
  while (time(NULL) < end) {
    usleep(200 * 1000);
    if (drip && write(fd, "x", 1) != 1) break;
  }
  close(fd);
  return 0;
}
