// Just enough JSON for a release answer: direct members of an object,
// strings (cut to a buffer) and skipping of any other value. A damaged
// answer reads as empty texts, never as an error.
#include "online/update_internal.h"
#include <cctype>
#include <cstdlib>
#include <cstring>

// Reads texts and version tags out of a JSON answer in place; nothing is copied until a text is
// cut into the caller's buffer. upd_member goes through the direct members of one object, stepping
// over unwanted values with upd_skip_value, and returns where the wanted value starts. That
// position feeds another upd_member call or upd_string_value. Both take nullptr for a failed
// lookup, so lookups chain without checks. The version functions work on zero-terminated texts
// instead of a start and end pair.
static const char *skip_ws(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        p++;
    return p;
}

// Position after the string that starts at p (on its opening quote).
static const char *skip_string(const char *p, const char *end)
{
    p++;
    while (p < end) {
        if (*p == '\\') {
            // The backslash and the character it escapes go together, so \" does not end the
            // string.
            p += 2;
            continue;
        }
        if (*p == '"')
            return p + 1;
        p++;
    }
    return end;
}

const char *upd_skip_value(const char *p, const char *end)
{
    p = skip_ws(p, end);
    if (p >= end)
        return end;
    if (*p == '"') {
        const char *q = skip_string(p, end);
        return q > end ? end : q;
    }
    if (*p == '[' || *p == '{') {
        // Both kinds of bracket share one depth count. Strings are jumped over whole, so a bracket
        // inside a text is not counted.
        int depth = 0;
        while (p < end) {
            char c = *p;
            if (c == '"') {
                p = skip_string(p, end);
                if (p > end)
                    return end;
                continue;
            }
            if (c == '[' || c == '{')
                depth++;
            else if (c == ']' || c == '}') {
                depth--;
                if (depth == 0)
                    return p + 1;
            }
            p++;
        }
        return end;
    }
    // Numbers, true, false and null end at a comma, a closing bracket or white space; their
    // spelling is not checked.
    while (p < end && *p != ']' && *p != '}' && *p != ',' && !isspace((unsigned char)*p))
        p++;
    return p;
}

const char *upd_member(const char *p, const char *end, const char *key)
{
    if (!p)
        return nullptr;
    size_t klen = strlen(key);
    p = skip_ws(p, end);
    if (p >= end || *p != '{')
        return nullptr;
    p++;
    for (;;) {
        p = skip_ws(p, end);
        if (p >= end || *p != '"')
            return nullptr;
        const char *k = ++p;
        while (p < end && *p != '"') {
            if (*p == '\\')
                p++;
            p++;
        }
        if (p >= end)
            return nullptr;
        // The raw bytes are compared, so a key written with escapes does not match its decoded
        // form. With duplicate keys the first one wins.
        int match = (size_t)(p - k) == klen && memcmp(k, key, klen) == 0;
        p = skip_ws(p + 1, end);
        if (p >= end || *p != ':')
            return nullptr;
        p = skip_ws(p + 1, end);
        if (match)
            return p;
        p = skip_ws(upd_skip_value(p, end), end);
        if (p >= end || *p != ',')
            return nullptr;
        p++;
    }
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void upd_string_value(const char *p, const char *end, char *buf, size_t size)
{
    size_t n = 0;
    if (size == 0)
        return;
    buf[0] = 0;
    if (!p || p >= end || *p != '"')
        return;
    p++;
    while (p < end && *p != '"') {
        char c = *p++;
        if (c == '\\') {
            if (p >= end) {
                // a backslash as the text's last character
            } else {
                char e = *p++;
                if (e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                    c = ' ';
                } else if (e == 'u' && end - p >= 4) {
                    int v = 0, bad = 0;
                    for (int i = 0; i < 4; i++) {
                        int d = hex_digit(p[i]);
                        if (d < 0) bad = 1;
                        v = v * 16 + (d < 0 ? 0 : d);
                    }
                    c = !bad && v < 128 ? (char)v : '?';
                    p += 4;
                } else {
                    c = e;
                }
            }
        }
        // Text beyond size - 1 bytes is read but dropped, which keeps room for the final zero.
        if (n + 1 < size)
            buf[n++] = c;
    }
    buf[n] = 0;
}

static const char *read_number(const char *s, int *out)
{
    long v = 0;
    while (*s >= '0' && *s <= '9') {
        // Digits past this bound are read but not added: the largest result is 99999999 * 10 + 9 =
        // 999999999, which fits an int.
        if (v < 100000000)
            v = v * 10 + (*s - '0');
        s++;
    }
    *out = (int)v;
    return s;
}

// Reads "v1.2.3-4" as 1, 2, 3 with revision 4, and "1.2" as 1, 2, 0 with revision 0. Returns 0
// when no digit follows the optional v; text after the last part understood is ignored.
int upd_parse_version(const char *text, int num[3], int *rev)
{
    num[0] = num[1] = num[2] = 0;
    *rev = 0;
    if (!text)
        return 0;
    const char *s = text;
    if (*s == 'v' || *s == 'V')
        s++;
    if (!(*s >= '0' && *s <= '9'))
        return 0;
    int slot = 0;
    s = read_number(s, &num[slot++]);
    for (;;) {
        if (s[0] == '.' && s[1] >= '0' && s[1] <= '9' && slot < 3) {
            s = read_number(s + 1, &num[slot++]);
        } else if (s[0] == '-' && s[1] >= '0' && s[1] <= '9') {
            read_number(s + 1, rev);
            break;
        } else if (s[0] == '.' && s[1] == '-' && s[2] >= '0' && s[2] <= '9') {
            read_number(s + 2, rev);
            break;
        } else {
            break;
        }
    }
    return 1;
}

// > 0 when the tag is newer than the build, < 0 when older, 0 when equal.
int upd_compare_versions(const char *tag, const char *build)
{
    int a[3], b[3], ra, rb;
    int pa = upd_parse_version(tag, a, &ra);
    int pb = upd_parse_version(build, b, &rb);
    // A readable version counts as newer than an unreadable one (1 - 0 = 1); two unreadable ones
    // are equal.
    if (!pa || !pb)
        return pa - pb;
    for (int i = 0; i < 3; i++)
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    if (ra != rb)
        return ra > rb ? 1 : -1;
    return 0;
}
