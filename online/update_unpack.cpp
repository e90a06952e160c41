// Unpacks a release package (tar, optionally compressed, or zip) from memory
// into a folder. Only plain files and folders with relative names are
// accepted; absolute names, ".." parts, links and device entries refuse the
// whole package. Sizes and entry counts are bounded.
#include "online/update_internal.h"
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Streams a package out of memory entry by entry, writing each file as its blocks arrive.
// upd_unpack checks an entry's name and kind first, then has make_dirs create the folders, and
// opens the file only after that. The first entry that fails ends the run with 0 and a text in
// err; what was written before it stays in dest. dest itself must already exist, because make_dirs
// creates only folders below it.
static const size_t UNPACK_MAX_BYTES = (size_t)512 << 20;
static const int UNPACK_MAX_ENTRIES = 10000;

// A relative name without "..", empty parts or control characters.
static int name_ok(const char *name)
{
    // The limit of 599 characters matches the 600-byte rel buffer in upd_unpack, so an accepted
    // name is never cut there.
    if (!name || !*name || name[0] == '/' || strlen(name) > 599)
        return 0;
    const char *p = name;
    while (*p) {
        const char *s = strchr(p, '/');
        size_t n = s ? (size_t)(s - p) : strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return 0;
        // An empty part is refused only when more text follows it: "a//b" fails, while the
        // trailing slash of a folder such as "a/" passes.
        if (n == 0 && s && s[1])
            return 0;
        for (size_t i = 0; i < n; i++)
            if ((unsigned char)p[i] < ' ' || p[i] == '\\')
                return 0;
        if (!s)
            break;
        p = s + 1;
    }
    return 1;
}

// Creates every folder of rel (up to its last '/' unless whole) under dest.
static int make_dirs(const char *dest, const char *rel, int whole)
{
    char path[1400];
    size_t base = (size_t)snprintf(path, sizeof path, "%s/", dest);
    size_t rlen = strlen(rel);
    // snprintf returns the length it wanted even when it cut the text, so this test also catches a
    // dest too long for the buffer before memcpy runs.
    if (base + rlen >= sizeof path)
        return 0;
    memcpy(path + base, rel, rlen + 1);
    size_t stop = whole ? base + rlen : base;
    if (!whole) {
        const char *slash = strrchr(rel, '/');
        if (!slash)
            return 1;
        stop = base + (size_t)(slash - rel);
    }
    // Each '/' is replaced by a zero for a moment, so path names one folder at a time. With dest
    // "out", rel "a/b/f" and whole 0, this makes "out/a" and then "out/a/b".
    for (size_t i = base; i <= stop; i++) {
        if (i == stop || path[i] == '/') {
            char keep = path[i];
            path[i] = 0;
            if (path[base]) {
                if (mkdir(path, 0755) != 0 && errno != EEXIST) {
                    path[i] = keep;
                    return 0;
                }
                // EEXIST can also mean a file or a link. lstat does not follow links, so even a
                // link to a folder is refused here.
                struct stat st;
                if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
                    path[i] = keep;
                    return 0;
                }
            }
            path[i] = keep;
        }
    }
    return 1;
}

int upd_unpack(const void *data, size_t len, const char *dest, char *err, size_t err_size)
{
    archive *a = archive_read_new();
    if (!a) {
        snprintf(err, err_size, "the package could not be unpacked (out of memory)");
        return 0;
    }
    archive_read_support_filter_all(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_gnutar(a);
    archive_read_support_format_zip(a);
    int ok = 1, entries = 0;
    size_t total = 0;
    if (archive_read_open_memory(a, data, len) != ARCHIVE_OK) {
        snprintf(err, err_size, "the package could not be unpacked (%.200s)",
                 archive_error_string(a) ? archive_error_string(a) : "unknown format");
        archive_read_free(a);
        return 0;
    }
    archive_entry *e;
    for (;;) {
        int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            snprintf(err, err_size, "the package could not be unpacked (%.200s)",
                     archive_error_string(a) ? archive_error_string(a) : "damaged");
            ok = 0;
            break;
        }
        const char *name = archive_entry_pathname(e);
        while (name && name[0] == '.' && name[1] == '/')
            name += 2;
        mode_t type = archive_entry_filetype(e);
        if (!name_ok(name) || archive_entry_hardlink(e) || archive_entry_symlink(e) ||
            (type != AE_IFREG && type != AE_IFDIR)) {
            snprintf(err, err_size, "the package holds an entry that is not allowed (%.200s)",
                     name ? name : "no name");
            ok = 0;
            break;
        }
        if (++entries > UNPACK_MAX_ENTRIES) {
            snprintf(err, err_size, "the package holds too many entries");
            ok = 0;
            break;
        }
        char rel[600];
        snprintf(rel, sizeof rel, "%s", name);
        size_t rl = strlen(rel);
        while (rl > 0 && rel[rl - 1] == '/')
            rel[--rl] = 0;
        if (rl == 0)
            continue;
        if (type == AE_IFDIR) {
            if (!make_dirs(dest, rel, 1)) {
                snprintf(err, err_size, "the package could not be unpacked (folder %.200s)", rel);
                ok = 0;
                break;
            }
            continue;
        }
        if (!make_dirs(dest, rel, 0)) {
            snprintf(err, err_size, "the package could not be unpacked (folder of %.200s)", rel);
            ok = 0;
            break;
        }
        char path[1400];
        snprintf(path, sizeof path, "%s/%s", dest, rel);
        // Only the execute permission is taken from the package; set-user-ID and similar bits are
        // dropped.
        mode_t mode = (archive_entry_perm(e) & 0111) ? 0755 : 0644;
        // O_EXCL makes an existing file an error, so a file name that occurs twice in the package,
        // or a file left in dest, stops the run.
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            snprintf(err, err_size, "the package could not be unpacked (%.200s: %s)", rel, strerror(errno));
            ok = 0;
            break;
        }
        const void *buf;
        size_t size;
        la_int64_t off;
        int wrote = 1;
        for (;;) {
            r = archive_read_data_block(a, &buf, &size, &off);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                wrote = 0;
                break;
            }
            // total runs over all files of the package and is tested before the write, so the
            // block that crosses the limit never reaches the disk.
            total += size;
            if (total > UNPACK_MAX_BYTES) {
                wrote = 0;
                break;
            }
            // Blocks carry their own offset: a sparse file skips its holes, which then read as
            // zeros.
            if (off < 0 || lseek(fd, (off_t)off, SEEK_SET) < 0) {
                wrote = 0;
                break;
            }
            const char *q = (const char *)buf;
            // write may take fewer bytes than asked, so the rest is offered again until the block
            // is done.
            while (size > 0) {
                ssize_t w = write(fd, q, size);
                if (w <= 0) {
                    wrote = 0;
                    break;
                }
                q += w;
                size -= (size_t)w;
            }
            if (!wrote)
                break;
        }
        // A write error can show up only at close, so its result counts as well.
        if (close(fd) != 0)
            wrote = 0;
        if (!wrote) {
            if (total > UNPACK_MAX_BYTES)
                snprintf(err, err_size, "the package unpacks to more than %zu bytes", UNPACK_MAX_BYTES);
            else
                snprintf(err, err_size, "the package could not be unpacked (%.200s)", rel);
            ok = 0;
            break;
        }
    }
    archive_read_free(a);
    return ok;
}
