// Pieces of the updater that the tests reach directly.
#pragma once
#include <cstddef>
#include <cstdint>

// update_json.cpp: a scanner for the few keys of a release answer
const char *upd_member(const char *p, const char *end, const char *key);
const char *upd_skip_value(const char *p, const char *end);
void upd_string_value(const char *p, const char *end, char *buf, size_t size);
int upd_parse_version(const char *text, int num[3], int *rev);
int upd_compare_versions(const char *tag, const char *build);

// update_sha256.cpp
void upd_sha256_hex(const void *data, size_t len, char hex[65]);

// update_install.cpp
int upd_unpack(const void *data, size_t len, const char *dest, char *err, size_t err_size);

// update.cpp: test seams
void update_set_exe(const char *path);
void update_set_rename_hook(int (*hook)(const char *from, const char *to));
void update_set_release_api(const char *base);
