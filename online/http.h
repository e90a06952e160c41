// Blocking HTTP/HTTPS requests, one per call, with the whole answer in memory.
#pragma once
#include <cstddef>
#include <cstdint>

struct http_req {
    const char *url;            // absolute http:// or https:// URL
    const void *body;           // non-NULL: POST with these bytes; NULL: GET
    size_t body_len;
    const char *content_type;   // sent with a POST only
    const char *accept;         // NULL: no Accept header
    const char *user_agent;     // NULL: empty agent
    uint32_t timeout_ms;        // connect time-out and longest silence while sending or receiving
    size_t max_len;             // largest body accepted; 0: HTTP_MAX_BODY
    void (*progress)(void *user, size_t got, int64_t total);
    void *user;
};

struct http_resp {
    int status;          // HTTP status; 0 when the request failed
    int retryable;       // 1 when the network or TLS was at fault
    char *body;          // answer plus one NUL (malloc); NULL on failure
    size_t len;
    char error[256];
};

#define HTTP_MAX_BODY ((size_t)64 << 20)

// http.cpp
int http_init(const char **error);
int http_request(const http_req *req, http_resp *resp);
void http_set_ca_file(const char *path);
