// The cartridge file dialog. The picker is started with posix_spawnp and a
// fixed argv (no shell, nothing of the user's in the arguments); its standard
// output carries the chosen path with one trailing line feed.
#include "host/filedialog.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static const char DIALOG_TITLE[] = "Select your own Corvanta (USA) cartridge dump";

// 1 when an executable of that name is in one of PATH's folders.
static int on_path(const char *name)
{
    const char *path = getenv("PATH");
    if (!path || !*path) return 0;
    char full[4096];
    const char *p = path;
    while (*p) {
        const char *end = strchr(p, ':');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n > 0 && n + 1 + strlen(name) + 1 <= sizeof full) {
            memcpy(full, p, n);
            full[n] = '/';
            strcpy(full + n + 1, name);
            if (access(full, X_OK) == 0) return 1;
        }
        if (!end) break;
        p = end + 1;
    }
    return 0;
}

static const char *picker(void)
{
    if (on_path("zenity")) return "zenity";
    if (on_path("kdialog")) return "kdialog";
    return NULL;
}

static int have_display(void)
{
    const char *x = getenv("DISPLAY"), *w = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int file_dialog_available(void)
{
    return picker() && have_display();
}

int file_dialog_open(SDL_Window *window, char *out, size_t size)
{
    (void)window;   // the picker opens as its own window, unowned
    if (!out || size < 2) return 0;
    const char *tool = picker();
    if (!tool) return 0;
    char *zenity_argv[] = {(char *)"zenity", (char *)"--file-selection",
                           (char *)"--title=Select your own Corvanta (USA) cartridge dump",
                           (char *)"--file-filter=NES cartridge dump (*.nes) | *.nes",
                           (char *)"--file-filter=All files (*.*) | *.*", NULL};
    char *kdialog_argv[] = {(char *)"kdialog", (char *)"--title", (char *)DIALOG_TITLE,
                            (char *)"--getopenfilename", (char *)".",
                            (char *)"NES cartridge dump (*.nes);;All files (*.*)", NULL};
    char **argv = strcmp(tool, "zenity") == 0 ? zenity_argv : kdialog_argv;

    int fd[2];
    if (pipe(fd) != 0) return 0;
    posix_spawn_file_actions_t fa;
    if (posix_spawn_file_actions_init(&fa) != 0) {
        close(fd[0]);
        close(fd[1]);
        return 0;
    }
    posix_spawn_file_actions_addclose(&fa, fd[0]);
    posix_spawn_file_actions_adddup2(&fa, fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fd[1]);
    pid_t pid;
    int rc = posix_spawnp(&pid, tool, &fa, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fd[1]);
    if (rc != 0) {
        close(fd[0]);
        return 0;
    }

    // Read everything (so the picker never blocks on a full pipe), keeping
    // at most size + 1 bytes: a path of size - 1 bytes and its line feed,
    // plus one to see that it was longer.
    char *buf = (char *)malloc(size + 2);
    size_t got = 0;
    int too_long = 0, read_failed = !buf;
    for (;;) {
        char chunk[4096];
        ssize_t n = read(fd[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            read_failed = 1;
            break;
        }
        if (n == 0) break;
        if (!buf) continue;
        size_t room = size + 1 - got;
        size_t take = (size_t)n < room ? (size_t)n : room;
        memcpy(buf + got, chunk, take);
        got += take;
        if ((size_t)n > take) too_long = 1;
    }
    close(fd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int ok = 0;
    if (!read_failed && !too_long && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (got > 0 && buf[got - 1] == '\n') got--;   // exactly one line feed
        // Refused: empty, a zero or line feed inside, or no room for the zero.
        if (got > 0 && got < size && !memchr(buf, '\n', got) && !memchr(buf, 0, got)) {
            memcpy(out, buf, got);
            out[got] = 0;
            ok = 1;
        }
    }
    free(buf);
    return ok;
}
