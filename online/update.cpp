// The self-updater: status record for the menu, release check and install
// on one background thread named "update", the command-line test and the
// restart after an install.
//
// Settings (environment): CORVANTA_RELEASE_API replaces the release API's
// base address (default https://api.github.com); CORVANTA_UPDATE_SHA256
// gives the package's digest when the release lists none.
#include "online/update.h"
#include "online/http.h"
#include "online/update_internal.h"
#include <SDL.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

// Looks up the latest GitHub release, compares it with this build and, when asked, swaps in its
// package. update_check and update_install each start a detached thread; check fills g_info,
// g_url, g_digest and g_size, and install works from those, so a check that ends in state 3 must
// come first. The menu follows along through update_poll, which copies g_info under g_lock and
// adds download counts from two atomics. update_selftest runs the same check and install on the
// calling thread and may end by starting the program again.
extern char **environ;

static const char *REPO = "tovrik/corvanta-recomp";
static const char *PACKAGE = "corvanta-linux64.tar.gz";
static const char *PROGRAM = "corvanta";
static const char *BUILD_VERSION = "v1.3.3";
static const size_t CHECK_MAX_BODY = (size_t)1 << 20;
static const size_t PACKAGE_MAX_BODY = (size_t)256 << 20;

static update_status g_info;
static SDL_mutex *g_lock;
// g_got below 0 means the download is over and the install is at work; update_poll words its
// message from this.
static SDL_atomic_t g_got, g_total;
static char g_pretend[64];
static char g_url[512], g_digest[80];
static int64_t g_size = -1;
static char g_exe[1024];
static char ua[96];
static char g_api[256];
static int (*g_rename)(const char *, const char *) = rename;

// Names the install never takes from a package: the program file (exchanged
// on its own) and the user's settings, login, tile pack, arguments, backdrop.
static const char *const keep[] = {"corvanta", "corvanta.ini", "retroachievements.txt",
                                   "remaster.pak", "args.txt", "launcher-background.bmp"};

void update_set_exe(const char *path) { snprintf(g_exe, sizeof g_exe, "%s", path ? path : ""); }
void update_set_rename_hook(int (*hook)(const char *, const char *)) { g_rename = hook ? hook : rename; }
void update_set_release_api(const char *base) { snprintf(g_api, sizeof g_api, "%s", base ? base : ""); }

static void lock(void)
{
    // The mutex is made on first use. update_check and update_install both pass through here
    // before they create a thread, so a worker finds it ready.
    if (!g_lock)
        g_lock = SDL_CreateMutex();
    if (g_lock)
        SDL_LockMutex(g_lock);
}

static void unlock(void)
{
    if (g_lock)
        SDL_UnlockMutex(g_lock);
}

static void set_state(int state, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void set_state(int state, const char *fmt, ...)
{
    lock();
    g_info.state = state;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(g_info.message, sizeof g_info.message, fmt, ap);
    va_end(ap);
    unlock();
}

const char *update_version(void)
{
    // A leading v is dropped only before a digit: v1.2.0 gives 1.2.0, while vnext stays whole. The
    // return below relies on BUILD_VERSION starting with a v.
    if (g_pretend[0]) {
        if ((g_pretend[0] == 'v' || g_pretend[0] == 'V') && g_pretend[1] >= '0' && g_pretend[1] <= '9')
            return g_pretend + 1;
        return g_pretend;
    }
    return BUILD_VERSION + 1;
}

const char *update_edition(void) { return "Linux"; }

void update_set_touch(int) {}

static void format_ua(void)
{
    if (!ua[0])
        snprintf(ua, sizeof ua, "CorvantaPort/%s", update_version());
}

static int find_exe(void)
{
    char buf[1024];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no NUL and cuts silently, so a result that fills all 1023 bytes is taken as
    // cut off and refused.
    if (n <= 0 || n >= (ssize_t)sizeof buf - 1) {
        g_exe[0] = 0;
        return 0;
    }
    buf[n] = 0;
    memcpy(g_exe, buf, (size_t)n + 1);
    return 1;
}

static const char *api_base(void)
{
    if (!g_api[0]) {
        const char *env = getenv("CORVANTA_RELEASE_API");
        update_set_release_api(env && *env ? env : "https://api.github.com");
    }
    return g_api;
}

// ---- release check

static void check(void)
{
    char url[512];
    snprintf(url, sizeof url, "%s/repos/%s/releases/latest", api_base(), REPO);
    format_ua();
    http_req req = {};
    req.url = url;
    req.accept = "application/vnd.github+json";
    req.user_agent = ua;
    req.timeout_ms = 20000;
    req.max_len = CHECK_MAX_BODY;
    http_resp resp;
    if (!http_request(&req, &resp)) {
        set_state(6, "Could not reach GitHub: %s.", resp.error);
        return;
    }
    // http_request succeeds on any HTTP status, so the body must be freed on this path too. A 404
    // gives state 2, which update_selftest doesn't count as a failure when run without args.
    if (resp.status != 200) {
        free(resp.body);
        if (resp.status == 404)
            set_state(2, "No release has been published yet.");
        else if (resp.status == 403 || resp.status == 429)
            set_state(6, "GitHub is turning away requests from this network for now; try again later.");
        else
            set_state(6, "GitHub answered with status %d.", resp.status);
        return;
    }
    const char *p = resp.body, *end = resp.body + resp.len;
    char tag[64], page[256], date[40], url_found[512] = "", digest[80] = "";
    int64_t size = -1;
    const char *assets = upd_member(p, end, "assets");
    upd_string_value(upd_member(p, end, "tag_name"), end, tag, sizeof tag);
    upd_string_value(upd_member(p, end, "html_url"), end, page, sizeof page);
    upd_string_value(upd_member(p, end, "published_at"), end, date, sizeof date);
    date[10] = 0;
    const char *q = assets;
    if (q) {
        while (q < end && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r'))
            q++;
    }
    if (q && q < end && *q == '[') {
        q++;
        // Walks the array one object at a time until a name equals PACKAGE; upd_skip_value steps
        // over the others. Anything but an object or a comma in its place ends the walk, leaving
        // url_found empty and size -1.
        for (;;) {
            while (q < end && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r'))
                q++;
            if (q >= end || *q != '{')
                break;
            char name[128];
            upd_string_value(upd_member(q, end, "name"), end, name, sizeof name);
            if (strcmp(name, PACKAGE) == 0) {
                const char *s = upd_member(q, end, "size");
                // size stays -1 unless the value starts with a digit. The bound is tested before
                // each step, so the number stays below 1.2e16 and can't overflow 64 bits.
                if (s && s < end && *s >= '0' && *s <= '9') {
                    size = 0;
                    while (s < end && *s >= '0' && *s <= '9' && size < ((int64_t)1 << 50))
                        size = size * 10 + (*s++ - '0');
                }
                upd_string_value(upd_member(q, end, "browser_download_url"), end, url_found,
                                 sizeof url_found);
                upd_string_value(upd_member(q, end, "digest"), end, digest, sizeof digest);
                break;
            }
            q = upd_skip_value(q, end);
            while (q < end && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r'))
                q++;
            if (q >= end || *q != ',')
                break;
            q++;
        }
    }
    free(resp.body);
    if (!tag[0]) {
        set_state(6, "GitHub's answer could not be read.");
        return;
    }
    // Only an https package address is taken.
    if (strncmp(url_found, "https://", 8) != 0)
        url_found[0] = 0;
    const char *rel = (tag[0] == 'v' || tag[0] == 'V') ? tag + 1 : tag;
    const char *mine = update_version();
    int cmp = upd_compare_versions(tag, mine);
    lock();
    snprintf(g_info.version, sizeof g_info.version, "%s", rel);
    snprintf(g_info.page, sizeof g_info.page, "%s", page);
    snprintf(g_url, sizeof g_url, "%s", url_found);
    snprintf(g_digest, sizeof g_digest, "%s", digest);
    g_size = size;
    // Without a package address or a known program path, state 3 is still reached but
    // update_install does nothing. The copy in can lets the code below decide without reading
    // g_info outside the lock.
    g_info.can_install = g_url[0] && g_exe[0];
    int can = g_info.can_install;
    unlock();
    if (cmp < 0)
        set_state(2, "This build (%s) is newer than the latest release (%s).", mine, rel);
    else if (cmp == 0)
        set_state(2, "You have the newest version (%s).", rel);
    else if (can)
        set_state(3,
                  "Version %s is out (published %s). Installing downloads %.1f MB from GitHub and "
                  "replaces this program; settings, saves, the ROM and texture packs stay as they are.",
                  rel, date, size > 0 ? (double)size / 1048576.0 : 0.0);
    else
        set_state(3, "Version %s is out (published %s), but without a package this program can install "
                     "for itself: see %s",
                  rel, date, page);
}

static int check_worker(void *)
{
    check();
    return 0;
}

// ---- install

static int is_kept(const char *name)
{
    for (const char *k : keep)
        if (strcmp(k, name) == 0)
            return 1;
    return 0;
}

static void remove_tree(const char *path)
{
    struct stat st;
    // lstat doesn't follow links, so a symbolic link is itself unlinked and the tree it points to
    // is left alone.
    if (lstat(path, &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        DIR *d = opendir(path);
        if (d) {
            struct dirent *e;
            while ((e = readdir(d))) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                    continue;
                char sub[1400];
                if ((size_t)snprintf(sub, sizeof sub, "%s/%s", path, e->d_name) < sizeof sub)
                    remove_tree(sub);
            }
            closedir(d);
        }
        rmdir(path);
    } else {
        unlink(path);
    }
}

static void on_progress(void *, size_t got, int64_t total)
{
    // SDL atomics hold an int, so counts are capped at 0x7fffffff; that also keeps got from going
    // negative, which would read as the install phase.
    SDL_AtomicSet(&g_got, got > 0x7fffffff ? 0x7fffffff : (int)got);
    // total is -1 while unknown; g_total then stays 0 and update_poll leaves out the amounts.
    if (total > 0)
        SDL_AtomicSet(&g_total, total > 0x7fffffff ? 0x7fffffff : (int)total);
}

static int install(char *err, size_t err_size)
{
    char url[512], digest[80];
    int64_t size;
    // Works on copies so the lock isn't held through a long download; the local arrays must keep
    // the sizes of the globals for memcpy.
    lock();
    memcpy(url, g_url, sizeof url);
    memcpy(digest, g_digest, sizeof digest);
    size = g_size;
    unlock();
    const char *slash = strrchr(g_exe, '/');
    if (!url[0] || !slash) {
        snprintf(err, err_size, "nothing to install");
        return 0;
    }
    char folder[1024], upd[1100], pkg[1200], prog[1300], old[1100];
    char from[1400], to[1600];
    // For /opt/game/corvanta: folder is /opt/game/, upd /opt/game/update, prog
    // /opt/game/update/corvanta/corvanta and old /opt/game/corvanta.old. rename can't cross file
    // systems, so the package is unpacked beside the program.
    snprintf(folder, sizeof folder, "%.*s", (int)(slash - g_exe + 1), g_exe);
    snprintf(upd, sizeof upd, "%supdate", folder);
    snprintf(pkg, sizeof pkg, "%s/corvanta", upd);
    snprintf(prog, sizeof prog, "%s/%s", pkg, PROGRAM);
    snprintf(old, sizeof old, "%s.old", g_exe);
    remove_tree(upd);
    if (mkdir(upd, 0755) != 0 && errno != EEXIST) {
        snprintf(err, err_size, "the program's folder (%.300s) cannot be written", folder);
        return 0;
    }
    format_ua();
    http_req req = {};
    req.url = url;
    req.user_agent = ua;
    req.timeout_ms = 20000;
    // A listed size becomes the limit, so a longer download is stopped. Size 0 is turned into 1,
    // because 0 would mean HTTP_MAX_BODY; an unknown size, or one of 256 MiB and more, gets the
    // 256 MiB cap.
    req.max_len = size >= 0 && (uint64_t)size < PACKAGE_MAX_BODY ? (size_t)(size ? size : 1) : PACKAGE_MAX_BODY;
    req.progress = on_progress;
    http_resp resp;
    int ok = 0;
    char want[80] = "";
    if (strncmp(digest, "sha256:", 7) == 0) {
        snprintf(want, sizeof want, "%s", digest + 7);
    } else {
        const char *env = getenv("CORVANTA_UPDATE_SHA256");
        if (env)
            snprintf(want, sizeof want, "%s", env);
    }
    if (!http_request(&req, &resp)) {
        SDL_AtomicSet(&g_got, -1);
        snprintf(err, err_size, "the download failed: %s", resp.error);
        goto done;
    }
    SDL_AtomicSet(&g_got, -1);
    if (resp.status != 200) {
        snprintf(err, err_size, "the download failed (GitHub answered with status %d)", resp.status);
        goto done;
    }
    if (size >= 0 && (uint64_t)size != resp.len) {
        snprintf(err, err_size, "the download was incomplete");
        goto done;
    }
    // An unverified package is never unpacked.
    if (!want[0]) {
        snprintf(err, err_size, "the release lists no checksum for the package");
        goto done;
    }
    {
        char hex[65];
        upd_sha256_hex(resp.body, resp.len, hex);
        if (strcmp(hex, want) != 0) {
            snprintf(err, err_size, "the download does not match the checksum GitHub lists for it");
            goto done;
        }
    }
    if (!upd_unpack(resp.body, resp.len, upd, err, err_size))
        goto done;
    // The archive is no longer needed once unpacked; the NULL keeps the free at done from
    // releasing it twice.
    free(resp.body);
    resp.body = nullptr;
    {
        struct stat st;
        // lstat refuses a link in the program's place, and the test comes before any installed
        // file is touched.
        if (lstat(prog, &st) != 0 || !S_ISREG(st.st_mode)) {
            snprintf(err, err_size, "the package holds no %s", PROGRAM);
            goto done;
        }
    }
    {
        // The braces end the scope of d, as C++ forbids a goto past an initialised variable into
        // its scope. Only regular files at the package's top level are moved; directories and
        // links stay behind and go with upd.
        DIR *d = opendir(pkg);
        if (d) {
            struct dirent *e;
            while ((e = readdir(d))) {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..") || is_kept(e->d_name))
                    continue;
                struct stat st;
                if ((size_t)snprintf(from, sizeof from, "%s/%s", pkg, e->d_name) >= sizeof from)
                    continue;
                if (lstat(from, &st) != 0 || !S_ISREG(st.st_mode))
                    continue;
                if ((size_t)snprintf(to, sizeof to, "%s%s", folder, e->d_name) >= sizeof to)
                    continue;
                g_rename(from, to);
            }
            closedir(d);
        }
    }
    unlink(old);
    // Linux lets a running program's file be renamed, as the process holds on to the file and not
    // its name. The old one moves aside first so that it can be put back.
    if (g_rename(g_exe, old) != 0) {
        snprintf(err, err_size, "the running program could not be moved aside");
        goto done;
    }
    if (g_rename(prog, g_exe) != 0) {
        // Puts the former program back, so that a failed swap still leaves something to start
        // under g_exe.
        g_rename(old, g_exe);
        snprintf(err, err_size, "the new program could not be moved into place");
        goto done;
    }
    ok = 1;
done:
    free(resp.body);
    remove_tree(upd);
    return ok;
}

static int install_worker(void *)
{
    const char *slash = strrchr(g_exe, '/');
    const char *name = slash ? slash + 1 : PROGRAM;
    char version[64];
    lock();
    memcpy(version, g_info.version, sizeof version);
    unlock();
    char err[400];
    if (install(err, sizeof err))
        set_state(5, "Version %s is installed. Restart now to use it (as with Quit, play since the game "
                     "last saved is not kept), or it starts next time. The previous version is kept as %s.old.",
                  version, name);
    else
        set_state(6, "Version %s was not installed: %s.", version, err);
    return 0;
}

// ---- interface

void update_poll(update_status *out)
{
    lock();
    *out = g_info;
    unlock();
    // The message goes only into the caller's copy, so g_info keeps the text from set_state. With
    // got 5242880 and total 10485760 it reads 5.0 of 10.0 MB; with total 0 the stored text stays.
    if (out->state == 4) {
        int got = SDL_AtomicGet(&g_got), total = SDL_AtomicGet(&g_total);
        if (got < 0)
            snprintf(out->message, sizeof out->message, "Installing version %s...", out->version);
        else if (total > 0)
            snprintf(out->message, sizeof out->message, "Downloading version %s: %.1f of %.1f MB...",
                     out->version, got / 1048576.0, total / 1048576.0);
    }
}

void update_check(void)
{
    lock();
    int state = g_info.state;
    unlock();
    // One job at a time: a check started during an install would replace state 4 and the release
    // data.
    if (state == 1 || state == 4)
        return;
    const char *why = nullptr;
    // Runs here, before the thread exists, because http_init writes its flag and path without a
    // lock.
    if (!http_init(&why)) {
        set_state(6, "Could not check: %s.", why ? why : "");
        return;
    }
    if (!g_exe[0])
        find_exe();
    // State 1 is set before the thread starts; set afterwards, it could overwrite the result of a
    // quick check.
    set_state(1, "Asking GitHub for the newest version...");
    SDL_Thread *t = SDL_CreateThread(check_worker, "update", nullptr);
    if (!t) {
        set_state(6, "Could not start a background thread.");
        return;
    }
    SDL_DetachThread(t);
}

void update_install(void)
{
    update_status st;
    update_poll(&st);
    if (st.state != 3 || !st.can_install)
        return;
    // Cleared before state 4 shows, or update_poll could report the -1 or the total of an earlier
    // install.
    SDL_AtomicSet(&g_got, 0);
    SDL_AtomicSet(&g_total, 0);
    char v[120];
    snprintf(v, sizeof v, "Downloading version %s...", st.version);
    set_state(4, "%s", v);
    SDL_Thread *t = SDL_CreateThread(install_worker, "update", nullptr);
    if (!t) {
        set_state(6, "Could not start a background thread.");
        return;
    }
    SDL_DetachThread(t);
}

// Starts the program file again with the arguments after argv[0] (up to a
// NULL or empty entry), as an argument vector, without waiting.
int update_restart(char **argv)
{
    // The stored path matters after an install: /proc/self/exe follows the renamed file and then
    // names the .old one.
    if (!g_exe[0] && !find_exe())
        return 0;
    fflush(nullptr);
    char *args[64];
    int n = 0;
    args[n++] = g_exe;
    // g_exe takes slot 0 and the last of the 64 slots is kept for NULL, so at most 62 arguments
    // are passed on; the rest are dropped.
    if (argv && argv[0])
        for (int i = 1; argv[i] && argv[i][0] && n < 63; i++)
            args[n++] = argv[i];
    args[n] = nullptr;
    pid_t pid;
    return posix_spawn(&pid, g_exe, nullptr, nullptr, args, environ) == 0;
}

int update_selftest(const char *version, const char *const *args)
{
    if (version)
        snprintf(g_pretend, sizeof g_pretend, "%s", version);
    printf("update: this build %s (%s), package %s, repository %s\n", update_version(), update_edition(),
           PACKAGE, REPO);
    const char *why = nullptr;
    if (!http_init(&why)) {
        printf("update: %s\n", why ? why : "");
        return 1;
    }
    if (!g_exe[0])
        find_exe();
    check();
    update_status st;
    update_poll(&st);
    printf("update: %s\n", st.message);
    // Without args only the check is made, and state 6 alone gives 1. With args, having nothing to
    // install also gives 1.
    if (!args)
        return st.state == 6 ? 1 : 0;
    if (st.state != 3 || !st.can_install)
        return 1;
    char err[400];
    if (!install(err, sizeof err)) {
        printf("update: not installed: %s\n", err);
        return 1;
    }
    printf("update: installed %s as %s\n", st.version, g_exe);
    fflush(stdout);
    // args is laid out like a full argv: update_restart skips its first entry and puts g_exe
    // there.
    return update_restart((char **)args) ? 0 : 1;
}
