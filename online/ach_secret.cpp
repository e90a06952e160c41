// The login token in the desktop's secret service (libsecret), under the
// schema "org.corvanta.Port" with the user name as attribute. Without a
// session bus there is no store.
#include "online/achievements_internal.h"
#include <libsecret/secret.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const SecretSchema *schema(void)
{
    static const SecretSchema s = {"org.corvanta.Port",
                                   SECRET_SCHEMA_NONE,
                                   {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

static int secret_available(void)
{
    const char *bus = getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus && *bus;
}

static int secret_save(const char *user, const char *token)
{
    if (!secret_available())
        return 0;
    GError *err = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "CorvantaPort login token",
                                             token, nullptr, &err, "user", user, nullptr);
    if (err)
        g_error_free(err);
    return ok ? 1 : 0;
}

static int secret_lookup(const char *user, char *buf, int size)
{
    if (!secret_available() || size <= 0)
        return 0;
    GError *err = nullptr;
    gchar *pw = secret_password_lookup_sync(schema(), nullptr, &err, "user", user, nullptr);
    if (err)
        g_error_free(err);
    if (!pw)
        return 0;
    snprintf(buf, (size_t)size, "%s", pw);
    secret_password_free(pw);
    return buf[0] != 0;
}

static void secret_forget(const char *user)
{
    if (!secret_available())
        return;
    GError *err = nullptr;
    secret_password_clear_sync(schema(), nullptr, &err, "user", user, nullptr);
    if (err)
        g_error_free(err);
}

extern const ach_token_store ach_secret_store = {secret_available, secret_save, secret_lookup, secret_forget};
