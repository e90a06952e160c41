// Whole-file writes: a temporary name beside the target, every write and
// the close checked, then one rename. A failure removes the temporary file
// and leaves the old file as it was.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include "core/cart.h"
#include "host/host.h"

// Saves files through file_write_fn and file_close_fn; a replacement must keep fwrite's item count
// and fclose's zero on success. A listing is collected in memory, and listing_end hands it to
// file_write_atomic. If no memory stream can be opened, it goes straight to standard output.
size_t (*file_write_fn)(const void *data, size_t size, size_t n, FILE *f) = fwrite;
int (*file_close_fn)(FILE *f) = fclose;

int file_write_atomic(const char *path, const void *data, size_t size)
{
    char tmp[2100];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (n < 0 || (size_t)n >= sizeof tmp)
        return -1;
    FILE *f = nes_fopen(tmp, "wb");
    if (!f)
        return -1;
    const u8 *p = (const u8 *)data;
    size_t left = size;
    int ok = 1;
    while (left > 0 && ok) {
        size_t chunk = left < 65536 ? left : 65536;
        if (file_write_fn(p, 1, chunk, f) != chunk)
            ok = 0;
        p += chunk;
        left -= chunk;
    }
    if (ok && fflush(f) != 0)
        ok = 0;
    // Runs even after a failed write, to release the handle before the remove and because buffered
    // data can still fail here.
    if (file_close_fn(f) != 0)
        ok = 0;
    if (ok && rename(tmp, path) != 0)
        ok = 0;
    if (!ok) {
        remove(tmp);
        return -1;
    }
    return 0;
}

int make_dir(const char *path)
{
    // EEXIST also covers a plain file of that name, so stat decides.
    if (mkdir(path, 0777) == 0 || errno == EEXIST) {
        struct stat st;
        return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
    }
    return -1;
}

int file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

FILE *listing_begin(listing *l)
{
    l->buf = nullptr;
    l->len = 0;
    l->f = open_memstream(&l->buf, &l->len);
    return l->f ? l->f : stdout;
}

void listing_end(listing *l, const char *path)
{
    if (!l->f)
        return;   // already printed on standard output
    // Close first: buf and len are only settled by a flush or close.
    int ok = fclose(l->f) == 0;
    l->f = nullptr;
    if (!ok || !path || file_write_atomic(path, l->buf, l->len) != 0) {
        if (path)
            fprintf(stderr, "could not write %s\n", path);
        fwrite(l->buf, 1, l->len, stdout);
    }
    free(l->buf);
    l->buf = nullptr;
}
