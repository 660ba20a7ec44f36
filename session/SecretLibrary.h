// libsecret, loaded when the keyring is first asked instead of with the program. It brings GIO,
// GObject and their own tail (libmount, libblkid, libselinux, libffi), whose loading was most of
// the start-up time of tquillot2 and a good part of the window program's; most runs never ask the
// keyring (no token file with protected members yet, or no session bus).
#pragma once

#include <libsecret/secret.h>

#include <string>

namespace quillot2::session {

// The entries of GLib, GIO and libsecret that the keyring code uses, under their names without
// "g_" or "secret_" (a name of GLib's may also be a macro).
#define QUILLOT2_SECRET_ENTRIES(X)         \
  X(g_, object_ref)                        \
  X(g_, object_unref)                      \
  X(g_, main_context_new)                  \
  X(g_, main_context_push_thread_default)  \
  X(g_, main_context_pop_thread_default)   \
  X(g_, main_context_unref)                \
  X(g_, main_context_iteration)            \
  X(g_, cancellable_new)                   \
  X(g_, cancellable_cancel)                \
  X(g_, timeout_source_new)                \
  X(g_, source_set_callback)               \
  X(g_, source_attach)                     \
  X(g_, source_destroy)                    \
  X(g_, source_unref)                      \
  X(g_, error_free)                        \
  X(g_, hash_table_new)                    \
  X(g_, hash_table_insert)                 \
  X(g_, hash_table_unref)                  \
  X(g_, str_hash)                          \
  X(g_, str_equal)                         \
  X(g_, list_free_full)                    \
  X(g_, dbus_connection_set_exit_on_close) \
  X(g_, dbus_proxy_get_connection)         \
  X(secret_, service_get)                  \
  X(secret_, service_get_finish)           \
  X(secret_, service_disconnect)           \
  X(secret_, service_search)               \
  X(secret_, service_search_finish)        \
  X(secret_, service_store)                \
  X(secret_, service_store_finish)         \
  X(secret_, collection_for_alias)         \
  X(secret_, collection_for_alias_finish)  \
  X(secret_, collection_get_locked)        \
  X(secret_, item_get_locked)              \
  X(secret_, item_get_secret)              \
  X(secret_, value_new)                    \
  X(secret_, value_get)                    \
  X(secret_, value_unref)

struct TSecretApi {
#define QUILLOT2_SECRET_FIELD(Prefix, Name) decltype(&::Prefix##Name) Name = nullptr;
  QUILLOT2_SECRET_ENTRIES(QUILLOT2_SECRET_FIELD)
#undef QUILLOT2_SECRET_FIELD
};

// libsecret's entries, loaded at the first call (from any thread); the library stays loaded until
// the process ends. Null when it cannot be loaded or lacks an entry; SecretApiError() says why.
const TSecretApi* SecretApi();
const std::string& SecretApiError();

}  // namespace quillot2::session
